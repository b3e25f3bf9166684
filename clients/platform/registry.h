// The registry stand-in: "registry.ini" in the client's data folder, one
// section per key path (for example
// "HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\rukcl.exe")
// and one entry per named value; "@" names a key's default value.
#pragma once

#include <optional>
#include <string>

namespace plat {

// Path of "registry.ini" in data_folder.
std::string RegistryFile(const std::string &data_folder);

// A string value of key_path, or none when the key or value is missing or
// the file cannot be read.
std::optional<std::string> RegistryQueryString(const std::string &data_folder, const std::string &key_path,
                                               const std::string &value_name);

// Sets a string value. Returns 0 or the errno of the profile write.
int RegistrySetString(const std::string &data_folder, const std::string &key_path,
                      const std::string &value_name, const std::string &value);

// The client's install directory: value "Path" of
// "...\CurrentVersion\App Paths\<executable>.exe" when set, else the data
// folder itself. Empty when data_folder is.
std::string InstallDirectory(const std::string &data_folder, const std::string &executable);

} // namespace plat
