// The kivserv program behind a socket pair, with the real kivdrvd behind
// it and fixture accounts through nss_wrapper: sign-on against the password
// database, the session's rights and framing as a client sees them, exit
// statuses, the command line and the debug log.
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/status.h"
#include "tests/server/accounts.h"
#include "tests/server/server_process.h"
#include "tests/support/driver_daemon.h"
#include "tests/support/syslog_sink.h"
#include "tests/support/temp_dir.h"

namespace kivserv::test {
namespace {

using namespace proto;
namespace st = proto::status;
using std::chrono::steady_clock;

class KivservProgram : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(daemon.start()) << daemon.describe();
    config_path = dir.file("kivserv.conf");
    ASSERT_TRUE(kivtest::write_file(config_path, "admin_accounts = kivroot tessarray qrcroot\n"));
  }

  kivtest::Env env() const {
    kivtest::Env e = accounts.env();
    e.emplace_back("KIVSERV_CONFIG", config_path);
    return e;
  }
  std::vector<std::string> args(std::vector<std::string> more = {}) const {
    std::vector<std::string> a = {"-i", std::to_string(daemon.port())};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
  std::unique_ptr<ServerProcess> start(std::vector<std::string> more = {}) {
    return std::make_unique<ServerProcess>(args(more), env(), dir.file("stderr.txt"));
  }

  // With settings that kivserv refuses: user signs on without the
  // administrator right, and standard error holds told.
  void expect_settings_refused(const std::string &user, const std::string &pw, const std::string &told) {
    auto server = start();
    Bytes r = server->exchange(make_login(user, pw));
    EXPECT_EQ(status_of(r), 0);
    EXPECT_EQ(r[kKhTgt], 2);
    server->close_client();
    EXPECT_EQ(server->wait_exit(), 0);
    EXPECT_NE(kivtest::read_file(dir.file("stderr.txt")).find(told), std::string::npos);
  }

  kivtest::DriverDaemon daemon;
  kivtest::TempDir dir{"kivserv-test-"};
  Accounts accounts{dir.path()};
  std::string config_path;
};

TEST_F(KivservProgram, AcceptedSignOns) {
  const std::string pw = Accounts::random_password();
  accounts.add_with_password("kivroot", pw, "$y$");
  accounts.add_with_password("KIVROOT", pw, "$6$");
  accounts.add_with_password("KivRoot", pw, "$y$");
  accounts.add_with_password("operator", pw, "$6$");
  const std::string name31(31, 'n');
  accounts.add_with_password(name31, pw, "$y$");

  // A client that fills all 32 bytes of the name field.
  Bytes full_name = make_login(name31, pw);
  full_name[16 + 31] = 'X' ^ 0; // byte 31 of the user-name mask is zero

  struct Case {
    std::string sent_name;
    uint8_t right_byte;
    Bytes request;
  };
  const Case cases[] = {
      {"kivroot", 3, {}},           // administrator by the list ($y$)
      {"KIVROOT", 3, {}},           // the listed name in upper case ($6$)
      {"KivRoot", 2, {}},           // other mixtures of case are not
      {"operator", 2, {}},          // an ordinary account
      {name31 + "X", 2, full_name}, // 32 characters: cut to 31
  };
  auto server = start();
  for (const Case &c : cases) {
    Bytes r = server->exchange(c.request.empty() ? make_login(c.sent_name, pw) : c.request);
    ASSERT_EQ(r.size(), 16u) << c.sent_name;
    EXPECT_EQ(status_of(r), 0) << c.sent_name;
    EXPECT_EQ(r[kKhCmd], 151) << c.sent_name;
    EXPECT_EQ(r[kKhError], 0) << c.sent_name;
    EXPECT_EQ(r[kKhCtl], 21) << c.sent_name;
    EXPECT_EQ(r[kKhTgt], c.right_byte) << c.sent_name;
  }
  server->close_client();
  EXPECT_EQ(server->wait_exit(), 0);
}

TEST_F(KivservProgram, RefusedSignOnsAreAnsweredAfterAPause) {
  const std::string pw = Accounts::random_password();
  accounts.add_with_password("operator", pw, "$6$");
  accounts.add("emptyhash", "");
  accounts.add("locked", "!" + Accounts::hash(pw, "$y$"));
  accounts.add("starred", "*");

  struct Case {
    const char *user;
    std::string password;
    uint16_t status;
  };
  const Case cases[] = {
      {"operator", pw + "x", st::kInvalidPassword},
      {"nosuchaccount", pw, st::kInvalidPassword}, // never tells which accounts exist
      {"emptyhash", "", st::kInvalidPassword},
      {"locked", pw, st::kInvalidPassword},
      {"starred", "*", st::kInvalidPassword},
  };
  auto server = start();
  for (const Case &c : cases) {
    const auto before = steady_clock::now();
    Bytes r = server->exchange(make_login(c.user, c.password));
    ASSERT_EQ(r.size(), 16u) << c.user;
    EXPECT_EQ(status_of(r), c.status) << c.user;
    EXPECT_EQ(r[kKhTgt], 2) << c.user;
    EXPECT_EQ(r[kKhCtl], 21) << c.user;
    EXPECT_GE(steady_clock::now() - before, std::chrono::milliseconds(900)) << c.user;
  }
  // Still unsigned: a command that needs sign-on is refused.
  EXPECT_EQ(status_of(server->exchange(make_request(KIVS_GET_PHYS_DEVICE_INFO))), st::kLoginRequired);
}

// The reply tells no account name apart; the system log does.
TEST_F(KivservProgram, OnlyTheSystemLogTellsAnUnknownAccountFromAWrongPassword) {
  kivtest::SyslogSink syslog;
  if (!syslog.available()) GTEST_SKIP() << syslog.why();
  const std::string pw = Accounts::random_password();
  accounts.add_with_password("operator", pw, "$y$");
  ServerProcess server(args(), env(), dir.file("stderr.txt"), syslog);
  for (const char *user : {"operator", "nosuchaccount"}) {
    const auto before = steady_clock::now();
    Bytes r = server.exchange(make_login(user, pw + "x"));
    ASSERT_EQ(r.size(), 16u) << user << kivtest::read_file(dir.file("stderr.txt"));
    EXPECT_EQ(status_of(r), st::kInvalidPassword) << user;
    EXPECT_GE(steady_clock::now() - before, std::chrono::milliseconds(900)) << user;
  }
  EXPECT_TRUE(syslog.wait_for("failed sign-on for \"operator\" from local socket: wrong password", std::chrono::seconds(10)))
      << syslog.text();
  EXPECT_TRUE(syslog.wait_for("failed sign-on for \"nosuchaccount\" from local socket: no such account", std::chrono::seconds(10)))
      << syslog.text();
  EXPECT_EQ(syslog.text().find(pw), std::string::npos);
}

TEST_F(KivservProgram, SessionRightsBeforeAndAfterSignOn) {
  const std::string pw = Accounts::random_password();
  accounts.add_with_password("kivroot", pw);
  accounts.add_with_password("operator", pw);
  auto server = start();

  EXPECT_EQ(status_of(server->exchange(make_request(KIVS_GET_PHYS_DEVICE_INFO))), st::kLoginRequired);
  for (uint8_t code : {KIVS_GET_CONTROLLER_LIST, KIVS_GET_CONTROLLER_INFO, KIVS_GET_CONTROLLER_INFO_NEW,
                       KIVS_GET_SERVER_INFO}) {
    Bytes r = server->exchange(make_request(code));
    ASSERT_GE(r.size(), 16u) << int(code);
    EXPECT_EQ(r[kKhCmd], code | 0x80);
    EXPECT_NE(status_of(r), st::kLoginRequired) << int(code) << " is served before sign-on";
  }
  for (uint8_t code : {0, 50, 255}) EXPECT_EQ(status_of(server->exchange(make_request(code))), st::kLoginRequired);

  ASSERT_EQ(status_of(server->exchange(make_login("kivroot", pw))), 0);
  for (uint8_t code : {0, 50, 255}) EXPECT_EQ(status_of(server->exchange(make_request(code))), st::kCommandNotImpl);
  EXPECT_NE(status_of(server->exchange(make_request(KIVS_MAKE_PHYS_DEV_OFFLINE))), st::kNotSuperUser);

  // A second sign-on as an ordinary account drops the right; a failed one
  // keeps the session, still without it.
  ASSERT_EQ(status_of(server->exchange(make_login("operator", pw))), 0);
  EXPECT_EQ(status_of(server->exchange(make_request(KIVS_MAKE_PHYS_DEV_OFFLINE))), st::kNotSuperUser);
  ASSERT_EQ(status_of(server->exchange(make_login("kivroot", "wrong"))), st::kInvalidPassword);
  EXPECT_EQ(status_of(server->exchange(make_request(50))), st::kCommandNotImpl);
  EXPECT_EQ(status_of(server->exchange(make_request(KIVS_SET_REBUILD_RATE, 32))), st::kNotSuperUser);

  server->close_client();
  EXPECT_EQ(server->wait_exit(), 0);
}

TEST_F(KivservProgram, Framing) {
  const std::string pw = Accounts::random_password();
  accounts.add_with_password("operator", pw);
  auto server = start();
  ASSERT_EQ(status_of(server->exchange(make_login("operator", pw))), 0);

  // 32768 bytes are one request (code 50 answers 0xF220 once it is whole).
  EXPECT_EQ(status_of(server->exchange(make_request(50, 32768, 0x5A))), st::kCommandNotImpl);
  // 32769: refused, the remainder dropped, the next request answered.
  EXPECT_EQ(status_of(server->exchange(make_request(50, 32769, 0x5A))), st::kRequestTooLong);
  EXPECT_EQ(status_of(server->exchange(make_request(50))), st::kCommandNotImpl);
  // kh_Length 8: refused once 16 bytes are in.
  Bytes short_len = make_request(50);
  put_u32le(short_len.data(), 8);
  EXPECT_EQ(status_of(server->exchange(short_len)), st::kRequestLengthWrong);
  // Two requests in one write.
  Bytes two = make_request(50);
  Bytes second = make_request(49);
  two.insert(two.end(), second.begin(), second.end());
  EXPECT_EQ(status_of(server->exchange(two)), st::kRequestLengthWrong);
  // Byte by byte.
  server->send_bytewise(make_request(50, 24));
  Bytes r = server->reply();
  EXPECT_EQ(r.size(), 16u);
  EXPECT_EQ(status_of(r), st::kCommandNotImpl);
  EXPECT_EQ(r[kKhCmd], 50 | 0x80);
}

TEST_F(KivservProgram, EighthFailedSignOnClosesTheConnection) {
  accounts.add_with_password("operator", Accounts::random_password());
  auto server = start();
  for (int i = 1; i <= 7; ++i) ASSERT_EQ(status_of(server->exchange(make_login("operator", "wrong"))), st::kInvalidPassword);
  EXPECT_NE(status_of(server->exchange(make_request(KIVS_GET_SERVER_INFO))), st::kLoginRequired);
  EXPECT_EQ(status_of(server->exchange(make_login("operator", "wrong"))), st::kInvalidPassword);
  EXPECT_TRUE(server->closed());
  EXPECT_EQ(server->wait_exit(), 0);
}

TEST_F(KivservProgram, MalformedSignOnAndExitStatus) {
  {
    auto server = start();
    Bytes login = make_login("operator", "x");
    login.push_back(0);
    put_u32le(login.data(), 81);
    EXPECT_EQ(status_of(server->exchange(login)), st::kLoginLengthWrong);
    EXPECT_TRUE(server->closed());
    EXPECT_EQ(server->wait_exit(), 0);
  }
  {
    auto server = start(); // end of file before sign-on
    server->close_client();
    EXPECT_EQ(server->wait_exit(), 0);
  }
  {
    // A read error before sign-on: descriptor 0 is a directory.
    int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ServerProcess server(folder, args(), env(), "");
    ::close(folder);
    EXPECT_EQ(server.wait_exit(), 2);
  }
}

TEST_F(KivservProgram, AdministratorListFromTheSettingsFile) {
  const std::string pw = Accounts::random_password();
  accounts.add_with_password("kivroot", pw);
  accounts.add_with_password("storeops", pw);

  ASSERT_TRUE(kivtest::write_file(config_path, "# site administrators\nadmin_accounts = storeops\n"));
  {
    auto server = start();
    EXPECT_EQ(server->exchange(make_login("storeops", pw))[kKhTgt], 3);
    EXPECT_EQ(server->exchange(make_login("kivroot", pw))[kKhTgt], 2);
  }
  // A malformed file: a line on standard error, and no administrator at all.
  ASSERT_TRUE(kivtest::write_file(config_path, "admins: kivroot\n"));
  expect_settings_refused("kivroot", pw, config_path);
}

// '#' starts a comment anywhere: the words after it grant no one the right.
// A settings path that is a FIFO is refused at once rather than waited on.
TEST_F(KivservProgram, SettingsCommentsAndFifoGrantNothing) {
  const std::string pw = Accounts::random_password();
  accounts.add_with_password("kivroot", pw);
  accounts.add_with_password("operator", pw);

  ASSERT_TRUE(kivtest::write_file(config_path, "admin_accounts = operator # kivroot was here before\n"));
  {
    auto server = start();
    EXPECT_EQ(server->exchange(make_login("operator", pw))[kKhTgt], 3);
    EXPECT_EQ(server->exchange(make_login("kivroot", pw))[kKhTgt], 2);
  }
  ASSERT_EQ(::unlink(config_path.c_str()), 0);
  ASSERT_EQ(::mkfifo(config_path.c_str(), 0600), 0);
  expect_settings_refused("kivroot", pw, config_path + ": is not a regular file");
}

TEST_F(KivservProgram, DebugLogNeverHoldsThePassword) {
  const std::string pw = Accounts::random_password();
  accounts.add_with_password("operator", pw);
  auto server = start({"-l", dir.file("kivserv.dbg")});
  EXPECT_EQ(status_of(server->exchange(make_login("operator", pw + "zz"))), st::kInvalidPassword);
  EXPECT_EQ(status_of(server->exchange(make_login("operator", pw))), 0);
  const pid_t pid = server->pid();
  server->close_client();
  EXPECT_EQ(server->wait_exit(), 0);

  const std::string log = kivtest::read_file(dir.file("kivserv-" + std::to_string(pid) + ".log"));
  EXPECT_NE(log.find("kiv_passwordcheck OK"), std::string::npos) << log;
  EXPECT_NE(log.find("operator"), std::string::npos) << "the failure names the account";
  EXPECT_EQ(log.find(pw), std::string::npos) << "the password never reaches the log";
}

} // namespace
} // namespace kivserv::test
