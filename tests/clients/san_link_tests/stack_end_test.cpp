// The real server stack ends with the test that started it, however that
// test ends: nothing of it (socat, the kivserv of an open connection,
// kivdrvd) is left running to hold ports and folders.
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

#include "tests/clients/support/real_server.h"
#include "tests/support/ports.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace linktest {
namespace {

using namespace std::chrono_literals;

struct Stack : clienttest::RealServer {
  using clienttest::RealServer::data_port;
  using clienttest::RealServer::Servers;
  using clienttest::RealServer::StartRealServer;
  using clienttest::RealServer::daemon;
  using clienttest::RealServer::socat;
};

// The stack's processes while one connection is open, as "socat kivserv
// kivdrvd".
std::string StackPids(const Stack &stack) {
  const std::vector<pid_t> servers = stack.Servers();
  std::ostringstream out;
  out << stack.socat.pid() << " " << (servers.size() == 1 ? servers.front() : -1) << " "
      << (stack.daemon ? stack.daemon->pid() : -1);
  return out.str();
}

const char *const kNames[] = {"socat", "kivserv", "kivdrvd"};

// Each of pids ended by SIGKILL (they were re-parented to this process,
// their subreaper).
void ExpectKilled(const std::string &pids) {
  std::istringstream in(pids);
  for (const char *name : kNames) {
    pid_t pid = -1;
    ASSERT_TRUE(in >> pid) << pids;
    ASSERT_GT(pid, 0) << name;
    EXPECT_EQ(kivtest::wait_exit(pid, 10s), 128 + SIGKILL) << name << " " << pid << " outlived its test";
  }
}

// Each of pids is gone and reaped.
void ExpectGone(const std::string &pids) {
  std::istringstream in(pids);
  for (const char *name : kNames) {
    pid_t pid = -1;
    ASSERT_TRUE(in >> pid) << pids;
    ASSERT_GT(pid, 0) << name;
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid))) << name << " " << pid << " outlived its test";
  }
}

// A test that returns half way (a failed ASSERT) ends its stack when the
// fixture goes, the kivserv of a connection still open among it.
TEST(ServerStackEnd, AFixtureThatGoesTakesItsWholeStack) {
  kivtest::become_subreaper();
  int client = -1;
  std::string pids;
  {
    Stack stack;
    stack.StartRealServer();
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    client = kivtest::connect_loopback(stack.data_port());
    ASSERT_GE(client, 0);
    ASSERT_TRUE(kivtest::wait_until([&] { return stack.Servers().size() == 1; }, 10s));
    pids = StackPids(stack);
  } // no StopRealServer: the test "failed" before it
  ExpectGone(pids);
  ::close(client);
}

// A test process that dies (a crash, ctest's time limit) takes its stack
// with it, although this process still holds the connection open.
TEST(ServerStackEnd, ATestProcessThatDiesTakesItsWholeStack) {
  kivtest::become_subreaper();
  kivtest::TempDir dir;
  const pid_t test = ::fork();
  ASSERT_GE(test, 0);
  if (test == 0) {
    Stack stack;
    stack.StartRealServer();
    if (testing::Test::HasFatalFailure()) ::_exit(2);
    kivtest::write_file(dir.file("port.new"), std::to_string(stack.data_port()));
    std::filesystem::rename(dir.file("port.new"), dir.file("port"));
    if (!kivtest::wait_until([&] { return stack.Servers().size() == 1; }, 20s)) ::_exit(3);
    kivtest::write_file(dir.file("pids"), StackPids(stack));
    ::raise(SIGKILL);
  }
  ASSERT_TRUE(kivtest::wait_until([&] { return !kivtest::read_file(dir.file("port")).empty(); }, 30s));
  const int client = kivtest::connect_loopback(uint16_t(std::stoi(kivtest::read_file(dir.file("port")))));
  EXPECT_GE(client, 0);
  EXPECT_EQ(kivtest::wait_exit(test, 30s), 128 + SIGKILL);
  ExpectKilled(kivtest::read_file(dir.file("pids")));
  ::close(client);
}

} // namespace
} // namespace linktest
