/*
 * Chooses the client's folder from the environment and creates it on demand, parents first by
 * recursion on the path.
 */
#include "clients/platform/data_folder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace plat {

int MakeFolders(const std::string &path, unsigned mode) {
  if (path.empty()) return ENOENT;
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    // For /a/b/c this makes /a, then /a/b; parents get 0755 whatever mode was asked.
    if (int rc = MakeFolders(path.substr(0, slash), 0755)) return rc;
  }
  // Another process may make the folder between the stat and this call, so EEXIST counts as
  // success.
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return errno;
  return 0;
}

std::string ClientDataFolder(const std::string &client_name) {
  std::string folder;
  const char *home = std::getenv("KIV_CLIENT_HOME");
  if (home && *home) {
    folder = home;
  } else if (const char *user_home = std::getenv("HOME"); user_home && *user_home) {
    folder = std::string(user_home) + "/.local/share/" + client_name;
  } else {
    return {};
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (MakeFolders(folder, 0700) != 0) return {};
  return folder;
}

} // namespace plat
