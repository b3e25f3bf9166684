// kiv2cl.ini: the reading rules, the "-h" group, round trips and failed
// writes.
#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "clients/host/files/settings_file.h"
#include "clients/platform/profile.h"
#include "clients/platform/registry.h"
#include "tests/clients/support/client_test_support.h"

using namespace host;
using kivtest::read_file;
using kivtest::TempDir;
using kivtest::write_file;

namespace {

// The directory is declared before the context, because members are initialised in that order and
// the context's paths are built from it.
struct Fixture {
  TempDir dir;
  SettingsContext context{dir.file("kiv2cl.ini"), dir.file("kiv2cl.log"), ""};
  ProfileSettings Load(const std::string &text, const std::string &command_line = "") {
    write_file(context.path, text);
    // Set on each call, so a "-h" from an earlier load does not reach the next one. The settings
    // object is new each time as well and starts from the defaults.
    context.command_line = command_line;
    ProfileSettings s;
    LoadProfileSettings(context, s);
    return s;
  }
};

bool IsDefaultFrame(const common::WindowRecord &w) {
  return w.name == "default_frame" && w.left == 20 && w.top == 20 && w.width == 600 && w.height == 420 && w.show == 0;
}

} // namespace

// A value that cannot be used leaves the default standing, while some that are merely too small or
// too large are moved into range: a timeout of "soon" stays 600, but 30 becomes 65. Lists with too
// few parts are refused whole, so six preferences of 0 leave the fifth at 5.
TEST(HostSettingsFile, ReadingRules) {
  Fixture f;
  // The file text omits the section heading, which the loop adds. The check takes the loaded
  // settings, so each case can look at just the fields its keys affect.
  struct Case {
    const char *what;
    const char *file; // none: no settings file at all
    std::function<bool(const ProfileSettings &)> check;
  } cases[] = {
      {"no file", nullptr,
       [](auto &s) {
         // These are the defaults that the later cases fall back on when a key is missing or
         // refused.
         return s.data_port == 157 && s.event_port == 158 && s.targets_per_column == 16 &&
                s.definitions_reminder == 1 && s.event_log_enabled == 1 && s.server_timeout == 600 &&
                s.log_view_size == 100 && IsDefaultFrame(s.main_window) && s.monitor_enabled == 1 &&
                s.host_manager == "NET_MANAGER" && s.wizard_preferences == std::array<int, 7>{1, 1, 1, 1, 5, 1, 100} &&
                s.servers.groups.empty();
       }},
      {"timeout 30", "SERVER_TIMEOUT=30\n", [](auto &s) { return s.server_timeout == 65; }},
      {"timeout word", "SERVER_TIMEOUT=soon\n", [](auto &s) { return s.server_timeout == 600; }},
      {"log rows 0", "EVENTTABLESIZE=0\n", [](auto &s) { return s.log_view_size == 100; }},
      {"log rows -5", "EVENTTABLESIZE=-5\n", [](auto &s) { return s.log_view_size == 100; }},
      {"log rows 250", "EVENTTABLESIZE=250\n", [](auto &s) { return s.log_view_size == 250; }},
      {"three positions", "START_POSITION=10;10;800\n", [](auto &s) { return IsDefaultFrame(s.main_window); }},
      {"five positions", "START_POSITION=5;6;700;500;2\n",
       [](auto &s) { return s.main_window.left == 5 && s.main_window.height == 500 && s.main_window.show == 2; }},
      {"beyond any screen", "START_POSITION=2147483647;-2147483648;2147483647;-5;0\n",
       [](auto &s) {
         // Positions are held within -32767 and 32767, and sizes do not go below 0: the height of
         // -5 becomes 0.
         return s.main_window.left == 32767 && s.main_window.top == -32767 && s.main_window.width == 32767 &&
                s.main_window.height == 0;
       }},
      {"ports out of range", "DATA_PORT=0\nEVENT_PORT_TOLVA=70000\n",
       [](auto &s) { return s.data_port == 157 && s.event_port == 158; }},
      {"ports", "DATA_PORT=2157\nEVENT_PORT_TOLVA=2158\n",
       [](auto &s) { return s.data_port == 2157 && s.event_port == 2158; }},
      {"targets 0", "TARGETS_PER_COLUMN=0\n", [](auto &s) { return s.targets_per_column == 16; }},
      {"targets -3", "TARGETS_PER_COLUMN=-3\n", [](auto &s) { return s.targets_per_column == 16; }},
      {"targets 8", "TARGETS_PER_COLUMN=8\n", [](auto &s) { return s.targets_per_column == 8; }},
      {"six preferences", "CONFIGPREFERENCE=0:0:0:0:0:0\n", [](auto &s) { return s.wizard_preferences[4] == 5; }},
      {"seven preferences", "CONFIGPREFERENCE=0:1:0:1:3:0:80\n",
       [](auto &s) { return s.wizard_preferences == std::array<int, 7>{0, 1, 0, 1, 3, 0, 80}; }},
      {"names NON", "HOST_MANAGER=NON\nUSERPROGRAM=NON\nUSERNAME=0\n",
       [](auto &s) { return s.host_manager == "NET_MANAGER" && s.user_program.empty() && s.user_name.empty(); }},
      {"names", "HOST_MANAGER=Lab\nUSERPROGRAM=notify\nUSERNAME=ops\n",
       [](auto &s) { return s.host_manager == "Lab" && s.user_program == "notify" && s.user_name == "ops"; }},
      {"monitor off", "DISABLE_MONITOR=1\n", [](auto &s) { return s.monitor_enabled == 0; }},
      {"monitor 0", "DISABLE_MONITOR=0\n", [](auto &s) { return s.monitor_enabled == 1; }},
      {"unreadable kept", "CONFIG_MIX_SIZE_DISK=x\nLAUNCH_ONE_EVENT_APPLICATION_INSTANCE=y\nSCAN_BEFORE_CONFIG=1\n",
       [](auto &s) { return s.mix_size_disk == 0 && s.launch_one_instance == 1 && s.scan_before_config == 1; }},
      {"span and spare", "ENABLE_SYSTEM_DRIVE_SPAN=yes\nADDDEFAULTHOTSPARE=0\n",
       [](auto &s) { return s.system_drive_span == 1 && s.add_default_hot_spare == 0; }},
      {"integers", "KEFREMINDERENABLED=0\nEVENTLOGENABLED=0\nCLEARLOGFILE=1\nSKIP_OLD_EVENT=1\nSMART_BACKGROUND_INIT=1\n",
       [](auto &s) {
         return s.definitions_reminder == 0 && s.event_log_enabled == 0 && s.clear_log_file == 1 &&
                s.skip_old_events == 1 && s.smart_background_init == 1;
       }},
  };
  for (const auto &c : cases) {
    ProfileSettings s;
    if (c.file) {
      s = f.Load(std::string("[APPLICATION]\n") + c.file);
    } else {
      // Load would create the file, so this case removes it and calls the reader directly. Reading
      // must not create it either.
      std::filesystem::remove(f.context.path);
      LoadProfileSettings(f.context, s);
      EXPECT_FALSE(std::filesystem::exists(f.context.path)) << "reading wrote the file";
      EXPECT_EQ(s.event_log_file_name, f.context.default_log_file);
    }
    EXPECT_TRUE(c.check(s)) << c.what;
  }
  // A longer name is cut, not refused: 259 of the 300 characters remain.
  EXPECT_EQ(f.Load("[APPLICATION]\nUSERNAME=" + std::string(300, 'u') + "\n").user_name.size(), 259u);

  // Without a path nothing is read or written.
  SettingsContext none{"", "", "-h alpha"};
  ProfileSettings n;
  LoadProfileSettings(none, n);
  EXPECT_TRUE(n.servers.groups.empty());
  EXPECT_EQ(SaveProfileSettings(none, n), 0);
}

TEST(HostSettingsFile, CommandLineGroupReplacesTheStoredOnes) {
  Fixture f;
  // A key without a value yields the bare name, one with a value yields name, tab and value. In
  // the group list the empty part between ";;" and the one after the last ";" are dropped, and
  // "Empty=" remains as a group without servers.
  const std::string stored = "[IPSERVER]\nLab=\nhost1=10.0.0.1\n[IPSERVERGROUP]\nLab=host1;;host2;\nEmpty=\n";
  ProfileSettings s = f.Load(stored);
  EXPECT_EQ(s.servers.current_group, (std::vector<std::string>{"Lab", "host1\t10.0.0.1"}));
  EXPECT_EQ(s.servers.groups, (std::vector<common::ServerGroup>{{"Lab", "host1", "host2"}, {"Empty"}}));
  EXPECT_FALSE(s.servers.from_command_line);

  // Names are taken from the first "-h" up to the next switch, so "gamma" after "/x" and "delta"
  // after the second "-h" are left out. The group is named after the host manager, here the
  // default.
  ProfileSettings h = f.Load(stored, "-h alpha beta /x gamma -h delta");
  EXPECT_TRUE(h.servers.from_command_line);
  EXPECT_EQ(h.servers.groups, (std::vector<common::ServerGroup>{{"NET_MANAGER", "alpha", "beta"}}));
  EXPECT_EQ(h.servers.current_group, (std::vector<std::string>{"NET_MANAGER"}));
  // The switch may also be written "/H", and a stored HOST_MANAGER gives the group its name.
  EXPECT_EQ(f.Load("[APPLICATION]\nHOST_MANAGER=Mine\n", "/H alpha").servers.groups,
            (std::vector<common::ServerGroup>{{"Mine", "alpha"}}));

  // Saving after a "-h" start keeps the stored groups, until they are edited.
  h = f.Load(stored, "-h alpha");
  // While from_command_line is set, the save must leave both server sections exactly as they were,
  // which the search for the whole stored text confirms.
  ASSERT_EQ(SaveProfileSettings(f.context, h), 0);
  EXPECT_NE(read_file(f.context.path).find(stored), std::string::npos) << read_file(f.context.path);
  h.servers.from_command_line = false; // the groups dialog edited them
  ASSERT_EQ(SaveProfileSettings(f.context, h), 0);
  // This load passes an empty command line, so the "alpha" group can only come from the file.
  EXPECT_EQ(f.Load(read_file(f.context.path)).servers.groups, (std::vector<common::ServerGroup>{{"NET_MANAGER", "alpha"}}));
}

// The values are chosen to differ from the known defaults where possible, since a key that was
// never written would otherwise read back as equal.
TEST(HostSettingsFile, WhatIsWrittenReadsBackEqual) {
  Fixture f;
  ProfileSettings s;
  s.user_name = "admin";
  s.targets_per_column = 8;
  s.data_port = 2157;
  s.event_port = 2158;
  s.mix_size_disk = 1;
  s.scan_before_config = 1;
  s.launch_one_instance = 0;
  s.monitor_enabled = 0;
  s.definitions_reminder = 0;
  s.event_log_file_name = "/var/tmp/kiv events.log";
  s.user_program = "notify \"x\"";
  s.clear_log_file = 1;
  s.server_timeout = 900;
  s.log_view_size = 300;
  s.system_drive_span = 1;
  // The negative position lies within the accepted range, so it returns as -5 and is not moved.
  s.main_window = {"default_frame", -5, 6, 700, 500, 2};
  s.wizard_preferences = {0, 1, 0, 1, 3, 0, 80};
  s.add_default_hot_spare = 1;
  s.skip_old_events = 1;
  s.smart_background_init = 1;
  // One server with an address after the tab and one without, as both forms have to survive the
  // key and value split.
  s.servers.current_group = {"Lab", "host1\t10.0.0.1", "host2"};
  // A group without servers must not vanish when it is stored.
  s.servers.groups = {{"Lab", "host1", "host2"}, {"No servers"}};
  // Lists far beyond the old 4096-byte key buffer are kept whole.
  for (int i = 0; i < 400; ++i) s.servers.current_group.push_back("server-" + std::to_string(i) + ".example.com");

  ASSERT_EQ(SaveProfileSettings(f.context, s), 0);
  ProfileSettings back;
  LoadProfileSettings(f.context, back);
  EXPECT_EQ(back, s);
  // The host manager's name is read from the file but not written by a save. The comparison above
  // still holds because the field kept its default.
  EXPECT_FALSE(plat::GetProfileValue(f.context.path, "APPLICATION", "HOST_MANAGER"));

  // Monitoring switched back on leaves the stored "1": the next start is off again.
  back.monitor_enabled = 1;
  ASSERT_EQ(SaveProfileSettings(f.context, back), 0);
  ProfileSettings again;
  LoadProfileSettings(f.context, again);
  EXPECT_EQ(again.monitor_enabled, 0);
}

TEST(HostSettingsFile, AFailedWriteReturnsItsCode) {
  Fixture f;
  // The install directory has become a file.
  const std::string folder = f.dir.file("install");
  // Opening a path below a plain file fails with ENOTDIR, and the save must pass that code on
  // unchanged.
  write_file(folder, "not a folder");
  SettingsContext broken{folder + "/kiv2cl.ini", "", ""};
  EXPECT_EQ(SaveProfileSettings(broken, ProfileSettings{}), ENOTDIR);

  // A key that cannot be stored stops the save there; later keys keep their values.
  write_file(f.context.path, "[APPLICATION]\nUSERNAME=old\n[IPSERVERGROUP]\nLab=host1;\n");
  ProfileSettings s;
  LoadProfileSettings(f.context, s);
  s.user_name = "new";
  // The group name becomes the key, and an "=" inside it would end the key early when read back,
  // so it is refused with EINVAL.
  s.servers.groups.push_back({"bad=name", "x"});
  EXPECT_EQ(SaveProfileSettings(f.context, s), EINVAL);
  // The save writes key by key and does not undo what it has done. START_POSITION comes before the
  // refused group and is already in the file, while USERNAME comes after it and still says "old".
  EXPECT_EQ(plat::GetProfileString(f.context.path, "IPSERVERGROUP", "Lab", ""), "host1;");
  EXPECT_EQ(plat::GetProfileString(f.context.path, "APPLICATION", "USERNAME", ""), "old");
  EXPECT_EQ(plat::GetProfileString(f.context.path, "APPLICATION", "START_POSITION", ""), "20;20;600;420;0");
}

// The registry value takes precedence; without one the data directory itself is the install
// directory, and an empty data directory gives none.
TEST(HostSettingsFile, InstallDirectory) {
  TempDir data;
  EXPECT_FALSE(GetInstallDirectory(""));
  EXPECT_EQ(GetInstallDirectory(data.path()), data.path());
  const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\kiv2cl.exe";
  // The registry belongs to the data directory passed in, so this entry stays inside the temporary
  // folder and does not affect other tests.
  ASSERT_EQ(plat::RegistrySetString(data.path(), key, "Path", data.file("elsewhere")), 0);
  EXPECT_EQ(GetInstallDirectory(data.path()), data.file("elsewhere"));
}
