// kiv2cl's "COMM_SECTION": the reading rules, the four lists, round trips,
// the serial line through the shared channel, and the registry lookups.
#include <cerrno>
#include <gtest/gtest.h>

#include "clients/common/files/caret_list.h"
#include "clients/common/events/comm_channel.h"
#include "clients/host/files/alert_settings.h"
#include "clients/platform/profile.h"
#include "clients/platform/registry.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/pty_pair.h"

using namespace host;
using kivtest::TempDir;
using kivtest::write_file;

namespace {

// Follows the alert settings and the serial line from the text of an ini section into their
// structs and back again. Most tests write a small file into a temporary folder, load it over
// start values and compare the result, often as whole structs, so that a field lost on the way
// shows up. The bridge flag decides whether the user scripts take part. The later tests cover a
// failed write, the registry lookup of the path console, and a serial channel that gets its line
// from the loader.
struct Loaded {
  AlertSettings settings;
  CommLineSettings line{0, 4800, 0, 8, 0, 2};
};

// Each call writes the section under the same file name and loads it into a new Loaded, so no case
// sees what an earlier one set. The line starts at 4800 baud, which tells an untouched line from
// the 19200 that a rejected setting falls back to.
Loaded LoadFrom(const TempDir &dir, const std::string &comm, bool bridge = false) {
  const std::string file = dir.file("kiv2cl.ini");
  write_file(file, "[COMM_SECTION]\n" + comm);
  Loaded l;
  LoadAlertSettings(file, bridge, l.settings, l.line);
  return l;
}

// Ends in a backslash so that a program's key name can be appended directly.
const std::string kAppPaths = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

} // namespace

TEST(HostAlertSettings, WithoutTheSectionTheStartValuesStand) {
  TempDir dir;
  Loaded l = LoadFrom(dir, "");
  EXPECT_EQ(l.line, (CommLineSettings{0, 4800, 0, 8, 0, 2}));
  EXPECT_EQ(l.settings, AlertSettings{});
  // Spelled out because the comparison with AlertSettings{} would still hold if the start values
  // themselves changed.
  EXPECT_EQ(l.settings.auto_config_on, 1);
  EXPECT_EQ(l.settings.modem_init, "AT&F&C1&D2L1");
  // The OR is 0 only when each of the five switches is 0.
  EXPECT_EQ(l.settings.sound_warning | l.settings.fax_on | l.settings.pager_on | l.settings.email_on |
                l.settings.launch_on,
            0);

  // No settings path: nothing is read or written.
  AlertSettings s;
  // One pager is put in beforehand so that a loader that cleared the lists despite the empty path
  // would be noticed.
  s.pagers.push_back({});
  CommLineSettings line;
  LoadAlertSettings("", true, s, line);
  EXPECT_EQ(s.pagers.size(), 1u);
  // With an empty path both store calls report 0, the same as success.
  EXPECT_EQ(StoreAlertSettings("", true, s, line), 0);
  EXPECT_EQ(SaveSmartConfigSetting("", s), 0);
}

TEST(HostAlertSettings, ReadingRules) {
  TempDir dir;
  struct {
    const char *comm;
    bool bridge;
    std::function<bool(const Loaded &)> check;
    const char *what;
  } cases[] = {
      {"COMM_SETTING=1,19200l,0,8,0,2\n", false, [](auto &l) { return l.line == CommLineSettings{1, 19200, 0, 8, 0, 2}; }, "with l"},
      {"COMM_SETTING=2,9600,0,8,0,0\n", false, [](auto &l) { return l.line == CommLineSettings{0, 19200, 0, 8, 0, 2}; }, "without l"},
      {"COMM_SETTING=0\n", false, [](auto &l) { return l.line.baud == 4800; }, "0"},
      {"COMM_SETTING=3,2400l,7,9,5,9\n", false, [](auto &l) { return l.line == CommLineSettings{3, 2400, 7, 9, 5, 9}; }, "out of range kept"},
      {"FAXINSTALLDIR=0\n", false, [](auto &l) { return l.settings.fax_directory.empty(); }, "dir 0"},
      {"FAXINSTALLDIR=X\n", false, [](auto &l) { return l.settings.fax_directory.empty(); }, "dir X"},
      {"FAXINSTALLDIR=/opt/fax\n", false, [](auto &l) { return l.settings.fax_directory == "/opt/fax"; }, "dir"},
      {"", false, [](auto &l) { return l.settings.fax_user_script.empty() && l.settings.email_user_script.empty(); }, "no bridge"},
      {"EMAILUSERSCRIPT=mail-it\n", false, [](auto &l) { return l.settings.email_user_script.empty(); }, "script without the bridge"},
      {"", true, [](auto &l) {
         // With the bridge on and no key in the file, the scripts get these defaults; without the
         // bridge they stay empty, as the cases above show.
         return l.settings.fax_user_script == "/usr/bin/fax DEV=ttyS0 NAME=%H send %N %M" &&
                l.settings.email_user_script == "/bin/mail -s \"%S\" %R < %M";
       }, "bridge defaults"},
      {"EMAILUSERSCRIPT=mail-it\nFAXUSERSCRIPT=0fax\n", true, [](auto &l) {
         // The first character decides: "0fax" starts with 0 and so counts as no script.
         return l.settings.email_user_script == "mail-it" && l.settings.fax_user_script.empty();
       }, "bridge scripts"},
      {"BROADCASTTIME=0\nPAGELIMIT=07\nFAXSOFTWARE=2\n", false, [](auto &l) {
         // A leading 0 means not set for these keys, so "07" leaves the page limit at its start
         // value 1 and does not become 7.
         return l.settings.broadcast_time == 1 && l.settings.page_limit == 1 && l.settings.fax_software == 2;
       }, "numbers unless 0"},
      {"FAXMODEMINIT=0\n", false, [](auto &l) { return l.settings.fax_modem_init.empty(); }, "modem init 0"},
      {"SMARTCONFIGENABLED=0\nSOUNDWARNING=3\nTEXTPAGER=1\nEMAILENABLED=x\n", false, [](auto &l) {
         // These keys are plain integers: 0 is stored as 0, 3 is kept as 3, and text that is no
         // number reads as 0.
         return l.settings.auto_config_on == 0 && l.settings.sound_warning == 3 && l.settings.text_pager == 1 &&
                l.settings.email_on == 0;
       }, "integers"},
  };
  for (const auto &c : cases) EXPECT_TRUE(c.check(LoadFrom(dir, c.comm, c.bridge))) << c.what;
}

TEST(HostAlertSettings, ListsReadAsStored) {
  TempDir dir;
  Loaded l = LoadFrom(dir, "EMAIL=ops^Disk alarm^1^desk^^0^late^x\n"
                           "FAX=555-1234^Array^2^1^\n"
                           "LAUNCHAPP=notify.sh %E^1^abc^\n"
                           "PAGER=ATDT^12345^#^,,,,^AT&F^+++ ATH0^^#^^1^1^\n");
  // A caret ends each field, so the empty field after "desk" still holds its place. The last
  // record, "late^x", breaks off before its fields are complete and is dropped.
  EXPECT_EQ(l.settings.emails, (std::vector<CEmailRecipient>{{"ops", "Disk alarm", 1}, {"desk", "", 0}}));
  // The file holds the two numbers in the opposite order to the struct: 2 then 1 is read as 1 then
  // 2.
  EXPECT_EQ(l.settings.faxes, (std::vector<CFaxRecipient>{{"555-1234", "Array", 1, 2}}));
  EXPECT_EQ(l.settings.launch_apps, (std::vector<CLaunchAppEntry>{{"notify.sh %E", 1, 0}})); // "abc" reads as 0
  ASSERT_EQ(l.settings.pagers.size(), 1u);
  EXPECT_EQ(l.settings.pagers[0].number, "12345");
  EXPECT_EQ(l.settings.pagers[0].modem_hangup, "+++ ATH0");
  EXPECT_EQ(l.settings.pagers[0].pager_type, 1);
  EXPECT_EQ(l.settings.pager_text, "ATDT^12345^#^,,,,^AT&F^+++ ATH0^^#^^1^1^"); // the key serves twice

  std::string list = "abc^7^";
  // Starts at -1 so that the 0 expected below must have been written by the call.
  int n = -1;
  EXPECT_TRUE(common::ExtractCaretInt(list, n));
  EXPECT_EQ(n, 0);
  // The field is used up together with its caret even though it was no number, so the next call
  // would read 7.
  EXPECT_EQ(list, "7^");
}

TEST(HostAlertSettings, WhatIsStoredReadsBackEqual) {
  TempDir dir;
  const std::string file = dir.file("kiv2cl.ini");
  // The values move away from the start values, for instance auto_config_on to 0 from 1 and
  // page_limit to 3 from 1. A key that is not stored or not read then shows up in the final
  // comparison.
  AlertSettings s;
  s.modem_init = "ATZ";
  s.pager_init = "AT&C1";
  s.fax_number = "555-0000";
  s.dial_prefix = "ATDP";
  s.dial_suffix = "*";
  s.dial_delay = ",,";
  s.email_recipient = "root";
  s.fax_prefix = "9";
  s.fax_modem_init = "AT+FCLASS=2";
  s.broadcast_time = 5;
  s.fax_software = 1;
  s.page_limit = 3;
  // The switches here and below take values other than 1, so that a store or load that reduced
  // them to 0 or 1 would fail.
  s.sound_warning = 0x1f;
  s.text_pager = 1;
  s.fax_on = 1;
  s.pager_on = 2;
  s.auto_config_on = 0;
  s.launch_on = 4;
  s.email_on = 8;
  s.fax_directory = "/opt/fax";
  s.fax_user_script = "/usr/bin/fax send %N %M";
  s.email_user_script = "/bin/mail -s \"%S\" %R < %M";
  for (int i = 0; i < 30; ++i) { // well past the old 1039-character lists
    std::string n = std::to_string(i);
    s.pagers.push_back({"ATDT", "555" + n, "#", ",,,,", "AT&F", "+++ ATH0", "msg" + n, "#", "", i % 2, 1});
    s.faxes.push_back({"fax" + n, "header " + n, i % 2, i % 3});
    s.emails.push_back({"user" + n + "@example.com", "Alert " + n, i % 2});
    s.launch_apps.push_back({"/usr/local/bin/notify --event " + n, 1, i % 2});
  }
  CommLineSettings line{2, 9600, 1, 7, 2, 5};
  ASSERT_EQ(StoreAlertSettings(file, true, s, line), 0);
  EXPECT_GT(plat::GetProfileString(file, "COMM_SECTION", "PAGER", "").size(), 1039u);
  // The store adds the "l" after the baud rate; without it the loader would reject the setting and
  // fall back to 19200.
  EXPECT_EQ(plat::GetProfileString(file, "COMM_SECTION", "COMM_SETTING", ""), "2,9600l,1,7,2,5");

  Loaded back;
  LoadAlertSettings(file, true, back.settings, back.line);
  AlertSettings want = s;
  // Only the text reading of the key stops at 259 characters; all thirty pagers must still come
  // back through the list.
  want.pager_text = common::EncodePagers(s.pagers).substr(0, 259); // the list took the pager number's key
  EXPECT_EQ(back.settings, want);
  EXPECT_EQ(back.line, line);

  // Without the bridge the e-mail script is neither written nor read.
  const std::string plain = dir.file("plain.ini");
  ASSERT_EQ(StoreAlertSettings(plain, false, s, line), 0);
  // The optional value tells a key that is absent from one that is present but empty.
  EXPECT_FALSE(plat::GetProfileValue(plain, "COMM_SECTION", "EMAILUSERSCRIPT"));

  s.auto_config_on = 1;
  ASSERT_EQ(SaveSmartConfigSetting(file, s), 0);
  // The file held 0 from the full store, so the 1 can only come from this single-key save.
  EXPECT_EQ(plat::GetProfileString(file, "COMM_SECTION", "SMARTCONFIGENABLED", ""), "1");
}

TEST(HostAlertSettings, AFailedWriteStopsAtItsKey) {
  TempDir dir;
  const std::string folder = dir.file("install");
  // With a plain file in the folder's place the path cannot be opened, and the error is ENOTDIR
  // whatever rights the user has.
  write_file(folder, "a file where the folder was");
  EXPECT_EQ(StoreAlertSettings(folder + "/kiv2cl.ini", false, AlertSettings{}, CommLineSettings{}), ENOTDIR);
}

TEST(HostAlertSettings, TestTextsAndThePathConsole) {
  EXPECT_EQ(AlarmTestTexts()[kAlertPager], "1234");
  EXPECT_EQ(AlarmTestTexts()[kAlertFax], "Fax test text from array management utility.");
  EXPECT_EQ(AlarmTestTexts()[kAlertEmail], "Email test text from array management utility.");
  EXPECT_EQ(AlarmTestTexts()[kAlertLaunch], "Launch App");

  TempDir data;
  // With neither key in the registry the lookup gives no value.
  EXPECT_FALSE(FindPathConsole(data.path()));
  // Another program under the second key does not count.
  ASSERT_EQ(plat::RegistrySetString(data.path(), kAppPaths + "YOURAPP.Exe", "@", "/opt/other/Trelancon.exe"), 0);
  EXPECT_FALSE(FindPathConsole(data.path()));
  ASSERT_EQ(plat::RegistrySetString(data.path(), kAppPaths + "YOURAPP.Exe", "@", "/opt/tc/Trelancon.Exe"), 0);
  EXPECT_EQ(FindPathConsole(data.path()), "/opt/tc/Trelancon.Exe");
  ASSERT_EQ(plat::RegistrySetString(data.path(), kAppPaths + "Trelancon.Exe", "@", "/usr/bin/trelancon"), 0);
  // The program's own key goes before the YOURAPP one, which is still there with a value that was
  // accepted a moment ago.
  EXPECT_EQ(FindPathConsole(data.path()), "/usr/bin/trelancon");

  // A key without a default value is no value.
  ASSERT_EQ(plat::RegistrySetString(data.path(), kAppPaths + "Empty.Exe", "Path", "/x"), 0);
  // This path leaves out the HKEY_LOCAL_MACHINE root, which kAppPaths includes for the writes.
  EXPECT_FALSE(ReadRegistryDefaultValue(data.path(), "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Empty.Exe"));
}

// The host's loader through the shared serial channel: line values the
// port cannot take are kept, and the channel refuses them when it opens.
class HostCommLine : public clienttest::PtyPair {};

TEST_F(HostCommLine, TheChannelRefusesWhatTheLoaderKept) {
  const std::string file = dir_.file("kiv2cl.ini");
  common::CommEnvironment env;
  // The near end of the pseudo-terminal pair takes the place of the first serial device, so the
  // open needs no hardware.
  env.platform.com_devices[0] = near_;
  struct {
    const char *setting;
    int data_bits;
    int opens;
  } cases[] = {{"1,19200l,0,9,0,2", 9, 0}, {"1,19200l,0,8,0,2", 8, 1}};
  for (auto [setting, data_bits, opens] : cases) {
    write_file(file, std::string("[COMM_SECTION]\nCOMM_SETTING=") + setting + "\n");
    AlertSettings settings;
    // The channel passes in its own line for the loader to fill, so the file's values reach it
    // without a copy in the test.
    common::InitCommChannel(nullptr, [&](CommLineSettings &line) { LoadAlertSettings(file, false, settings, line); }, env);
    // Checked before the port is opened: the loader has kept even the 9 data bits that the open
    // then refuses.
    EXPECT_EQ(common::TheCommChannel().line.data_bits, data_bits);
    EXPECT_EQ(common::OpenCommPort(), opens) << setting;
    // Closing reports 1 after a refused open as well, and it ends this round before the next one
    // sets the channel up again.
    EXPECT_EQ(common::CloseCommChannel(), 1);
  }
}
