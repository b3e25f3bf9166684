// The launcher's parsers and tables, without a running launcher.
#include "launcher/help_topics.h"
#include "launcher/lock.h"
#include "launcher/process.h"
#include "launcher/profile.h"
#include "launcher/user_dir.h"

#include "harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace launcher;

// The process name in a stat line may itself hold blanks and parentheses, so the fields count from
// the last ')'. In the second row the first ')' would give state Z and group 2, while the last
// gives R and 77. A line that ends before the group, or whose group is not a number, is refused.
TEST(LauncherProcStat, FieldsAreReadAfterTheLastParenthesis) {
  struct Case {
    const char *line;
    bool ok;
    char state;
    pid_t pgrp;
  } cases[] = {
      {"42 (sleep) S 1 42 42 0 -1", true, 'S', 42},
      {"43 (a) Z 1 2 (b) R 1 77 77 0", true, 'R', 77}, // a name holding ") Z "
      {"44 (zombie) Z 1 9 9", true, 'Z', 9},
      {"45 (cut) S 1", false, '?', 0},
      {"46 no parenthesis S 1 2", false, '?', 0},
      {"47 (x) S 1 notanumber", false, '?', 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    ProcStat st;
    EXPECT_EQ(parse_proc_stat(c.line, st), c.ok);
    if (c.ok) {
      EXPECT_EQ(st.state, c.state);
      EXPECT_EQ(st.pgrp, c.pgrp);
    }
  }
  // To kill(2), 0 and -1 stand for sets of processes, not for one, so neither may pass for a live
  // process.
  EXPECT_EQ(isProcAlive(getpid()), 1);
  EXPECT_EQ(isProcAlive(0), 0);
  EXPECT_EQ(isProcAlive(-1), 0);
}

// Blanks and a newline around the number are accepted, letters after it are not, and 0 is the
// answer for "no process". Cut to 32 bits, 99999999999 would become 1215752191, a believable pid,
// so a number too large must give 0; 2147483647 still fits.
TEST(LauncherLock, OnlyAPositiveDecimalNumberNamesAProcess) {
  struct Case {
    const char *text;
    pid_t pid;
  } cases[] = {{"1234", 1234}, {"1234\n", 1234}, {" 77 ", 77}, {"", 0}, {"abc", 0}, {"0", 0},
               {"-5", 0},      {"12abc", 0},     {"99999999999", 0}, {"2147483647", 2147483647}};
  for (const Case &c : cases) EXPECT_EQ(parse_lock_pid(c.text), c.pid) << '"' << c.text << '"';
}

TEST(LauncherLock, QuestionNamesTheClientAndThePid) {
  std::string q = question_command("xmessage", "Kiv Client", 4321);
  EXPECT_EQ(q.rfind("xmessage  -xrm ", 0), 0u);
  EXPECT_NE(q.find("-title \"Kiv Client\""), std::string::npos);
  EXPECT_NE(q.find("Some of Kiv Client processes, PID: 4321, ... ,"), std::string::npos);
}

// Id 0 finds the contents page. The closing row's id, kHelpTableEnd, gives null like an unknown
// id, so the end marker is not handed out as a topic.
TEST(LauncherHelp, TablesHoldTheContentsAndTheNamedRows) {
  struct Case {
    std::span<const HelpTopic> table;
    uint32_t id;
    const char *page;
  } cases[] = {
      {rukcl_help_topics(), 0, "rukcl.htm"},
      {kiv2cl_help_topics(), 0, "kiv2cl.htm"},
      {rukcl_help_topics(), 0x20283, "hidd_global_view.htm"},
      {kiv2cl_help_topics(), 0x20284, "hidd_controller_view.htm"},
      {rukcl_help_topics(), 0x20301, "hid_dialog_serverlist_1.htm"},
      {kiv2cl_help_topics(), 0x21800, "hid_cntlr_optn_sheet_apply.htm"},
      {rukcl_help_topics(), 0x12345, nullptr},
      {kiv2cl_help_topics(), kHelpTableEnd, nullptr},
  };
  for (const Case &c : cases) {
    const char *page = find_help_page(c.table, c.id);
    if (c.page) EXPECT_STREQ(page, c.page) << c.id;
    else EXPECT_EQ(page, nullptr) << c.id;
  }
  // Comparing the data() pointers shows that the profile refers to the table itself, not to an
  // equal copy.
  EXPECT_EQ(ruk_profile().KivHelpIndex.data(), rukcl_help_topics().data());
  EXPECT_EQ(kiv_profile().KivHelpIndex.data(), kiv2cl_help_topics().data());
  for (auto table : {rukcl_help_topics(), kiv2cl_help_topics()}) EXPECT_EQ(table.back().id, kHelpTableEnd);
}

TEST(LauncherHelp, AControlsTopicIsItsWindowsPageAtItsSection) {
  const char *apply = find_help_page(rukcl_help_topics(), 0x20D13); // the battery dialog's Apply
  ASSERT_NE(apply, nullptr);
  EXPECT_EQ(help_page_file(apply), "hidd_battery_backup_unit.htm");
  EXPECT_EQ(help_page_anchor(apply), "hidc_bbu_apply");
  EXPECT_EQ(help_page_target("/opt/ruk/html", apply), "file:///opt/ruk/html/hidd_battery_backup_unit.htm#hidc_bbu_apply");
  // A window's own topic stays a path; a path's blanks and '#' are escaped
  // in a URL (RFC 3986).
  EXPECT_EQ(help_page_target("/opt/ruk/html", "rukcl.htm"), "/opt/ruk/html/rukcl.htm");
  // The '#' in the folder's name becomes %23, but the one before the section must stay, or the
  // browser would look for a file with that name.
  EXPECT_EQ(help_page_target("/home/a b/#1", "p.htm#s"), "file:///home/a%20b/%231/p.htm#s");
  EXPECT_EQ(help_page_anchor("p.htm"), "");
}

TEST(LauncherUserDir, CopiesInstallFilesWhole) {
  launcher_test::World world(launcher_test::kBuilds[0]);
  std::string data(10000, '\0');
  // As 7 is odd, i * 7 runs through all 256 byte values, with a zero at multiples of 256. A copy
  // that stopped at a zero byte would come out short.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
  launcher_test::write_file(world.install + "/windows/big.bin", data);
  std::filesystem::create_directories(world.user_dir);
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  // The copy lands in the current directory under the bare file name, so the test has to stand in
  // the user's folder first.
  ASSERT_EQ(chdir(world.user_dir.c_str()), 0);
  EXPECT_EQ(copy_install_file("rukstart", world.install + "/windows", "big.bin"), 0);
  EXPECT_EQ(launcher_test::read_file("big.bin"), data);
  EXPECT_EQ(copy_install_file("rukstart", world.install + "/windows", "missing.bin"), -1);
  EXPECT_FALSE(launcher_test::path_exists("missing.bin"));
  ASSERT_EQ(chdir(old_cwd), 0);
}

// The per-user directory swapped for a link to another private folder
// between its check and the change into it: the folder entered is not the
// one checked, and the start fails.
TEST(LauncherUserDir, AFolderSwappedAfterItsCheckIsRefused) {
  launcher_test::World world(launcher_test::kBuilds[0]);
  const std::string elsewhere = world.root + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(world.home.c_str()), 0);
  const char *name = world.build.prefix;

  EXPECT_EQ(enter_private_dir("rukstart", world.home.c_str(), name), 0) << "the folder as checked";
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(std::filesystem::path(here), std::filesystem::canonical(world.user_dir));

  ASSERT_EQ(chdir(world.home.c_str()), 0);
  // Runs inside enter_private_dir, after the check. The names are relative, which is why the
  // current directory is the home folder again. Renaming keeps the checked folder in existence, so
  // its inode cannot pass to another one.
  auto swap = [&] {
    ASSERT_EQ(rename(name, ".checked"), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), name), 0);
  };
  EXPECT_EQ(enter_private_dir("rukstart", world.home.c_str(), name, swap), -1);
  ASSERT_EQ(chdir(old_cwd), 0);
}
