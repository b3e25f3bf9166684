/*
 * Loads the client's settings from one ini section into a ClientSettings record and turns the
 * record back into a list of profile writes. Loading goes key by key, and each key has its own
 * rule for a missing or unusable value: some keep what the record held, others set a fixed
 * default. The server list comes either from the command line or from the file. Saving collects
 * the writes first and hands them over as one batch.
 */
#include "clients/common/files/window_record.h"
#include "clients/san/files/settings_file.h"

#include <algorithm>
#include <cstdio>

#include "clients/common/files/caret_list.h"
#include "clients/common/files/number_text.h"
#include "clients/common/files/profile_forced.h"
#include "clients/common/files/profile_reader.h"
#include "clients/platform/profile.h"

namespace san {
namespace {

constexpr const char *kApp = "APPLICATION";

// A lone "0" stands for an empty list, just like a missing key.
std::vector<std::string> ReadFileList(const common::ProfileSectionReader &r, const char *key) {
  auto v = r.Value(key);
  if (!v || *v == "0") return {};
  return common::SplitCaretNames(*v);
}

} // namespace

std::string SettingsFilePath(const std::string &install_dir, const std::string &base_name) {
  return install_dir.empty() ? std::string() : install_dir + "/" + base_name + ".ini";
}

void LoadProfileSettings(const SettingsContext &context, ClientSettings &s) {
  if (context.path.empty()) return;
  const common::ProfileSectionReader r(context.path, kApp);

  if (auto v = r.Text("HOST_MANAGER")) s.host_manager = *v;
  if (auto v = r.Text("USERNAME"); v && *v != "0") s.user_name = *v;
  {
    // A missing, zero or negative count sets 16 whatever the record held, so the value is at least
    // 1 after a load.
    auto n = r.Decimal("TARGETS_PER_COLUMN");
    s.targets_per_column = n && *n > 0 ? *n : 16;
  }
  s.data_port = r.Port("DATA_PORT", 157);
  s.event_port = r.Port("EVENT_PORT_ULMAR", 159);
  if (auto n = r.Decimal("CONFIG_MIX_SIZE_DISK")) s.mix_size_disk = *n;
  if (auto n = r.Decimal("SCAN_BEFORE_CONFIG")) s.scan_before_config = *n;
  // A missing key sets 1, while a value that is present but gives no number leaves the record as
  // it was.
  if (!r.Value("LAUNCH_ONE_EVENT_APPLICATION_INSTANCE")) s.launch_one_instance = 1;
  else if (auto n = r.Decimal("LAUNCH_ONE_EVENT_APPLICATION_INSTANCE")) s.launch_one_instance = *n;
  if (auto v = r.Value("DISABLE_MONITOR"); v && !v->empty() && (*v)[0] == '1') s.monitor_on = false;
  s.event_log_enabled = r.Integer("EVENTLOGENABLED", 1);
  {
    auto v = r.Text("EVENTLOG_FILE_NAME");
    s.event_log_file = v && !v->empty() ? *v : context.install_dir + "/" + context.base_name + ".log";
  }
  if (auto v = r.Text("USERPROGRAM")) s.user_program = *v;
  s.clear_log_file = r.Integer("CLEARLOGFILE", 0);
  // 65 is the floor: a stored 30 loads as 65, and a missing key keeps the record's value.
  if (auto n = r.Decimal("SERVER_TIMEOUT")) s.server_timeout = *n < 65 ? 65 : *n;
  if (auto n = r.Decimal("EVENTTABLESIZE"); n && *n > 0) s.log_view_size = *n;
  // An empty value counts as on. A leading 0 does not clear the flag, it just leaves the record's
  // value.
  if (auto v = r.Value("ENABLE_SYSTEM_DRIVE_SPAN"); v && (v->empty() || (*v)[0] != '0')) s.span_enabled = 1;
  if (auto v = r.Value("START_POSITION")) {
    // The scan must yield all five numbers, as in "20;20;600;420;0". Otherwise the whole window
    // falls back to the default frame, so no half-read placement is kept; a missing key leaves the
    // record's window alone.
    int n[5];
    if (common::ScanDecimals(*v, ';', 5, n) == 5) {
      s.main_window.left = n[0];
      s.main_window.top = n[1];
      s.main_window.width = n[2];
      s.main_window.height = n[3];
      s.main_window.show = n[4];
      common::ClampFramePlacement(s.main_window);
    } else {
      common::SetDefaultFrameRecord(s.main_window);
    }
  }

  // Takes host_manager, so it runs after HOST_MANAGER was read. A group on the command line wins,
  // and the file's server sections are then not read.
  s.servers.from_command_line = common::AddCommandLineGroup(context.command_line, s.host_manager, s.servers);
  if (!s.servers.from_command_line) common::ReadServerSections(context.path, s.servers);

  if (auto v = r.Value("CONFIGPREFERENCE")) {
    int n[7];
    // Copied only when all seven numbers are found, so the earlier preferences otherwise stay
    // whole.
    if (common::ScanDecimals(*v, ':', 7, n) == 7) std::copy(n, n + 7, s.config_preference.begin());
  }
  {
    // Unlike ENABLE_SYSTEM_DRIVE_SPAN, a missing key clears this flag.
    auto v = r.Value("ADDDEFAULTHOTSPARE");
    s.add_default_hot_spare = v && (v->empty() || (*v)[0] != '0') ? 1 : 0;
  }
  // Names are added to those the record already holds; the lists are not cleared first.
  for (auto &f : ReadFileList(r, "PERF_ANALYSIS_DATA_FILES")) s.perf_analysis_files.push_back(f);
  for (auto &f : ReadFileList(r, "STATISTICS_DATA_FILES")) s.statistics_files.push_back(f);
  s.skip_old_event = r.Integer("SKIP_OLD_EVENT", 0);
  s.search_all_groups = r.Integer("SEARCH_ALL_GROUPS", 0);
}

void AppendProfileSettingsWrites(const ClientSettings &s, plat::ProfileWrites &writes) {
  auto put = [&](const char *key, const std::string &value) { writes.push_back({kApp, key, value, std::nullopt}); };
  auto num = [](int v) { return std::to_string(v); };
  // Five ints of at most 11 characters, four separators and the end mark need 60 bytes; the seven
  // preferences below need 84 of their 100.
  char position[80];
  std::snprintf(position, sizeof position, "%d;%d;%d;%d;%d", s.main_window.left, s.main_window.top,
                s.main_window.width, s.main_window.height, s.main_window.show);
  char preference[100];
  const auto &p = s.config_preference;
  std::snprintf(preference, sizeof preference, "%d:%d:%d:%d:%d:%d:%d", p[0], p[1], p[2], p[3], p[4], p[5], p[6]);

  put("TARGETS_PER_COLUMN", num(s.targets_per_column));
  put("DATA_PORT", num(s.data_port));
  put("EVENT_PORT_ULMAR", num(s.event_port));
  put("CONFIG_MIX_SIZE_DISK", num(s.mix_size_disk));
  put("SCAN_BEFORE_CONFIG", num(s.scan_before_config));
  put("LAUNCH_ONE_EVENT_APPLICATION_INSTANCE", num(s.launch_one_instance));
  if (!s.monitor_on) put("DISABLE_MONITOR", "1");
  put("EVENTLOGENABLED", num(s.event_log_enabled));
  if (s.event_log_enabled) put("EVENTLOG_FILE_NAME", s.event_log_file);
  put("CLEARLOGFILE", num(s.clear_log_file));
  put("USERPROGRAM", s.user_program);
  put("SERVER_TIMEOUT", num(s.server_timeout));
  put("EVENTTABLESIZE", num(s.log_view_size));
  put("ENABLE_SYSTEM_DRIVE_SPAN", num(s.span_enabled));
  put("START_POSITION", position);
  // The server sections are replaced whole; a "-h" run leaves both alone.
  common::AppendServerSectionWrites(s.servers, writes);
  put("CONFIGPREFERENCE", preference);
  put("ADDDEFAULTHOTSPARE", s.add_default_hot_spare ? "1" : "0");
  put("USERNAME", s.user_name);
  put("PERF_ANALYSIS_DATA_FILES", common::JoinCaretNames(s.perf_analysis_files));
  put("STATISTICS_DATA_FILES", common::JoinCaretNames(s.statistics_files));
  put("SKIP_OLD_EVENT", num(s.skip_old_event));
  put("SEARCH_ALL_GROUPS", num(s.search_all_groups));
}

int SaveProfileSettings(const SettingsContext &context, const ClientSettings &s) {
  if (context.path.empty()) return 0;
  plat::ProfileWrites writes;
  AppendProfileSettingsWrites(s, writes);
  return common::WriteProfileBatchForced(writes, context.path);
}

} // namespace san
