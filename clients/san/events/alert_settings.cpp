/*
 * Moves the alert settings between memory and one section of a profile file. Shared helpers handle
 * the values common to other clients, and the code here adds the four launch entries and the alert
 * log name. Saving first gathers every key into a batch and then hands that batch over in one
 * call.
 */
#include "clients/san/events/alert_settings.h"

#include "clients/common/files/profile_forced.h"
#include "clients/common/files/profile_reader.h"

namespace san {
namespace {

constexpr const char *kComm = "COMM_SECTION";

std::string Numbered(const char *key, int n) { return key + std::to_string(n); }

} // namespace

void LoadAlertSettings(const std::string &file, AlertSettings &s, CommLineSettings &line) {
  if (file.empty()) return;
  const common::ProfileSectionReader r(file, kComm);
  // Line values the port cannot take make the setting malformed.
  common::ReadCommSectionValues(r, common::CommSectionRules{false, "0"}, s, line);
  // Key numbers start at 1 and array places at 0, so "SEVERITYCHECK3" fills launch[2].
  for (int n = 1; n <= 4; ++n) {
    r.DecimalUnlessZero(Numbered("ENABLELAUNCHAPP", n), s.launch[size_t(n - 1)].enabled);
    s.launch[size_t(n - 1)].severity_mask = r.Integer(Numbered("SEVERITYCHECK", n), 0);
  }
  s.event_log_file_name = r.Text("EVENTLOGFILENAME", "");
  for (int n = 1; n <= 4; ++n) s.launch[size_t(n - 1)].command_line = r.Text(Numbered("APPLICATION", n), "");
}

// Key order matters, because a key that cannot be stored ends the writes: a failure at
// "EVENTLOGFILENAME" leaves the four "APPLICATION" keys with their file values.
void AppendAlertSettingsWrites(const AlertSettings &s, const CommLineSettings &line, plat::ProfileWrites &writes) {
  plat::ProfileEntries keys;
  common::AppendCommSectionTexts(s, line, keys);
  common::AppendCommSectionNumbersAndLists(s, keys);
  for (int n = 1; n <= 4; ++n) {
    keys.emplace_back(Numbered("ENABLELAUNCHAPP", n), std::to_string(s.launch[size_t(n - 1)].enabled));
    keys.emplace_back(Numbered("SEVERITYCHECK", n), std::to_string(s.launch[size_t(n - 1)].severity_mask));
  }
  keys.emplace_back("EVENTLOGFILENAME", s.event_log_file_name);
  for (int n = 1; n <= 4; ++n) keys.emplace_back(Numbered("APPLICATION", n), s.launch[size_t(n - 1)].command_line);
  common::AppendKeyWrites(kComm, keys, writes);
}

int StoreAlertSettings(const std::string &file, const AlertSettings &s, const CommLineSettings &line) {
  if (file.empty()) return 0;
  plat::ProfileWrites writes;
  AppendAlertSettingsWrites(s, line, writes);
  return common::WriteProfileBatchForced(writes, file);
}

// Takes only auto_config_on from s, so other changes held in memory stay unsaved until
// StoreAlertSettings runs.
int SaveSmartConfigSetting(const std::string &file, const AlertSettings &s) {
  if (file.empty()) return 0;
  return common::WriteProfileStringForced(kComm, "SMARTCONFIGENABLED", std::to_string(s.auto_config_on), file);
}

} // namespace san
