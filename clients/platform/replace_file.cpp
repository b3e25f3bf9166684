#include "clients/platform/replace_file.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

int ReplaceFileContents(const std::string &file, std::string_view body, mode_t mode) {
  std::string temp = file + ".XXXXXX";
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
  if (::close(fd) != 0 && rc == 0) rc = errno;
  if (rc == 0 && ::rename(temp.c_str(), file.c_str()) != 0) rc = errno;
  if (rc != 0) ::unlink(temp.c_str());
  return rc;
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
