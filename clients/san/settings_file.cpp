/*
 * Loads the client's settings from a profile file into a ClientSettings and writes them back.
 * Loading reads one key at a time through Reader, then takes the server groups either from a "-h"
 * command line or from the two server sections. That choice is kept in groups_from_command_line,
 * and saving consults it before it touches those sections. Saving runs an ordered list of write
 * steps and stops at the first nonzero result. With an empty path both directions do nothing.
 */
#include "clients/san/settings_file.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "clients/common/caret_list.h"
#include "clients/common/number_text.h"
#include "clients/common/profile_forced.h"
#include "clients/platform/profile.h"

namespace san {
namespace {

constexpr const char *kApp = "APPLICATION";
constexpr const char *kServerList = "IPSERVER";
constexpr const char *kServerGroups = "IPSERVERGROUP";
// Texts are read with room for 259 characters; lists are read whole.
constexpr size_t kTextRoom = 259;

class Reader {
public:
  // Keeps a reference to the path, not a copy, so the string passed in must outlive the Reader.
  explicit Reader(const std::string &file) : file_(file) {}
  std::optional<std::string> Value(const char *key) const { return plat::GetProfileValue(file_, kApp, key); }
  std::optional<std::string> Text(const char *key) const {
    auto v = Value(key);
    // The size test matters because resize would pad a shorter text with NUL characters.
    if (v && v->size() > kTextRoom) v->resize(kTextRoom);
    return v;
  }
  // A "%d" key: the number, or none when missing or not a number.
  std::optional<int> Decimal(const char *key) const {
    int n = 0;
    auto v = Value(key);
    if (!v || !common::ParseDecimal(*v, &n)) return std::nullopt;
    return n;
  }
  int Integer(const char *key, int fallback) const { return plat::GetProfileInt(file_, kApp, key, fallback); }

private:
  const std::string &file_;
};

// The range is checked on the int before the narrowing cast: 65693 would otherwise wrap to 157. A
// missing value, 0 and 65536 all give the fallback.
uint16_t PortOr(std::optional<int> value, uint16_t fallback) {
  return value && *value >= 1 && *value <= 65535 ? uint16_t(*value) : fallback;
}

// Splits at spaces and tabs only. Quotes have no meaning here, so a quoted name with a space
// becomes two words.
std::vector<std::string> SplitWords(const std::string &line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // Trailing blanks leave start at the end of the line, and this test keeps them from adding an
    // empty word.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool IsOption(const std::string &word) { return !word.empty() && (word[0] == '/' || word[0] == '-'); }

// A "-h host..." command line builds the host manager's group. True when it did.
bool ReadCommandLineGroup(const std::string &command_line, ClientSettings &s) {
  std::vector<std::string> words = SplitWords(command_line);
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string &w = words[i];
    // Only the character after the '/' or '-' is compared, so "/H" and "-host" match as well as
    // "-h".
    if (w.size() < 2 || !IsOption(w) || (w[1] != 'h' && w[1] != 'H')) continue;
    // Element 0 of a group is its name and the members follow. The words up to the next option are
    // taken: "-h a b /x" gives the host manager's name, a, b. With no hosts the group holds just
    // its name and still counts as found.
    ServerGroup group{s.host_manager};
    for (size_t j = i + 1; j < words.size() && !IsOption(words[j]); ++j) group.push_back(words[j]);
    s.group_table.push_back(group);
    // The current group receives the new group's name, not its hosts.
    s.current_group.push_back(s.host_manager);
    return true;
  }
  return false;
}

void ReadServerSections(const std::string &file, ClientSettings &s) {
  for (const auto &key : plat::GetProfileKeys(file, kServerList)) {
    std::string value = plat::GetProfileString(file, kServerList, key, "");
    // An entry is the key alone, or key, tab, value. SaveProfileSettings splits it at the tab
    // again, so the two must agree on this form.
    s.current_group.push_back(value.empty() ? key : key + "\t" + value);
  }
  for (const auto &key : plat::GetProfileKeys(file, kServerGroups)) {
    ServerGroup group{key};
    std::string members = plat::GetProfileString(file, kServerGroups, key, "");
    size_t start = 0;
    // Walks the ';' separated members and skips empty pieces: "a;;b;" gives a and b. When start
    // equals the size, find returns npos, nothing is added, and start moves past the end, which
    // finishes the loop.
    while (start <= members.size()) {
      size_t semi = members.find(';', start);
      if (semi == std::string::npos) semi = members.size();
      if (semi > start) group.push_back(members.substr(start, semi - start));
      start = semi + 1;
    }
    s.group_table.push_back(group);
  }
}

std::vector<std::string> ReadFileList(const Reader &r, const char *key) {
  auto v = r.Value(key);
  // A lone "0" stands for an empty list, like a missing key.
  if (!v || *v == "0") return {};
  return common::SplitCaretNames(*v);
}

} // namespace

std::string SettingsFilePath(const std::string &install_dir) {
  return install_dir.empty() ? std::string() : install_dir + "/" + kClientBaseName + ".ini";
}

// Most keys that are missing or malformed leave the caller's value in place, so defaults should be
// set in s beforehand. The lists are appended to, not cleared, so a second load into the same
// object would duplicate their entries.
void LoadProfileSettings(const SettingsContext &context, ClientSettings &s) {
  if (context.path.empty()) return;
  const Reader r(context.path);

  if (auto v = r.Text("HOST_MANAGER")) s.host_manager = *v;
  if (auto v = r.Text("USERNAME"); v && *v != "0") s.user_name = *v;
  {
    auto n = r.Decimal("TARGETS_PER_COLUMN");
    // Unlike most numbers here this one is always assigned: missing, zero or negative gives 16.
    s.targets_per_column = n && *n > 0 ? *n : 16;
  }
  s.data_port = PortOr(r.Decimal("DATA_PORT"), 157);
  s.event_port = PortOr(r.Decimal("EVENT_PORT_ULMAR"), 159);
  if (auto n = r.Decimal("CONFIG_MIX_SIZE_DISK")) s.mix_size_disk = *n;
  if (auto n = r.Decimal("SCAN_BEFORE_CONFIG")) s.scan_before_config = *n;
  // A missing key turns this on, while a key that is present but not a number leaves the field
  // unchanged.
  if (!r.Value("LAUNCH_ONE_EVENT_APPLICATION_INSTANCE")) s.launch_one_instance = 1;
  else if (auto n = r.Decimal("LAUNCH_ONE_EVENT_APPLICATION_INSTANCE")) s.launch_one_instance = *n;
  if (auto v = r.Value("DISABLE_MONITOR"); v && !v->empty() && (*v)[0] == '1') s.monitor_on = false;
  s.event_log_enabled = r.Integer("EVENTLOGENABLED", 1);
  {
    auto v = r.Text("EVENTLOG_FILE_NAME");
    s.event_log_file = v && !v->empty() ? *v : context.install_dir + "/" + kClientBaseName + ".log";
  }
  if (auto v = r.Text("USERPROGRAM")) s.user_program = *v;
  s.clear_log_file = r.Integer("CLEARLOGFILE", 0);
  // Values under 65 are raised to it, so "30" loads as 65; a missing key changes nothing.
  if (auto n = r.Decimal("SERVER_TIMEOUT")) s.server_timeout = *n < 65 ? 65 : *n;
  if (auto n = r.Decimal("EVENTTABLESIZE"); n && *n > 0) s.log_view_size = *n;
  // An empty value counts as on. A value starting with '0' leaves the field as it was instead of
  // clearing it, unlike ADDDEFAULTHOTSPARE below, which is assigned either way.
  if (auto v = r.Value("ENABLE_SYSTEM_DRIVE_SPAN"); v && (v->empty() || (*v)[0] != '0')) s.span_enabled = 1;
  if (auto v = r.Value("START_POSITION")) {
    int n[5];
    // All five numbers are needed; otherwise the whole record goes to its default, so no half-read
    // position is used.
    if (common::ScanDecimals(*v, ';', 5, n) == 5) {
      s.main_window.left = n[0];
      s.main_window.top = n[1];
      s.main_window.width = n[2];
      s.main_window.height = n[3];
      s.main_window.show = n[4];
    } else {
      common::SetDefaultFrameRecord(s.main_window);
    }
  }

  // Must come after HOST_MANAGER is read, because the group built from the command line is named
  // by s.host_manager.
  s.groups_from_command_line = ReadCommandLineGroup(context.command_line, s);
  if (!s.groups_from_command_line) ReadServerSections(context.path, s);

  if (auto v = r.Value("CONFIGPREFERENCE")) {
    int n[7];
    // Scanned into a local array first, so a list without all seven numbers leaves the preference
    // untouched.
    if (common::ScanDecimals(*v, ':', 7, n) == 7) std::copy(n, n + 7, s.config_preference.begin());
  }
  {
    auto v = r.Value("ADDDEFAULTHOTSPARE");
    s.add_default_hot_spare = v && (v->empty() || (*v)[0] != '0') ? 1 : 0;
  }
  for (auto &f : ReadFileList(r, "PERF_ANALYSIS_DATA_FILES")) s.perf_analysis_files.push_back(f);
  for (auto &f : ReadFileList(r, "STATISTICS_DATA_FILES")) s.statistics_files.push_back(f);
  s.skip_old_event = r.Integer("SKIP_OLD_EVENT", 0);
  s.search_all_groups = r.Integer("SEARCH_ALL_GROUPS", 0);
}

// Returns 0 when every step succeeded or there is no path, otherwise the code of the step that
// failed. Steps before the failure have already been written and are not undone.
int SaveProfileSettings(const SettingsContext &context, const ClientSettings &s) {
  const std::string &file = context.path;
  if (file.empty()) return 0;
  auto put = [&](const char *key, const std::string &value) {
    return common::WriteProfileStringForced(kApp, key, value, file);
  };
  auto num = [](int v) { return std::to_string(v); };
  // Five ints of at most 11 characters and four separators need 59 characters plus the terminator,
  // so 80 is enough.
  char position[80];
  std::snprintf(position, sizeof position, "%d;%d;%d;%d;%d", s.main_window.left, s.main_window.top,
                s.main_window.width, s.main_window.height, s.main_window.show);
  char preference[100];
  const auto &p = s.config_preference;
  std::snprintf(preference, sizeof preference, "%d:%d:%d:%d:%d:%d:%d", p[0], p[1], p[2], p[3], p[4], p[5], p[6]);

  // Each step: the key and its value, or a section; the first failure ends the save.
  std::vector<std::function<int()>> steps = {
      [&] { return put("TARGETS_PER_COLUMN", num(s.targets_per_column)); },
      [&] { return put("DATA_PORT", num(s.data_port)); },
      [&] { return put("EVENT_PORT_ULMAR", num(s.event_port)); },
      [&] { return put("CONFIG_MIX_SIZE_DISK", num(s.mix_size_disk)); },
      [&] { return put("SCAN_BEFORE_CONFIG", num(s.scan_before_config)); },
      [&] { return put("LAUNCH_ONE_EVENT_APPLICATION_INSTANCE", num(s.launch_one_instance)); },
      [&] { return s.monitor_on ? 0 : put("DISABLE_MONITOR", "1"); },
      [&] { return put("EVENTLOGENABLED", num(s.event_log_enabled)); },
      [&] { return s.event_log_enabled ? put("EVENTLOG_FILE_NAME", s.event_log_file) : 0; },
      [&] { return put("CLEARLOGFILE", num(s.clear_log_file)); },
      [&] { return put("USERPROGRAM", s.user_program); },
      [&] { return put("SERVER_TIMEOUT", num(s.server_timeout)); },
      [&] { return put("EVENTTABLESIZE", num(s.log_view_size)); },
      [&] { return put("ENABLE_SYSTEM_DRIVE_SPAN", num(s.span_enabled)); },
      [&] { return put("START_POSITION", position); },
      // The server sections are replaced whole, each in one write, so a
      // failure leaves the old section; a "-h" run leaves both alone.
      [&] {
        if (s.groups_from_command_line) return 0;
        plat::ProfileEntries entries;
        for (const auto &e : s.current_group) {
          // An entry without a tab is written with an empty value, which ReadServerSections turns
          // back into the bare key.
          bool tab = e.find('\t') != std::string::npos;
          entries.emplace_back(common::TextBeforeTab(e), tab ? common::TextAfterTab(e) : std::string());
        }
        return common::WriteProfileSectionForced(kServerList, entries, file);
      },
      [&] {
        if (s.groups_from_command_line) return 0;
        plat::ProfileEntries entries;
        for (const auto &g : s.group_table) {
          // An empty group has no g[0] to use as its key.
          if (g.empty()) continue;
          std::string members;
          // Starts at 1 because element 0 is the key. Members a and b become "a;b;", and the
          // reader drops the empty piece after the last ';'.
          for (size_t i = 1; i < g.size(); ++i) members += g[i] + ";";
          entries.emplace_back(g[0], members);
        }
        return common::WriteProfileSectionForced(kServerGroups, entries, file);
      },
      [&] { return put("CONFIGPREFERENCE", preference); },
      [&] { return put("ADDDEFAULTHOTSPARE", s.add_default_hot_spare ? "1" : "0"); },
      [&] { return put("USERNAME", s.user_name); },
      [&] { return put("PERF_ANALYSIS_DATA_FILES", common::JoinCaretNames(s.perf_analysis_files)); },
      [&] { return put("STATISTICS_DATA_FILES", common::JoinCaretNames(s.statistics_files)); },
      [&] { return put("SKIP_OLD_EVENT", num(s.skip_old_event)); },
      [&] { return put("SEARCH_ALL_GROUPS", num(s.search_all_groups)); },
  };
  for (auto &step : steps)
    if (int rc = step()) return rc;
  return 0;
}

} // namespace san
