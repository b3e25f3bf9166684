/*
 * Moves the alert settings between memory and COMM_SECTION, and looks up the path console in the
 * registry data. Shared code handles the common keys; the e-mail template is added here, and only
 * with an active bridge. StoreAlertSettings collects its writes through AppendAlertSettingsWrites
 * and hands them over as one batch, while SaveSmartConfigSetting writes its single key directly.
 */
#include "clients/host/files/alert_settings.h"

#include <utility>

#include "clients/common/files/profile_forced.h"
#include "clients/common/files/profile_reader.h"
#include "clients/platform/registry.h"

namespace host {
namespace {

constexpr const char *kComm = "COMM_SECTION";
constexpr const char *kBridgeFaxScript = "/usr/bin/fax DEV=ttyS0 NAME=%H send %N %M";
constexpr const char *kBridgeEmailScript = "/bin/mail -s \"%S\" %R < %M";
constexpr const char *kAppPaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// The file name of a path without its folder and extension, and the extension.
std::pair<std::string, std::string> StemAndExtension(const std::string &path) {
  // Accepts both kinds of slash and splits at the last dot: "C:\Apps\Trelancon.Exe" gives
  // "Trelancon" and ".Exe". The dot is sought in the name alone, so one in a folder name does not
  // count.
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

} // namespace

void LoadAlertSettings(const std::string &file, bool bridge_active, AlertSettings &s, CommLineSettings &line) {
  if (file.empty()) return;
  const common::ProfileSectionReader r(file, kComm);
  // Line values the port cannot take are kept; the channel refuses them.
  common::ReadCommSectionValues(r, common::CommSectionRules{true, bridge_active ? kBridgeFaxScript : "0"}, s, line);
  // Without the bridge the field keeps its earlier value, and the store likewise adds no write for
  // this key.
  if (bridge_active) s.email_user_script = r.Text("EMAILUSERSCRIPT", kBridgeEmailScript);
}

void AppendAlertSettingsWrites(bool bridge_active, const AlertSettings &s, const CommLineSettings &line,
                               plat::ProfileWrites &writes) {
  plat::ProfileEntries keys;
  common::AppendCommSectionTexts(s, line, keys);
  // Its place between the texts and the numbers matters, because a key that cannot be stored ends
  // the batch and leaves the later ones unwritten.
  if (bridge_active) keys.emplace_back("EMAILUSERSCRIPT", s.email_user_script);
  common::AppendCommSectionNumbersAndLists(s, keys);
  common::AppendKeyWrites(kComm, keys, writes);
}

int StoreAlertSettings(const std::string &file, bool bridge_active, const AlertSettings &s,
                       const CommLineSettings &line) {
  if (file.empty()) return 0;
  plat::ProfileWrites writes;
  AppendAlertSettingsWrites(bridge_active, s, line, writes);
  return common::WriteProfileBatchForced(writes, file);
}

int SaveSmartConfigSetting(const std::string &file, const AlertSettings &s) {
  if (file.empty()) return 0;
  return common::WriteProfileStringForced(kComm, "SMARTCONFIGENABLED", std::to_string(s.auto_config_on),
                                          file);
}

const std::array<std::string, 4> &AlarmTestTexts() {
  static const std::array<std::string, 4> texts = {
      "1234", "Fax test text from array management utility.", "Email test text from array management utility.",
      "Launch App"};
  return texts;
}

std::optional<std::string> ReadRegistryDefaultValue(const std::string &data_folder, const std::string &key_path) {
  // "@" asks for the key's default value.
  auto value = plat::RegistryQueryString(data_folder, "HKEY_LOCAL_MACHINE\\" + key_path, "@");
  if (value && value->size() > common::kProfileTextRoom) value->resize(common::kProfileTextRoom);
  return value;
}

std::optional<std::string> FindPathConsole(const std::string &data_folder) {
  // Tests for presence, not content, so an empty default value here is returned as well and the
  // second key is not tried.
  if (auto path = ReadRegistryDefaultValue(data_folder, std::string(kAppPaths) + "Trelancon.Exe")) return path;
  auto path = ReadRegistryDefaultValue(data_folder, std::string(kAppPaths) + "YOURAPP.Exe");
  // The comparison is case-sensitive: "trelancon.exe" does not match and gives none.
  if (path && StemAndExtension(*path) == std::pair<std::string, std::string>{"Trelancon", ".Exe"}) return path;
  return std::nullopt;
}

} // namespace host
