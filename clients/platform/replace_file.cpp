/*
 * Replaces a file in one step: ReplaceFileContents writes the whole body to a marked temporary
 * beside it and renames that over the target. A run killed before the rename leaves the temporary
 * behind, and RemoveReplacementLeftovers finds it by name, type, owner and age. Since a rename
 * would replace a symbolic link itself, FileBehindLinks gives the path to pass when the link
 * should stay.
 */
#include "clients/platform/replace_file.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

// What a temporary's name adds to its file's: the mark, then mkstemp's
// six characters.
constexpr std::string_view kTemporaryMark = ".~kivnew~";
constexpr std::string_view kTemporaryPattern = "XXXXXX";

bool IsTemporaryTail(std::string_view tail) {
  if (tail.size() != kTemporaryPattern.size()) return false;
  for (char c : tail)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// When this process started (its statics are made before main()): a
// temporary changed later may be another writer's, still at work.
const std::chrono::system_clock::time_point kProcessStart = std::chrono::system_clock::now();

bool ChangedBeforeThisStart(const struct stat &st) {
  const auto changed = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                      std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  return changed < kProcessStart;
}

// The folder part of path ("." for none) and its last name.
std::pair<std::string, std::string> SplitPath(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  // "/a" splits into "/" and "a", since cutting at the slash would leave an empty folder; "d/a"
  // gives "d" and "a".
  return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

} // namespace

// A relative target counts from the link's own folder: "/d/a" naming "b/c" gives "/d/b/c". A
// dangling link gives the missing path it names.
std::string FileBehindLinks(const std::string &path) {
  std::string at = path;
  // As many links as the system follows in one path.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st{};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    char named[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), named, sizeof named - 1);
    if (n <= 0) return at;
    const std::string target(named, size_t(n));
    at = target[0] == '/' ? target : SplitPath(at).first + "/" + target;
  }
  return at;
}

int ReplaceFileContents(const std::string &file, std::string_view body, mode_t mode, struct stat *written) {
  // The temporary sits in the target's folder because rename cannot cross file systems.
  std::string temp = file + std::string(kTemporaryMark) + std::string(kTemporaryPattern);
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return errno;
  int rc = 0;
  size_t done = 0;
  while (done < body.size() && rc == 0) {
    ssize_t n = ::write(fd, body.data() + done, body.size() - done);
    // An interrupted write leaves rc at 0 and is tried again; a short one moves done on and the
    // loop writes the rest.
    if (n < 0 && errno != EINTR) rc = errno;
    if (n > 0) done += size_t(n);
  }
  // mkstemp creates the file for its owner alone, so the mode is set before the rename makes it
  // visible under the real name.
  if (rc == 0 && ::fchmod(fd, mode) != 0) rc = errno;
  // Flushed before the rename, lest a system crash leave the real name on data that never reached
  // the disk.
  if (rc == 0 && ::fsync(fd) != 0) rc = errno;
  // Closed even after a failure, but the first error is the one kept.
  if (::close(fd) != 0 && rc == 0) rc = errno;
  if (rc == 0 && ::rename(temp.c_str(), file.c_str()) != 0) rc = errno;
  if (rc != 0) {
    ::unlink(temp.c_str());
    return rc;
  }
  // After the rename, which moves the file's change time.
  if (written && ::stat(file.c_str(), written) != 0) rc = errno;
  return rc;
}

int RemoveReplacementLeftovers(const std::string &file) {
  if (file.empty()) return 0;
  const auto [folder, name] = SplitPath(file);
  const std::string prefix = name + std::string(kTemporaryMark);
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return 0;
  // On success the stream owns folder_fd and closedir closes it; only when fdopendir fails must it
  // be closed by hand.
  std::unique_ptr<DIR, int (*)(DIR *)> entries(::fdopendir(folder_fd), ::closedir);
  if (!entries) {
    ::close(folder_fd);
    return 0;
  }
  int removed = 0;
  while (const dirent *entry = ::readdir(entries.get())) {
    const std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + kTemporaryPattern.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        !IsTemporaryTail(name.substr(prefix.size())))
      continue;
    struct stat st{};
    if (::fstatat(folder_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Other users' files, links and anything changed since this process started are left alone.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || !ChangedBeforeThisStart(st)) continue;
    if (::unlinkat(folder_fd, entry->d_name, 0) == 0) ++removed;
  }
  return removed;
}

// Follows links, and the mask drops the file type bits, leaving permissions with the set-id and
// sticky bits.
mode_t ExistingFileMode(const std::string &file, mode_t fallback) {
  struct stat st{};
  return ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : fallback;
}

// True for errors that come from the path or its permissions, and false for others such as a full
// disk.
bool IsCreateError(int error) {
  return error == EACCES || error == EPERM || error == ENOENT || error == ENOTDIR || error == EISDIR ||
         error == EROFS || error == ENAMETOOLONG;
}

} // namespace plat
