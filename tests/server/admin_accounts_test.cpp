// The administrator accounts setting and the name match.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "server/admin_accounts.h"
#include "server/login.h"
#include "tests/support/temp_dir.h"

namespace kivserv {
namespace {

using Names = std::vector<std::string>;

TEST(AdminAccounts, FileContents) {
  kivtest::TempDir dir("kivserv-conf-");
  struct Case {
    const char *what;
    std::string text;
    Names accounts;
    bool problem;
  };
  // A setting with a problem yields no accounts at all, not the part that could be read: "operator
  // k!vroot" does not even grant operator. An empty list, on the other hand, is a valid choice and
  // no problem. Everything from # on is dropped before the line is split, so "admin_accounts # =
  // kivroot" has lost its equals sign and counts as broken.
  const Case cases[] = {
      {"one line, order kept", "admin_accounts = qrcroot kivroot\n", {"qrcroot", "kivroot"}, false},
      {"comments, blanks, tabs, CRLF", "# admins\n\n  admin_accounts\t=\tops  storage \r\n", {"ops", "storage"}, false},
      {"empty list", "admin_accounts =\n", {}, false},
      {"no newline at the end", "admin_accounts=ops", {"ops"}, false},
      {"trailing comment grants nothing", "admin_accounts = operator # kivroot was here before\n", {"operator"}, false},
      {"comment right after a name", "admin_accounts = ops#kivroot\n", {"ops"}, false},
      {"comment after the key", "admin_accounts # = kivroot\n", {}, true},
      {"machine and dotted names", "admin_accounts = host$ j.doe a_b-c\n", {"host$", "j.doe", "a_b-c"}, false},
      {"not an account name", "admin_accounts = operator k!vroot\n", {}, true},
      {"name starting with a dash", "admin_accounts = -root\n", {}, true},
      {"name of 32 characters", "admin_accounts = " + std::string(32, 'a') + "\n", {}, true},
      {"other key", "admins = kivroot\n", {}, true},
      {"no equals sign", "admin_accounts kivroot\n", {}, true},
      {"setting twice", "admin_accounts = a\nadmin_accounts = b\n", {}, true},
      {"no setting", "# nothing here\n", {}, true},
      {"empty file", "", {}, true},
  };
  for (const Case &c : cases) {
    // Each case overwrites the same file, so cases don't see each other's text.
    std::string path = dir.file("kivserv.conf");
    ASSERT_TRUE(kivtest::write_file(path, c.text));
    AdminAccountsSetting s = load_admin_accounts(path);
    // The order is compared as well, since the lists are vectors.
    EXPECT_EQ(s.accounts, c.accounts) << c.what;
    EXPECT_EQ(!s.problem.empty(), c.problem) << c.what << ": " << s.problem;
    if (c.problem) {
      EXPECT_NE(s.problem.find(path), std::string::npos) << "the problem names the file";
    }
  }
}

TEST(AdminAccounts, MissingFileGivesDefaultsOthersThanRegularGiveNone) {
  kivtest::TempDir dir("kivserv-conf-");
  AdminAccountsSetting missing = load_admin_accounts(dir.file("absent.conf"));
  // Only a file that does not exist brings the built-in names. A path that exists but cannot be
  // used, like the directory below, gives an empty list and a problem, so a damaged setup does not
  // fall back to the defaults.
  EXPECT_EQ(missing.accounts, (Names{"kivroot", "tessarray", "qrcroot"}));
  EXPECT_TRUE(missing.problem.empty());

  AdminAccountsSetting directory = load_admin_accounts(dir.path());
  EXPECT_TRUE(directory.accounts.empty());
  EXPECT_FALSE(directory.problem.empty());

  // A FIFO is refused without being opened: opening it would wait for a writer.
  ASSERT_EQ(::mkfifo(dir.file("fifo.conf").c_str(), 0600), 0);
  AdminAccountsSetting fifo = load_admin_accounts(dir.file("fifo.conf"));
  EXPECT_TRUE(fifo.accounts.empty());
  EXPECT_NE(fifo.problem.find("not a regular file"), std::string::npos) << fifo.problem;

  // 70000 comment characters without a newline or a setting; the load has to report a problem.
  std::string big(70000, '#');
  ASSERT_TRUE(kivtest::write_file(dir.file("big.conf"), big));
  EXPECT_FALSE(load_admin_accounts(dir.file("big.conf")).problem.empty());
}

TEST(AdminAccounts, PathFromEnvironment) {
  ::setenv("KIVSERV_CONFIG", "/tmp/elsewhere.conf", 1);
  EXPECT_EQ(admin_config_path(), "/tmp/elsewhere.conf");
  ::setenv("KIVSERV_CONFIG", "", 1);
  // A variable that is set but empty counts as not set.
  EXPECT_EQ(admin_config_path(), "/etc/kivserv.conf");
  ::unsetenv("KIVSERV_CONFIG");
  // Both this check and the unsetenv before it matter to the process: the variable would otherwise
  // stay set for tests that run later.
  EXPECT_EQ(admin_config_path(), "/etc/kivserv.conf");
}

TEST(AdminAccounts, NameMatchesExactlyOrInUpperCase) {
  const Names list = {"kivroot", "tessarray", "qrcroot"};
  EXPECT_TRUE(is_admin_account(list, "kivroot"));
  EXPECT_TRUE(is_admin_account(list, "KIVROOT"));
  EXPECT_TRUE(is_admin_account(list, "QRCROOT"));
  // A name may match as listed or entirely in upper case, but not in mixed case. The whole name
  // must match, so "kivroot2" does not profit from starting with a listed one.
  EXPECT_FALSE(is_admin_account(list, "KivRoot"));
  EXPECT_FALSE(is_admin_account(list, "kivroot2"));
  EXPECT_FALSE(is_admin_account(list, ""));
  // An empty list makes nobody an administrator; the default names are not brought in at this
  // point.
  EXPECT_FALSE(is_admin_account({}, "kivroot"));
}

} // namespace
} // namespace kivserv
