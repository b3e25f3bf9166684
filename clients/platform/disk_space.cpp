/*
 * Measures free space through the file's folder, so the file itself need not exist yet.
 */
#include "clients/platform/disk_space.h"

#include <sys/statvfs.h>

namespace plat {

std::string FolderOfPath(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/a" the cut would leave an empty string.
  return slash == 0 ? "/" : path.substr(0, slash);
}

int GetDriveFreeSpace(const std::string &path, uint64_t *bytes) {
  *bytes = 0;
  struct statvfs fs;
  if (::statvfs(FolderOfPath(path).c_str(), &fs) != 0) return -1;
  *bytes = uint64_t(fs.f_bavail) * fs.f_frsize;
  return 0;
}

} // namespace plat
