#include "sim/control_path.h"
#include "sim/json_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

// /tmp is shared: the folder is trusted only when nobody else could have
// made it or may change what is inside.
void checkPrivateFolder(const std::string &folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0)
    throw ScenarioError(folder + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) throw ScenarioError(folder + ": not a folder");
  if (st.st_uid != ::geteuid())
    throw ScenarioError(folder + ": owned by user " + std::to_string(st.st_uid) + ", not by this user");
  if ((st.st_mode & 07777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    throw ScenarioError(folder + ": mode " + mode + ", not 0700");
  }
}

} // namespace

std::string defaultControlPath(bool create) {
  if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::string(runtime) + "/" + kControlSocketName;
  const char *tmp = std::getenv("TMPDIR");
  const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/kivsim-" + std::to_string(::geteuid());
  if (create) {
    if (::mkdir(folder.c_str(), 0700) == 0)
      ::chmod(folder.c_str(), 0700);  // whatever the umask took away
    else if (errno != EEXIST)
      throw ScenarioError(folder + ": " + std::strerror(errno));
  }
  checkPrivateFolder(folder);
  return folder + "/" + kControlSocketName;
}

} // namespace sim
