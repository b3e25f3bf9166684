// The client's data folder, which stands in for its install directory.
#pragma once

#include <string>

namespace plat {

// $KIV_CLIENT_HOME when set and not empty, else $HOME/.local/share/<client>;
// created (with its parents) when missing, the folder itself mode 0700.
// Empty when neither variable is set or the folder cannot be made.
std::string ClientDataFolder(const std::string &client_name);

// Makes path and its missing parents; the last one gets mode. Returns 0 or
// the errno of the failed mkdir.
int MakeFolders(const std::string &path, unsigned mode);

} // namespace plat
