#include "clients/platform/replace_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

// mkstemp's six characters.
constexpr const char *kTemporaryMark = "XXXXXX";
constexpr size_t kTemporaryMarkLength = 6;

bool IsTemporaryMark(std::string_view tail) {
  if (tail.size() != kTemporaryMarkLength) return false;
  for (char c : tail)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

} // namespace

int ReplaceFileContents(const std::string &file, std::string_view body, mode_t mode, struct stat *written) {
  std::string temp = file + "." + kTemporaryMark;
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return errno;
  int rc = 0;
  size_t done = 0;
  while (done < body.size() && rc == 0) {
    ssize_t n = ::write(fd, body.data() + done, body.size() - done);
    if (n < 0 && errno != EINTR) rc = errno;
    if (n > 0) done += size_t(n);
  }
  if (rc == 0 && ::fchmod(fd, mode) != 0) rc = errno;
  if (rc == 0 && ::fsync(fd) != 0) rc = errno;
  if (rc == 0 && written && ::fstat(fd, written) != 0) rc = errno;
  if (::close(fd) != 0 && rc == 0) rc = errno;
  if (rc == 0 && ::rename(temp.c_str(), file.c_str()) != 0) rc = errno;
  if (rc != 0) ::unlink(temp.c_str());
  return rc;
}

int RemoveReplacementLeftovers(const std::string &file) {
  if (file.empty()) return 0;
  const size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : file.substr(0, slash == 0 ? 1 : slash);
  const std::string prefix = (slash == std::string::npos ? file : file.substr(slash + 1)) + ".";
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return 0;
  std::unique_ptr<DIR, int (*)(DIR *)> entries(::fdopendir(folder_fd), ::closedir);
  if (!entries) {
    ::close(folder_fd);
    return 0;
  }
  int removed = 0;
  while (const dirent *entry = ::readdir(entries.get())) {
    const std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + kTemporaryMarkLength || name.compare(0, prefix.size(), prefix) != 0 ||
        !IsTemporaryMark(name.substr(prefix.size())))
      continue;
    struct stat st{};
    if (::fstatat(folder_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (::unlinkat(folder_fd, entry->d_name, 0) == 0) ++removed;
  }
  return removed;
}

mode_t ExistingFileMode(const std::string &file, mode_t fallback) {
  struct stat st{};
  return ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : fallback;
}

bool IsCreateError(int error) {
  return error == EACCES || error == EPERM || error == ENOENT || error == ENOTDIR || error == EISDIR ||
         error == EROFS || error == ENAMETOOLONG;
}

} // namespace plat
