// Sign-on over TCP, the way clients reach kivserv: through socat (one
// kivserv per connection) and through xinetd with a test copy of the
// shipped entry from etc/.
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "protocol/kivs_hdr.h"
#include "tests/server/accounts.h"
#include "tests/server/client_end.h"
#include "tests/support/driver_daemon.h"
#include "tests/support/ports.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace kivserv::test {
namespace {

using namespace proto;

// Gives each test its own daemon, directory and administrator account with a random password. The
// tests add the program that listens on TCP and then call sign_on_through(). dir is declared
// before accounts because accounts is built from its path.
class KivservOverTcp : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(daemon.start()) << daemon.describe();
    config_path = dir.file("kivserv.conf");
    ASSERT_TRUE(kivtest::write_file(config_path, "admin_accounts = kivroot\n"));
    password = Accounts::random_password();
    accounts.add_with_password("kivroot", password);
  }

  // Signs on through 127.0.0.1:port and checks the administrator right.
  void sign_on_through(uint16_t port, const std::string &log_hint) {
    const int fd = kivtest::connect_loopback(port, 10000);
    // A failed ASSERT leaves only this helper, so a test that calls it twice still makes its
    // second call.
    ASSERT_GE(fd, 0) << log_hint;
    ClientEnd client(fd);
    Bytes r = client.exchange(make_login("kivroot", password));
    ASSERT_EQ(r.size(), 16u) << log_hint;
    EXPECT_EQ(status_of(r), 0) << log_hint;
    EXPECT_EQ(r[kKhCmd], 151);
    EXPECT_EQ(r[kKhTgt], 3);
    // Sent on the same connection after the sign-on, so it also shows that the session goes on
    // past the first reply.
    EXPECT_EQ(status_of(client.exchange(make_request(50))), 0xF220);
  }

  kivtest::DriverDaemon daemon;
  kivtest::TempDir dir{"kivserv-tcp-"};
  Accounts accounts{dir.path()};
  std::string config_path, password;
};

TEST_F(KivservOverTcp, SignOnThroughSocat) {
  // socat hands each connection to the program it runs; the program gets
  // the account files only, so socat itself runs without the wrapper.
  std::ostringstream script;
  // The values stand in single quotes, so none may contain one. exec replaces the shell, which
  // leaves kivserv itself on the descriptors that socat set up.
  script << "#!/bin/sh\n";
  for (const auto &[k, v] : accounts.env()) script << "export " << k << "='" << v << "'\n";
  script << "export KIVSERV_CONFIG='" << config_path << "'\n";
  script << "exec '" << kivtest::bin_path("kivserv") << "' -i " << daemon.port() << "\n";
  const std::string wrapper = dir.file("kivserv.sh");
  ASSERT_TRUE(kivtest::write_file(wrapper, script.str()));
  ASSERT_EQ(::chmod(wrapper.c_str(), 0700), 0);

  const uint16_t port = kivtest::free_loopback_port();
  kivtest::SpawnOptions opts;
  opts.stderr_path = dir.file("socat.txt");
  // fork lets the listener take more than one connection, which the second sign-on needs. nofork
  // runs the wrapper directly on the accepted socket, with no socat process relaying the bytes
  // between them.
  kivtest::ChildProcess socat("/usr/bin/socat",
                              {"TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                               "EXEC:" + wrapper + ",nofork"},
                              opts);
  sign_on_through(port, kivtest::read_file(dir.file("socat.txt")));
  sign_on_through(port, "a second connection gets its own kivserv");
  socat.stop(SIGTERM, std::chrono::seconds(5));
}

// The shipped entry with the test's port, program, driver port, account
// files and user, bound to the loopback address.
std::string test_copy_of_entry(const std::string &entry, uint16_t port, uint16_t ipc_port, const kivtest::Env &env) {
  // An xinetd without root rights cannot switch users, so the entry names the user who runs the
  // test; root stands in when the lookup finds no name.
  const passwd *me = getpwuid(getuid());
  std::istringstream in(entry);
  std::ostringstream out;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string key;
    // The first word decides: "port            = 157" gives the key port and is replaced whole.
    // Blank lines give an empty key and, like other unmatched lines, are copied unchanged.
    words >> key;
    if (key == "port") line = "\tport = " + std::to_string(port);
    else if (key == "server") line = "\tserver = " + kivtest::bin_path("kivserv");
    else if (key == "server_args") line = "\tserver_args = -i " + std::to_string(ipc_port);
    else if (key == "user") line = std::string("\tuser = ") + (me ? me->pw_name : "root");
    else if (key == "log_on_failure") line = "\tlog_on_failure = HOST";
    else if (key == "env") continue; // the test's environment (below) names its own settings file
    out << line << "\n";
    // The brace has already been written, so the added settings land inside the service block.
    // Variables are separated by spaces on one line, so their values must not contain any.
    if (key == "{") {
      out << "\tbind = 127.0.0.1\n\tenv =";
      for (const auto &[k, v] : env) out << " " << k << "=" << v;
      out << "\n";
    }
  }
  return out.str();
}

TEST_F(KivservOverTcp, SignOnThroughXinetd) {
  const std::string entry = kivtest::read_file(kivtest::source_dir() + "/etc/xinetd.d/kivserv");
  // These check the shipped file itself, as the copy replaces its port, user and env. The searches
  // compare exact text, so a change in the column spacing fails them too.
  ASSERT_NE(entry.find("service kivserv"), std::string::npos);
  EXPECT_NE(entry.find("port            = 157"), std::string::npos);
  EXPECT_NE(entry.find("wait            = no"), std::string::npos);
  EXPECT_NE(entry.find("user            = root"), std::string::npos);
  EXPECT_NE(entry.find("env             = KIVSERV_CONFIG=/etc/kivserv.conf"), std::string::npos);

  const uint16_t port = kivtest::free_loopback_port();
  kivtest::Env env = accounts.env();
  env.emplace_back("KIVSERV_CONFIG", config_path);
  const std::string conf = dir.file("xinetd.conf");
  ASSERT_TRUE(kivtest::write_file(conf, "defaults\n{\n\tlog_type = FILE " + dir.file("xinetd.log") + "\n}\n" +
                                            test_copy_of_entry(entry, port, daemon.port(), env)));
  kivtest::SpawnOptions opts;
  opts.stderr_path = dir.file("xinetd.txt");
  // -dontfork keeps xinetd as the direct child, so that stop() reaches it.
  kivtest::ChildProcess xinetd("/usr/sbin/xinetd", {"-dontfork", "-stayalive", "-f", conf}, opts);
  // The probe makes real connections, so xinetd may already have started a kivserv for one before
  // the sign-on below.
  ASSERT_TRUE(kivtest::wait_until([&] { return kivtest::port_accepts(port); }, std::chrono::seconds(10)))
      << kivtest::read_file(dir.file("xinetd.txt")) << kivtest::read_file(dir.file("xinetd.log"));
  sign_on_through(port, kivtest::read_file(dir.file("xinetd.log")));
  xinetd.stop(SIGTERM, std::chrono::seconds(5));
}

} // namespace
} // namespace kivserv::test
