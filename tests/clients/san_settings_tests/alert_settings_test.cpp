// "COMM_SECTION": the reading rules, the record lists and round trips.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "clients/common/files/caret_list.h"
#include "clients/platform/profile.h"
#include "clients/san/events/alert_settings.h"
#include "tests/clients/support/client_test_support.h"

using namespace san;
using kivtest::TempDir;
using kivtest::write_file;

namespace {

// Checks how the "COMM_SECTION" keys of an ini file become an AlertSettings and a
// CommLineSettings, and how they are written back. Most tests write a small file into a temporary
// directory, load it and compare fields; LoadFrom does this for default-constructed objects and
// hands both back in a Loaded. The store tests go from filled objects to the file and then either
// load it again or read single keys to see the raw text. The caret helpers, which cut '^'-ended
// fields off a string, are tested directly.
struct Loaded {
  AlertSettings settings;
  CommLineSettings line;
};

// Prepends the section header, so comm holds bare KEY=value lines. Both objects start
// default-constructed and each call writes the same file name, so a test can load several texts in
// turn from one TempDir.
Loaded LoadFrom(const TempDir &dir, const std::string &comm) {
  const std::string file = dir.file("rukcl.ini");
  write_file(file, "[COMM_SECTION]\n" + comm);
  Loaded l;
  LoadAlertSettings(file, l.settings, l.line);
  return l;
}

} // namespace

// A value holds port, baud with a trailing l, parity, data bits, stop bits and flow. It is taken
// whole or not at all: "1,2400l,9,8,0,2" fails on its parity, and its port 1 is dropped too.
TEST(AlertSettings, CommSetting) {
  TempDir dir;
  struct Case {
    const char *value;
    CommLineSettings want;
  } cases[] = {
      {"2,9600l,0,8,0,2", {2, 9600, 0, 8, 0, 2}},
      {"2,9600,0,8,0,2", {0, 19200, 0, 8, 0, 2}},   // without the l: only the baud rate, 19200
      {"abc", {0, 19200, 0, 8, 0, 2}},
      {"1,2400l,9,8,0,2", {0, 19200, 0, 8, 0, 2}},   // a parity that does not exist
      {"0", {0, 19200, 0, 8, 0, 2}},                 // changes nothing
  };
  for (const auto &c : cases) {
    TempDir d;
    const std::string file = d.file("rukcl.ini");
    write_file(file, std::string("[COMM_SECTION]\nCOMM_SETTING=") + c.value + "\n");
    AlertSettings s;
    // The baud starts at 4800, which no row of the table uses, so the fallback to 19200 can be
    // told from a baud that was left alone.
    CommLineSettings line{0, 4800, 0, 8, 0, 2};
    if (std::string(c.value) != "0") line.baud = 4800;
    LoadAlertSettings(file, s, line);
    CommLineSettings want = c.want;
    // For "0" the loader leaves the line untouched, so the preset 4800 is expected in place of the
    // table's 19200.
    if (std::string(c.value) == "0") want.baud = 4800;
    EXPECT_EQ(line.port, want.port) << c.value;
    EXPECT_EQ(line.baud, want.baud) << c.value;
    EXPECT_EQ(line.parity, want.parity) << c.value;
    EXPECT_EQ(line.data_bits, want.data_bits) << c.value;
    EXPECT_EQ(line.stop_bits, want.stop_bits) << c.value;
    EXPECT_EQ(line.flow, want.flow) << c.value;
  }
}

TEST(AlertSettings, ScalarRules) {
  TempDir dir;
  Loaded none = LoadFrom(dir, "");
  EXPECT_EQ(none.settings.modem_init, "AT&F&C1&D2L1");
  EXPECT_EQ(none.settings.dial_prefix, "ATDT");
  EXPECT_EQ(none.settings.dial_suffix, "#");
  EXPECT_EQ(none.settings.dial_delay, ",,,,");
  EXPECT_EQ(none.settings.auto_config_on, 1);
  EXPECT_EQ(none.settings.broadcast_time, 1);
  EXPECT_EQ(none.settings.page_limit, 1);

  Loaded l = LoadFrom(dir, "FAXINSTALLDIR=X\nFAXMODEMINIT=X\nFAXUSERSCRIPT=0abc\nBROADCASTTIME=05\nPAGELIMIT=3\n"
                           "FAXSOFTWARE=abc\nENABLELAUNCHAPP2=1\nSEVERITYCHECK2=3\nAPPLICATION2=run me\n"
                           "SOUNDWARNING=x\nTEXTPAGER=4\n");
  EXPECT_EQ(l.settings.fax_directory, "");   // one character: ignored
  EXPECT_EQ(l.settings.fax_modem_init, "X"); // only "0" is ignored
  // A leading '0' drops this value even when more text follows, whereas the modem string above is
  // dropped only when it is exactly "0".
  EXPECT_EQ(l.settings.fax_user_script, "");
  EXPECT_EQ(l.settings.broadcast_time, 1);   // begins with '0'
  EXPECT_EQ(l.settings.page_limit, 3);
  // Text that is no number reads as 0 here, as "x" does for SOUNDWARNING below.
  EXPECT_EQ(l.settings.fax_software, 0);
  // The keys count from 1 and the array from 0, so the three keys ending in 2 fill launch[1].
  EXPECT_EQ(l.settings.launch[1], (LaunchAlert{1, 3, "run me"}));
  EXPECT_EQ(l.settings.sound_warning, 0);
  EXPECT_EQ(l.settings.text_pager, 4);
}

// Records have no mark of their own: the reader counts '^'-ended fields, three for a launch
// program or an e-mail. "second^0^" has only two, so that record is dropped and the complete one
// before it stays.
TEST(AlertSettings, ListsDropOnlyAnIncompleteLastRecord) {
  TempDir dir;
  Loaded l = LoadFrom(dir, "LAUNCHAPP=notify.sh^1^1^second^0^\nEMAIL=ops^Disk alarm^1^desk^^0^\nFAX=0\n"
                           "PAGER=ATDT^555^#^,,^AT^ATH^pre^suf^1^1^1^\n");
  ASSERT_EQ(l.settings.launch_apps.size(), 1u);
  EXPECT_EQ(l.settings.launch_apps[0], (CLaunchAppEntry{"notify.sh", 1, 1}));
  // The two carets after "desk" enclose an empty subject, which still counts as a field; skipping
  // it would move the 0 into the subject's place.
  EXPECT_EQ(l.settings.emails, (std::vector<CEmailRecipient>{{"ops", "Disk alarm", 1}, {"desk", "", 0}}));
  EXPECT_TRUE(l.settings.faxes.empty());
  ASSERT_EQ(l.settings.pagers.size(), 1u);
  // The delay is the ninth of a pager's eleven fields and is kept as text, while the enabled mark
  // is a number.
  EXPECT_EQ(l.settings.pagers[0].message_delay, "1");
  EXPECT_EQ(l.settings.pagers[0].enabled, 1);
  // "PAGER" is also read as the pager text.
  EXPECT_EQ(l.settings.pager_text, "ATDT^555^#^,,^AT^ATH^pre^suf^1^1^1^");
}

// Each call removes what it read from the front of list. The first takes 42 from "  42abc",
// skipping the blanks and the letters, and leaves "x^^tail"; "x" then reads as 0 and still counts
// as a success.
TEST(AlertSettings, CaretFields) {
  std::string list = "  42abc^x^^tail";
  int n = -1;
  std::string field;
  EXPECT_TRUE(common::ExtractCaretInt(list, n));
  EXPECT_EQ(n, 42);
  EXPECT_TRUE(common::ExtractCaretInt(list, n));
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(common::ExtractCaretField(list, field));
  EXPECT_EQ(field, "");
  // "tail" has no closing '^', so the call fails and leaves the list as it was.
  EXPECT_FALSE(common::ExtractCaretField(list, field));
  EXPECT_EQ(list, "tail");
  EXPECT_EQ(common::TextBeforeTab("host\t10.0.0.1\tx"), "host");
  EXPECT_EQ(common::TextAfterTab("host\t10.0.0.1\tx"), "10.0.0.1\tx");
  // Without a tab the whole text comes back, not an empty one.
  EXPECT_EQ(common::TextAfterTab("host"), "host");
  std::string t = "a: b :c";
  common::StripColonsAndBlanks(t);
  EXPECT_EQ(t, "abc");
  EXPECT_TRUE(common::InRange0To15(15));
  EXPECT_FALSE(common::InRange0To15(-1));
}

TEST(AlertSettings, RoundTripKeepsOrderPastTheOldLimitAndACaretShiftsNothing) {
  TempDir dir;
  const std::string file = dir.file("rukcl.ini");
  AlertSettings s;
  s.modem_init = "ATZ";
  s.pager_init = "AT&F";
  s.fax_number = "555-0100";
  s.dial_prefix = "ATDP";
  s.dial_suffix = "*";
  s.dial_delay = ",,";
  s.email_recipient = "ops@example.com";
  s.fax_prefix = "9";
  s.fax_directory = "/opt/fax";
  s.fax_user_script = "/usr/bin/fax send";
  s.fax_modem_init = "AT+FCLASS=2";
  s.event_log_file_name = "/tmp/alerts.log";
  s.launch = {LaunchAlert{1, 3, "a.sh"}, LaunchAlert{0, 0, ""}, LaunchAlert{1, 16, "c.sh --x"}, LaunchAlert{0, 31, "d"}};
  s.broadcast_time = 5;
  s.sound_warning = 7;
  s.text_pager = 1;
  s.fax_on = 1;
  s.email_on = 3;
  s.pager_on = 2;
  s.auto_config_on = 0;
  s.launch_on = 31;
  s.fax_software = 2;
  s.page_limit = 4;
  // The 30 records come to about 1130 characters, with each subject and address numbered so that a
  // lost or swapped record shows.
  for (int i = 0; i < 30; ++i) // far beyond 1039 characters
    s.emails.push_back({"user" + std::to_string(i) + "@example.com", "Subject number " + std::to_string(i), i % 2});
  s.emails[3].subject = "a^b"; // the '^' is dropped on writing
  s.pagers = {{"ATDT", "5551234", "#", ",,,,", "ATZ", "ATH", "pre", "suf", "2", 1, 1},
              {"", "5559876", "", "", "", "", "", "", "", 0, 0}};
  s.faxes = {{"555-0101", "Header", 1, 2}, {"555-0102", "", 0, 0}};
  s.launch_apps = {{"x.sh", 0, 1}, {"y.sh --flag", 1, 0}};
  CommLineSettings line{2, 9600, 3, 7, 2, 5};

  write_file(file, "[COMM_SECTION]\nMODEM_INIT=old\n");
  chmod(file.c_str(), 0444); // read-only: the forced write clears the mark
  ASSERT_EQ(StoreAlertSettings(file, s, line), 0);
  bool ro = true;
  plat::GetFileReadOnly(file, &ro);
  EXPECT_FALSE(ro);
  EXPECT_GT(plat::GetProfileString(file, "COMM_SECTION", "EMAIL", "").size(), 1039u);
  // The l after the baud has to be written, because the reader rejects a setting without it and
  // falls back to 19200.
  EXPECT_EQ(plat::GetProfileString(file, "COMM_SECTION", "COMM_SETTING", ""), "2,9600l,3,7,2,5");

  AlertSettings back;
  CommLineSettings back_line;
  LoadAlertSettings(file, back, back_line);
  AlertSettings want = s;
  // A '^' left in the subject would end the field early, and every later field of the list would
  // move by one.
  want.emails[3].subject = "ab";
  // Both members are read from "PAGER", so after loading, the text member holds the start of the
  // encoded list, cut at 259 characters.
  want.pager_text = EncodePagers(s.pagers).substr(0, 259); // the list took the pager text's key
  EXPECT_EQ(back, want);
  EXPECT_EQ(back_line.port, 2);
  EXPECT_EQ(back_line.baud, 9600u);
  EXPECT_EQ(back_line.parity, 3);
  EXPECT_EQ(back_line.data_bits, 7);
  EXPECT_EQ(back_line.stop_bits, 2);
  EXPECT_EQ(back_line.flow, 5);

  s.auto_config_on = 1;
  ASSERT_EQ(SaveSmartConfigSetting(file, s), 0);
  EXPECT_EQ(plat::GetProfileString(file, "COMM_SECTION", "SMARTCONFIGENABLED", ""), "1");
  // An empty path means there is nowhere to store, which both functions report as success.
  EXPECT_EQ(SaveSmartConfigSetting("", s), 0);
  EXPECT_EQ(StoreAlertSettings("", s, line), 0);
}

// Keys are written one after another and the first error is returned at once. MODEM_INIT comes
// before the fax number and is stored; PAGER_PREFIX comes after it and keeps its old value.
TEST(AlertSettings, AFailedWriteStopsAtItsKey) {
  TempDir dir;
  const std::string file = dir.file("rukcl.ini");
  AlertSettings s;
  // A line break inside a value would split it over two lines of the file, so the write is refused
  // with EINVAL.
  s.fax_number = "bad\nvalue";
  write_file(file, "[COMM_SECTION]\nPAGER_PREFIX=keep\n");
  EXPECT_EQ(StoreAlertSettings(file, s, CommLineSettings{}), EINVAL);
  EXPECT_EQ(plat::GetProfileString(file, "COMM_SECTION", "MODEM_INIT", ""), s.modem_init); // written before it
  EXPECT_EQ(plat::GetProfileString(file, "COMM_SECTION", "PAGER_PREFIX", ""), "keep");
}
