// rukcl.ini: the reading rules, round trips, the server sections and the
// read-only mark.
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "clients/common/files/window_record.h"
#include "clients/platform/profile.h"
#include "clients/san/files/settings_file.h"
#include "tests/clients/support/client_test_support.h"

using namespace san;
using kivtest::read_file;
using kivtest::TempDir;
using kivtest::write_file;

namespace {

// Tests loading and saving of the client's ini file through a SettingsContext, which carries the
// file path, the data directory and the command line. The fixture owns a temporary directory and
// builds the context from it; its Load writes an "APPLICATION" section and returns the settings
// read from it. Tests that need other sections write the file themselves and call
// LoadProfileSettings. Saving is checked by loading the file again, by reading single keys or by
// comparing the raw text. The last test covers window records, which have a section of their own
// in the same kind of file.
struct Fixture {
  TempDir dir;
  // The initializer calls dir.path(), so dir has to be declared before context: members are built
  // in the order of their declaration.
  SettingsContext context{SettingsFilePath(dir.path()), dir.path(), ""};
  // The file is written anew and the command line replaced, so nothing from an earlier call
  // reaches the next one. The settings start default-constructed as well.
  ClientSettings Load(const std::string &application, const std::string &command_line = "") {
    write_file(context.path, "[APPLICATION]\n" + application);
    context.command_line = command_line;
    ClientSettings s;
    LoadProfileSettings(context, s);
    return s;
  }
};

} // namespace

TEST(SettingsFile, MissingFileGivesDefaultsAndWritesNothing) {
  Fixture f;
  ClientSettings s;
  LoadProfileSettings(f.context, s);
  EXPECT_EQ(s.data_port, 157);
  EXPECT_EQ(s.event_port, 159);
  EXPECT_EQ(s.targets_per_column, 16);
  EXPECT_EQ(s.server_timeout, 600);
  EXPECT_EQ(s.log_view_size, 100);
  EXPECT_EQ(s.event_log_file, f.dir.path() + "/rukcl.log");
  EXPECT_EQ(s.main_window.name, "default_frame");
  EXPECT_TRUE(s.servers.current_group.empty());
  // Loading must not create the file; the defaults stay in memory until a save.
  EXPECT_FALSE(std::filesystem::exists(f.context.path));
  EXPECT_EQ(f.context.path, f.dir.path() + "/rukcl.ini");

  // No path: nothing read, nothing written.
  SettingsContext none{"", "", "-h a"};
  // The command line names a host, yet no group is built from it when the path is empty.
  ClientSettings n;
  LoadProfileSettings(none, n);
  EXPECT_TRUE(n.servers.groups.empty());
  EXPECT_EQ(SaveProfileSettings(none, n), 0);
}

// Out-of-range values are treated differently by key: a timeout of 30 is raised to 65, while a
// port of 70000 falls back to 157. START_POSITION needs all five numbers, so "1;2;3;4" keeps the
// default window. A five-number position is clamped to plus or minus 32767, and a height of -5
// becomes 0.
TEST(SettingsFile, ReadingRules) {
  Fixture f;
  // Each row is loaded from a file of its own, so its check sees only the keys of that row. In the
  // file lists "0" stands for no files, and "a.sdf^^b.sdf^c" gives two names: the empty one is
  // skipped and "c" has no closing '^'.
  struct Case {
    const char *lines;
    std::function<bool(const ClientSettings &)> check;
    const char *what;
  } cases[] = {
      {"SERVER_TIMEOUT=30\n", [](auto &s) { return s.server_timeout == 65; }, "timeout below 65"},
      {"SERVER_TIMEOUT=abc\n", [](auto &s) { return s.server_timeout == 600; }, "timeout not a number"},
      {"EVENTTABLESIZE=0\n", [](auto &s) { return s.log_view_size == 100; }, "log size 0"},
      {"EVENTTABLESIZE=250\n", [](auto &s) { return s.log_view_size == 250; }, "log size"},
      {"DATA_PORT=0\n", [](auto &s) { return s.data_port == 157; }, "data port 0"},
      {"DATA_PORT=70000\n", [](auto &s) { return s.data_port == 157; }, "data port too big"},
      {"DATA_PORT=99999999999\n", [](auto &s) { return s.data_port == 157; }, "data port overflow"},
      {"DATA_PORT=2157\nEVENT_PORT_ULMAR=-4\n", [](auto &s) { return s.data_port == 2157 && s.event_port == 159; }, "ports"},
      {"TARGETS_PER_COLUMN=-3\n", [](auto &s) { return s.targets_per_column == 16; }, "targets negative"},
      {"TARGETS_PER_COLUMN=8\n", [](auto &s) { return s.targets_per_column == 8; }, "targets"},
      {"START_POSITION=1;2;3;4\n", [](auto &s) { return s.main_window.left == 20 && s.main_window.width == 600 && s.main_window.name == "default_frame"; }, "four numbers"},
      {"START_POSITION=5;6;700;500;2\n", [](auto &s) { return s.main_window.left == 5 && s.main_window.height == 500 && s.main_window.show == 2; }, "five numbers"},
      {"START_POSITION=2147483647;-2147483648;2147483647;-5;0\n", [](auto &s) { return s.main_window.left == 32767 && s.main_window.top == -32767 && s.main_window.width == 32767 && s.main_window.height == 0; }, "beyond any screen"},
      {"ENABLE_SYSTEM_DRIVE_SPAN=\n", [](auto &s) { return s.span_enabled == 1; }, "span empty"},
      {"ENABLE_SYSTEM_DRIVE_SPAN=0\n", [](auto &s) { return s.span_enabled == 0; }, "span 0"},
      {"DISABLE_MONITOR=1\n", [](auto &s) { return !s.monitor_on; }, "monitor off"},
      {"DISABLE_MONITOR=0\n", [](auto &s) { return s.monitor_on; }, "monitor on"},
      {"USERNAME=0\n", [](auto &s) { return s.user_name.empty(); }, "user 0"},
      {"CONFIG_MIX_SIZE_DISK=x\nSCAN_BEFORE_CONFIG=1\n", [](auto &s) { return s.mix_size_disk == 0 && s.scan_before_config == 1; }, "not a number unchanged"},
      {"LAUNCH_ONE_EVENT_APPLICATION_INSTANCE=0\n", [](auto &s) { return s.launch_one_instance == 0; }, "launch once"},
      {"CONFIGPREFERENCE=1:2:3:4:5:6\n", [](auto &s) { return s.config_preference[4] == 5 && s.config_preference[6] == 100; }, "six preferences"},
      {"CONFIGPREFERENCE=0:0:1:1:3:1:80\n", [](auto &s) { return s.config_preference[4] == 3 && s.config_preference[6] == 80; }, "seven preferences"},
      {"ADDDEFAULTHOTSPARE=yes\n", [](auto &s) { return s.add_default_hot_spare == 1; }, "hot spare"},
      {"EVENTLOG_FILE_NAME=\n", [](auto &s) { return s.event_log_file.ends_with("/rukcl.log"); }, "empty log name"},
      {"PERF_ANALYSIS_DATA_FILES=0\nSTATISTICS_DATA_FILES=a.sdf^^b.sdf^c\n", [](auto &s) { return s.perf_analysis_files.empty() && s.statistics_files == std::vector<std::string>{"a.sdf", "b.sdf"}; }, "file lists"},
  };
  // The label is printed on failure, since the checks themselves return only true or false.
  for (const auto &c : cases) EXPECT_TRUE(c.check(f.Load(c.lines))) << c.what;
  // A text of 300 characters is cut to 259 rather than refused.
  EXPECT_EQ(f.Load("USERPROGRAM=" + std::string(300, 'p') + "\n").user_program.size(), 259u);
}

TEST(SettingsFile, ServerListsAndGroups) {
  Fixture f;
  // In the first section each key is one entry of the current group, with an optional address as
  // its value. In the second each key names a group and the value lists its members, each ended by
  // ';'.
  write_file(f.context.path, "[IPSERVER]\nLab=\nhost1=10.0.0.1\nhost2=\n[IPSERVERGROUP]\nLab=a;;b;\nEmpty=\n");
  ClientSettings s;
  LoadProfileSettings(f.context, s);
  // An address is joined to its name by a tab; an entry without one is the bare name. The order is
  // that of the file.
  EXPECT_EQ(s.servers.current_group, (std::vector<std::string>{"Lab", "host1\t10.0.0.1", "host2"}));
  // The group's name is its first element, so "Empty" is a group of one string. The blank member
  // in "a;;b;" is skipped.
  EXPECT_EQ(s.servers.groups, (std::vector<common::ServerGroup>{{"Lab", "a", "b"}, {"Empty"}}));

  // A "-h" command line builds the host manager's group and skips the sections.
  write_file(f.context.path, "[APPLICATION]\nHOST_MANAGER=MINE\n[IPSERVER]\nLab=\n[IPSERVERGROUP]\nLab=a;\n");
  // Hosts are taken from the first "-h" up to the next option, which gives alpha and beta. gamma
  // follows "-x" and is not taken, nor is delta after the later "/H".
  f.context.command_line = "-x -h alpha beta -x gamma /H delta";
  ClientSettings h;
  LoadProfileSettings(f.context, h);
  EXPECT_TRUE(h.servers.from_command_line);
  // The group gets its name from HOST_MANAGER, and the stored "Lab" does not appear beside it.
  EXPECT_EQ(h.servers.groups, (std::vector<common::ServerGroup>{{"MINE", "alpha", "beta"}}));
  EXPECT_EQ(h.servers.current_group, (std::vector<std::string>{"MINE"}));
}

// The values set here mostly differ from the defaults, so a key that was not stored or not read
// back shows up as a default in the comparison.
TEST(SettingsFile, RoundTripAlsoFromAReadOnlyFile) {
  Fixture f;
  ClientSettings s;
  s.user_name = "admin";
  s.targets_per_column = 8;
  s.data_port = 2157;
  s.event_port = 2159;
  s.mix_size_disk = 1;
  s.scan_before_config = 1;
  s.launch_one_instance = 0;
  s.monitor_on = false;
  s.event_log_file = "/var/tmp/ev.log";
  // The quotes are part of the value and have to come back unchanged.
  s.user_program = "notify \"x\"";
  s.clear_log_file = 1;
  s.server_timeout = 900;
  s.log_view_size = 300;
  s.span_enabled = 1;
  s.main_window = {"default_frame", 5, 6, 700, 500, 2};
  s.config_preference = {0, 1, 0, 1, 3, 1, 80};
  s.add_default_hot_spare = 1;
  s.perf_analysis_files = {"a.paf", "b^c.paf", "d.paf"};
  s.statistics_files = {"s.sdf"};
  s.skip_old_event = 1;
  s.search_all_groups = 1;
  s.servers.current_group = {"Lab", "host1\t10.0.0.1", "host2"};
  // A group without members is stored as a key with an empty value and must not vanish on loading.
  s.servers.groups = {{"Lab", "host1", "host2"}, {"Empty"}};
  // Key lists far beyond 4095 characters survive.
  for (int i = 0; i < 400; ++i) s.servers.current_group.push_back("server-" + std::to_string(i) + ".example.com");

  write_file(f.context.path, "[APPLICATION]\nUSERNAME=old\n");
  // The mode takes away the write permission, so the save has to get past the read-only mark to
  // succeed.
  chmod(f.context.path.c_str(), 0444);
  ASSERT_EQ(SaveProfileSettings(f.context, s), 0);
  ClientSettings back;
  LoadProfileSettings(f.context, back);
  ClientSettings want = s;
  want.perf_analysis_files = {"a.paf", "d.paf"}; // a name holding '^' cannot be stored
  EXPECT_EQ(back.user_name, want.user_name);
  EXPECT_EQ(back.targets_per_column, 8);
  EXPECT_EQ(back.data_port, 2157);
  EXPECT_EQ(back.event_port, 2159);
  EXPECT_EQ(back.mix_size_disk, 1);
  EXPECT_EQ(back.scan_before_config, 1);
  EXPECT_EQ(back.launch_one_instance, 0);
  EXPECT_FALSE(back.monitor_on);
  EXPECT_EQ(back.event_log_file, want.event_log_file);
  EXPECT_EQ(back.user_program, want.user_program);
  EXPECT_EQ(back.clear_log_file, 1);
  EXPECT_EQ(back.server_timeout, 900);
  EXPECT_EQ(back.log_view_size, 300);
  EXPECT_EQ(back.span_enabled, 1);
  EXPECT_EQ(back.main_window.left, 5);
  EXPECT_EQ(back.main_window.show, 2);
  EXPECT_EQ(back.config_preference, want.config_preference);
  EXPECT_EQ(back.add_default_hot_spare, 1);
  EXPECT_EQ(back.perf_analysis_files, want.perf_analysis_files);
  EXPECT_EQ(back.statistics_files, want.statistics_files);
  EXPECT_EQ(back.skip_old_event, 1);
  EXPECT_EQ(back.search_all_groups, 1);
  // The list has 403 entries whose names come to more than 8,600 characters, and both their number
  // and their order must hold.
  EXPECT_EQ(back.servers.current_group, want.servers.current_group);
  EXPECT_EQ(back.servers.groups, want.servers.groups);
  // The fallback "none" comes back, which shows that the save added no HOST_MANAGER key.
  EXPECT_EQ(plat::GetProfileString(f.context.path, "APPLICATION", "HOST_MANAGER", "none"), "none");
}

// Hosts from the command line replace the groups in memory for this run only. If the save wrote
// them out, the user's stored "Lab" group would be lost.
TEST(SettingsFile, AHostListRunKeepsTheStoredGroups) {
  Fixture f;
  const std::string stored = "[IPSERVER]\nLab=\nhost1=\n\n[IPSERVERGROUP]\nLab=host1;\n";
  write_file(f.context.path, stored);
  f.context.command_line = "-h alpha";
  ClientSettings s;
  LoadProfileSettings(f.context, s);
  ASSERT_EQ(SaveProfileSettings(f.context, s), 0);
  // The raw text is compared, because reading by key would not show a moved line or a lost blank
  // line between the sections.
  const std::string text = read_file(f.context.path);
  EXPECT_NE(text.find(stored), std::string::npos) << text;
  EXPECT_EQ(text.find("NET_MANAGER"), std::string::npos);
}

TEST(SettingsFile, AFailedGroupWriteKeepsTheOldSection) {
  Fixture f;
  write_file(f.context.path, "[IPSERVERGROUP]\nLab=host1;\n");
  ClientSettings s;
  LoadProfileSettings(f.context, s);
  // The first '=' of a line ends the key, so this name would be read back as "bad" with a changed
  // value. The save returns EINVAL instead.
  s.servers.groups.push_back({"bad=name", "x"}); // a key that cannot be stored
  EXPECT_EQ(SaveProfileSettings(f.context, s), EINVAL);
  // The valid group "Lab" is still there alone: the section was neither emptied nor left half
  // rewritten when the new group failed.
  EXPECT_EQ(plat::GetProfileKeys(f.context.path, "IPSERVERGROUP"), (std::vector<std::string>{"Lab"}));
  EXPECT_EQ(plat::GetProfileString(f.context.path, "IPSERVERGROUP", "Lab", ""), "host1;");
  // The save stopped there: later keys were not written.
  EXPECT_FALSE(plat::GetProfileValue(f.context.path, "APPLICATION", "CONFIGPREFERENCE"));
}

TEST(WindowRecords, ReadRulesAndRoundTrip) {
  Fixture f;
  common::WindowRecord r{"status_view", -10, 7, 640, 480, 1};
  EXPECT_EQ(common::WriteWindowRecord(f.context.path, r), 1);
  // Negative positions are written as unsigned 32-bit numbers: 4294967296 - 10 = 4294967286.
  EXPECT_EQ(plat::GetProfileString(f.context.path, "status_view", "wherex", ""), "4294967286");
  common::WindowRecord back{"status_view", 3, 3, 100, 100, 0};
  EXPECT_EQ(common::ReadWindowRecord(f.context.path, back), 1);
  EXPECT_EQ(back.left, 3); // negative keeps the current one
  EXPECT_EQ(back.top, 7);
  EXPECT_EQ(back.width, 640);
  EXPECT_EQ(back.show, 1);

  // Positions and sizes follow different rules. The positions 700 and 301 are set to 0, while a
  // size of 0 or -5 is ignored and the record keeps its current 200 and 150.
  write_file(f.context.path, "[w]\nwherex=700\nwherey=301\nsizex=0\nsizey=-5\nshow=2\n");
  common::WindowRecord w{"w", 1, 1, 200, 150, 0};
  common::ReadWindowRecord(f.context.path, w);
  EXPECT_EQ(w.left, 0);
  EXPECT_EQ(w.top, 0);
  EXPECT_EQ(w.width, 200);
  EXPECT_EQ(w.height, 150);
  EXPECT_EQ(w.show, 2);
  // Both functions return 1 when they worked on a file and 0 for an empty path.
  EXPECT_EQ(common::ReadWindowRecord("", w), 0);
  EXPECT_EQ(common::WriteWindowRecord("", w), 0);
}
