/*
 * Moves the client's settings between a profile file and a plain settings record. Loading goes
 * over the record the caller passes in, so a key that is missing or unreadable can leave the
 * caller's start value standing. The "-h" group name has to be read before the command line is
 * examined, and the command line in turn decides whether the stored server sections are read.
 * Saving builds one ordered list of writes and hands it over as a single batch. An empty path
 * turns both directions into no-ops.
 */
#include "clients/common/files/window_record.h"
#include "clients/host/files/settings_file.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "clients/common/files/number_text.h"
#include "clients/common/files/profile_forced.h"
#include "clients/common/files/profile_reader.h"
#include "clients/host/files/brand.h"
#include "clients/platform/registry.h"

namespace host {
namespace {

constexpr const char *kApp = "APPLICATION";
constexpr const char *kNone = "NON"; // read default of the keys that may name nothing

// A "%d" key whose read default is read_default: out takes the number when
// the value (or the default for a missing key) is one.
void DecimalOr(const common::ProfileSectionReader &r, const char *key, const char *read_default, int &out) {
  // The default stands in for a missing key alone. Text that is present but is no number leaves
  // out as the caller had it.
  int n = 0;
  if (common::ParseDecimal(r.Value(key).value_or(read_default), &n)) out = n;
}

// Fills out completely or not at all: the numbers go to a local array first, so a short list such
// as "1;2;3" for five places returns false and changes nothing.
template <size_t N> bool ScanNumbers(const std::string &text, char separator, std::array<int, N> &out) {
  std::array<int, N> n{};
  if (common::ScanDecimals(text, separator, int(N), n.data()) != int(N)) return false;
  out = n;
  return true;
}

void ReadApplicationKeys(const common::ProfileSectionReader &r, const SettingsContext &context, ProfileSettings &s) {
  if (auto v = r.Text("HOST_MANAGER", kNone); v != kNone) s.host_manager = v;
  if (auto v = r.Text("USERNAME", "0"); v != "0") s.user_name = v;
  auto targets = r.Decimal("TARGETS_PER_COLUMN");
  // Missing, unreadable, zero and negative counts all become 16, whatever the record held before.
  s.targets_per_column = targets && *targets > 0 ? *targets : 16;
  s.data_port = r.Port("DATA_PORT", 157);
  s.event_port = r.Port("EVENT_PORT_TOLVA", 158);
  DecimalOr(r, "CONFIG_MIX_SIZE_DISK", "0", s.mix_size_disk);
  DecimalOr(r, "SCAN_BEFORE_CONFIG", "0", s.scan_before_config);
  DecimalOr(r, "LAUNCH_ONE_EVENT_APPLICATION_INSTANCE", "1", s.launch_one_instance);
  // Clears the flag on '1' and does nothing otherwise, so monitoring that is already off in the
  // record stays off.
  if (r.FirstChar("DISABLE_MONITOR", "0") == '1') s.monitor_enabled = 0;
  s.definitions_reminder = r.Integer("KEFREMINDERENABLED", 1);
  s.event_log_enabled = r.Integer("EVENTLOGENABLED", 1);
  s.event_log_file_name = r.Text("EVENTLOG_FILE_NAME", context.default_log_file);
  if (auto v = r.Text("USERPROGRAM", kNone); v != kNone) s.user_program = v;
  s.clear_log_file = r.Integer("CLEARLOGFILE", 0);
  // Raises low values to the 65 second floor: 30 becomes 65, 600 stays. Without a number the
  // record keeps its own timeout.
  if (auto n = r.Decimal("SERVER_TIMEOUT")) s.server_timeout = std::max(*n, 65);
  if (auto n = r.Decimal("EVENTTABLESIZE"); n && *n > 0) s.log_view_size = *n;
  if (r.FirstChar("ENABLE_SYSTEM_DRIVE_SPAN", "0") != '0') s.system_drive_span = 1;
  // A missing key keeps the window record as it is, while a key without five numbers resets it to
  // the default frame.
  if (auto v = r.Value("START_POSITION")) {
    std::array<int, 5> n{};
    if (ScanNumbers(*v, ';', n)) {
      // The name is carried over because the whole record is replaced; the five numbers follow the
      // order the writer uses: left, top, width, height, show.
      s.main_window = {s.main_window.name, n[0], n[1], n[2], n[3], n[4]};
      common::ClampFramePlacement(s.main_window);
    } else
      common::SetDefaultFrameRecord(s.main_window);
  }
}

} // namespace

std::optional<std::string> GetInstallDirectory(const std::string &data_folder) {
  if (data_folder.empty()) return std::nullopt;
  return plat::InstallDirectory(data_folder, kClientBaseName);
}

void LoadProfileSettings(const SettingsContext &context, ProfileSettings &s) {
  if (context.path.empty()) return;
  const common::ProfileSectionReader r(context.path, kApp);
  ReadApplicationKeys(r, context, s);

  // Servers from a "-h" command line take the place of the stored groups. The flag records where
  // they came from, so that the writer leaves the stored sections alone.
  if (common::AddCommandLineGroup(context.command_line, s.host_manager, s.servers))
    s.servers.from_command_line = true;
  else
    common::ReadServerSections(context.path, s.servers);

  // The result can be ignored: a list without seven numbers leaves the preferences untouched.
  if (auto v = r.Value("CONFIGPREFERENCE")) ScanNumbers(*v, ':', s.wizard_preferences);
  s.add_default_hot_spare = r.FirstChar("ADDDEFAULTHOTSPARE", "0") != '0' ? 1 : 0;
  s.skip_old_events = r.Integer("SKIP_OLD_EVENT", 0);
  s.smart_background_init = r.Integer("SMART_BACKGROUND_INIT", 0);
}

void AppendProfileSettingsWrites(const ProfileSettings &s, plat::ProfileWrites &writes) {
  auto put = [&](const char *key, const std::string &value) { writes.push_back({kApp, key, value, std::nullopt}); };
  auto num = [](int v) { return std::to_string(v); };
  char position[80];
  const auto &w = s.main_window;
  // Five 32-bit numbers of up to 11 characters, four separators and the end byte need at most 60
  // of the 80 bytes.
  std::snprintf(position, sizeof position, "%d;%d;%d;%d;%d", w.left, w.top, w.width, w.height, w.show);
  char preferences[100];
  const auto &p = s.wizard_preferences;
  // The worst case is 7 * 11 + 6 + 1 = 84 of the 100 bytes. The ':' must match the separator the
  // reader scans for.
  std::snprintf(preferences, sizeof preferences, "%d:%d:%d:%d:%d:%d:%d", p[0], p[1], p[2], p[3], p[4], p[5], p[6]);

  // In the file's order.
  put("TARGETS_PER_COLUMN", num(s.targets_per_column));
  put("DATA_PORT", num(s.data_port));
  put("EVENT_PORT_TOLVA", num(s.event_port));
  put("CONFIG_MIX_SIZE_DISK", num(s.mix_size_disk));
  put("SCAN_BEFORE_CONFIG", num(s.scan_before_config));
  put("LAUNCH_ONE_EVENT_APPLICATION_INSTANCE", num(s.launch_one_instance));
  // Nothing in the client turns monitoring back on, so "0" is never written.
  if (!s.monitor_enabled) put("DISABLE_MONITOR", "1");
  put("KEFREMINDERENABLED", num(s.definitions_reminder));
  put("EVENTLOGENABLED", num(s.event_log_enabled));
  // With logging off no write is made for the name, so the one in the file survives for when
  // logging is turned on again.
  if (s.event_log_enabled) put("EVENTLOG_FILE_NAME", s.event_log_file_name);
  put("CLEARLOGFILE", num(s.clear_log_file));
  put("USERPROGRAM", s.user_program);
  put("SERVER_TIMEOUT", num(s.server_timeout));
  put("EVENTTABLESIZE", num(s.log_view_size));
  put("ENABLE_SYSTEM_DRIVE_SPAN", s.system_drive_span ? "1" : "0");
  put("START_POSITION", position);
  // Each server section is replaced whole; a "-h" run keeps them.
  common::AppendServerSectionWrites(s.servers, writes);
  put("CONFIGPREFERENCE", preferences);
  put("ADDDEFAULTHOTSPARE", s.add_default_hot_spare ? "1" : "0");
  put("USERNAME", s.user_name);
  put("SKIP_OLD_EVENT", num(s.skip_old_events));
  put("SMART_BACKGROUND_INIT", num(s.smart_background_init));
}

int SaveProfileSettings(const SettingsContext &context, const ProfileSettings &s) {
  if (context.path.empty()) return 0;
  plat::ProfileWrites writes;
  AppendProfileSettingsWrites(s, writes);
  return common::WriteProfileBatchForced(writes, context.path);
}

} // namespace host
