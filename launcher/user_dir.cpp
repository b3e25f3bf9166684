#include "launcher/user_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace launcher {

namespace {

bool exists_no_follow(const char *name) {
  struct stat st;
  return ::lstat(name, &st) == 0;
}

} // namespace

int copy_install_file(const char *program, const std::string &from_dir, const char *name) {
  const std::string src = from_dir + "/" + name;
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    std::fprintf(stderr, "%s: %s: %s\n", program, src.c_str(), std::strerror(errno));
    return -1;
  }
  int out = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    std::fprintf(stderr, "%s: %s: %s\n", program, name, std::strerror(errno));
    ::close(in);
    return -1;
  }
  char block[4096];
  int rc = 0;
  for (;;) {
    ssize_t n = ::read(in, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::fprintf(stderr, "%s: %s: %s\n", program, src.c_str(), std::strerror(errno));
      rc = -1;
      break;
    }
    if (n == 0) break;
    ssize_t w = ::write(out, block, size_t(n));
    if (w != n) {
      std::fprintf(stderr, "%s: %s: %s\n", program, name, w < 0 ? std::strerror(errno) : "short write");
      rc = -1;
      break;
    }
  }
  ::close(in);
  if (::close(out) != 0) rc = -1;
  if (rc != 0) ::unlink(name);
  return rc;
}

int enter_private_dir(const char *program, const char *home, const char *name,
                      const std::function<void()> &after_check) {
  struct stat st;
  if (::lstat(name, &st) != 0 && errno == ENOENT) {
    if (::mkdir(name, 0700) != 0 || ::chmod(name, 0700) != 0) {
      std::fprintf(stderr, "%s: Fail to cretae directory %s\n", program, name);
      return -1;
    }
  }
  // The request FIFO runs commands: whoever can replace it could run them
  // as this user, so the directory must be the user's alone. It is checked
  // by name and entered by name; if HOME is writable by others the folder
  // can be swapped in between, so the folder entered is checked again: the
  // same device and inode as the one checked.
  auto private_dir = [](const struct stat &s) {
    return S_ISDIR(s.st_mode) && s.st_uid == ::geteuid() && (s.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  };
  struct stat entered;
  bool ok = ::lstat(name, &st) == 0 && private_dir(st);
  if (ok && after_check) after_check();
  if (ok && ::chdir(name) != 0) {
    std::fprintf(stderr, "%s: %s/%s: %s\n", program, home, name, std::strerror(errno));
    return -1;
  }
  ok = ok && ::stat(".", &entered) == 0 && private_dir(entered) && entered.st_dev == st.st_dev &&
       entered.st_ino == st.st_ino;
  if (!ok) {
    std::fprintf(stderr, "%s: %s/%s must be a directory of your own that no one else can write to\n", program,
                 home, name);
    return -1;
  }
  return 0;
}

int enter_user_dir(const LauncherProfile &p, const std::string &install_dir) {
  const char *home = std::getenv("HOME");
  struct stat st;
  if (!home || !*home) {
    std::fprintf(stderr, "%s: HOME is not set\n", p.program);
    return -1;
  }
  if (::stat(home, &st) != 0 || !S_ISDIR(st.st_mode) || ::chdir(home) != 0) {
    std::fprintf(stderr, "%s: HOME (%s) is not a directory\n", p.program, home);
    return -1;
  }
  if (enter_private_dir(p.program, home, p.user_dir) != 0) return -1;

  const std::string windows = install_dir + "/windows";
  for (const char *name : p.doLinkList) {
    if (exists_no_follow(name)) continue;
    // A missing install folder leaves the link dangling; the client copes.
    (void)::symlink((windows + "/" + name).c_str(), name);
  }
  for (const char *name : p.doCopyList) {
    if (exists_no_follow(name)) continue;
    if (copy_install_file(p.program, windows, name) != 0) return -1;
  }
  return 0;
}

} // namespace launcher
