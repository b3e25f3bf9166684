#include "clients/common/files/kept_configuration.h"

#include <filesystem>
#include <system_error>

#include "clients/platform/replace_file.h"

namespace common {
namespace {

// Names tried before the folder counts as full: earlier copies stay until
// the user removes them.
constexpr int kKeptFileNames = 9999;

} // namespace

std::string KeepConfigurationCopy(const std::string &folder, const std::string &base_name,
                                  const std::string &extension, const std::string &text) {
  // Never in whatever folder the program happens to run in.
  if (folder.empty()) return {};
  for (int n = 1; n <= kKeptFileNames; ++n) {
    const std::string path = folder + "/" + base_name + "-held-" + std::to_string(n) + "." + extension;
    std::error_code error;
    if (std::filesystem::exists(path, error) || error) continue;
    return plat::ReplaceFileContents(path, text, plat::kNewFileMode) == 0 ? path : std::string();
  }
  return {};
}

void DropConfigurationCopy(const std::string &path) {
  if (path.empty()) return;
  std::error_code error;
  std::filesystem::remove(path, error);
}

std::string KeptNotice(const std::string &path) {
  return "It is saved in " + path + ": Open Configuration in the File menu writes it back.";
}

} // namespace common
