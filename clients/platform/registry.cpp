/*
 * Keeps registry-style string values in an INI file: the key path serves as the section and the
 * value name as the key, both handed unchanged to the profile functions.
 */
#include "clients/platform/registry.h"

#include "clients/platform/profile.h"

namespace plat {

std::string RegistryFile(const std::string &data_folder) { return data_folder + "/registry.ini"; }

std::optional<std::string> RegistryQueryString(const std::string &data_folder, const std::string &key_path,
                                               const std::string &value_name) {
  // Without this check an empty folder would make the path "/registry.ini", at the root.
  if (data_folder.empty()) return std::nullopt;
  return GetProfileValue(RegistryFile(data_folder), key_path, value_name);
}

int RegistrySetString(const std::string &data_folder, const std::string &key_path,
                      const std::string &value_name, const std::string &value) {
  return WriteProfileString(RegistryFile(data_folder), key_path, value_name, value);
}

std::string InstallDirectory(const std::string &data_folder, const std::string &executable) {
  if (data_folder.empty()) return {};
  const std::string key =
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + executable + ".exe";
  auto path = RegistryQueryString(data_folder, key, "Path");
  // An empty "Path" counts as unset and gives the data folder.
  return path && !path->empty() ? *path : data_folder;
}

} // namespace plat
