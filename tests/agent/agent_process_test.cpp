// The kivagent program itself (built over the fixture source): start-up
// failures, signals, and the reconnection time, against a scripted master.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/agent/scripted_master.h"
#include "tests/support/ports.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

using namespace agent;
using namespace agent_test;

namespace {

// Runs the fixture program once, with its settings file and both captured output streams in a
// temporary directory of its own. The constructor writes the settings before it spawns the child,
// which finds them through KIVAGENT_CONFIG.
class AgentProcess {
public:
  // Starts kivagent_fixture with a settings file of the given lines (the
  // master and definitions lines are added unless given); config_path, when
  // given, is named as the settings file instead.
  AgentProcess(uint16_t master_port, std::string settings, const std::vector<std::string> &args = {},
               const std::string &config_path = "") {
    // A plain substring test, so a test's own master line wins. Defaults go after the test's
    // lines, which keeps their line numbers: a lone bad password line is still reported as
    // kivagent.conf:1. Given settings must end in a newline, or the default would join their last
    // line.
    if (settings.find("master=") == std::string::npos)
      settings += "master=127.0.0.1:" + std::to_string(master_port) + "\n";
    if (settings.find("definitions=") == std::string::npos)
      settings += std::string("definitions=") + KIV_AGENT_DEFINITIONS + "\n";
    kivtest::write_file(dir_.file("kivagent.conf"), settings);
    kivtest::SpawnOptions opts;
    opts.env = {{"KIVAGENT_CONFIG", config_path.empty() ? dir_.file("kivagent.conf") : config_path}};
    opts.stdout_path = dir_.file("out");
    opts.stderr_path = dir_.file("err");
    child_ = kivtest::ChildProcess(kivtest::bin_path("kivagent_fixture"), args, opts);
  }
  kivtest::ChildProcess &child() { return child_; }
  std::string out() const { return kivtest::read_file(dir_.file("out")); }
  std::string err() const { return kivtest::read_file(dir_.file("err")); }

private:
  // Declared before child_, so it is destroyed after it and the child's output files outlive the
  // child handle.
  kivtest::TempDir dir_{"kivagent-proc-"};
  kivtest::ChildProcess child_;
};

// Zero times gives an empty string; "hush" 25000 times gives 4 x 25000 = 100,000 characters.
std::string repeated(const std::string &piece, size_t times) {
  std::string text;
  while (times--) text += piece;
  return text;
}

} // namespace

TEST(AgentProgram, StopSignalsDeregisterCloseAndExitZero) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    ScriptedMaster master;
    AgentProcess agent(master.port(), "");
    std::string why;
    // The signal may only be sent once registration is complete, otherwise there would be no
    // registration for the agent to delete.
    ASSERT_TRUE(master.register_agent(0, &why)) << why << agent.err();
    ::kill(agent.child().pid(), sig);
    // The reads follow the order on the wire: first the deletion of the registration, then the
    // close, then the exit.
    auto rreq = master.read();
    ASSERT_TRUE(rreq);
    EXPECT_EQ(rreq->type, kSmuxRReq);
    EXPECT_EQ(rreq->operation, kRegisterDelete);
    EXPECT_EQ(rreq->priority, -1);
    auto close = master.read();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->type, kSmuxClose);
    EXPECT_EQ(close->reason, kCloseGoingDown);
    // wait_exit gives an empty optional on timeout, which is not equal to 0, so a hanging agent
    // fails here too.
    EXPECT_EQ(agent.child().wait_exit(5s), 0);
  }
}

TEST(AgentProgram, UnknownOptionPrintsUsageAndStartsAnyway) {
  ScriptedMaster master;
  AgentProcess agent(master.port(), "", {"-x", "-t", "2K"});
  std::string why;
  // Registration succeeding is the proof that the unknown -x did not stop the start.
  ASSERT_TRUE(master.register_agent(0, &why)) << why;
  EXPECT_NE(agent.out().find("Vexil SNMP Agent\nUsage:\n"), std::string::npos);
  ::kill(agent.child().pid(), SIGTERM);
  EXPECT_EQ(agent.child().wait_exit(5s), 0);
}

TEST(AgentProgram, StartFailuresEndWithStatusOne) {
  kivtest::TempDir dir("kivagent-bad-");
  kivtest::write_file(dir.file("bad.efs"), "org iso.3\nthing nowhere.1\n");
  kivtest::write_file(dir.file("empty.efs"), "");
  ScriptedMaster master;
  struct Case {
    const char *what;
    std::string settings;
    std::string message;
    // Left empty, the agent reads the settings file AgentProcess wrote; only the directory case
    // names another path.
    std::string config_path = "";
  } cases[] = {
      {"settings path is a directory", "", dir.path() + ": is not a regular file", dir.path()},
      {"password of 100,000 characters", "password=" + repeated("hush", 25000) + "\n",
       "kivagent.conf:1: password is longer than 255 characters"},
      {"empty definitions file", "definitions=" + dir.file("empty.efs") + "\n", "empty.efs: holds no object definitions"},
      {"unreadable definitions", "definitions=" + dir.file("missing.efs") + "\n",
       "kivagent: " + dir.file("missing.efs") + ": No such file or directory\n"},
      {"undefined parent", "definitions=" + dir.file("bad.efs") + "\n", "bad.efs:2: parent \"nowhere\" is not defined"},
      {"bad settings line", "password=hush42\npasword=hush43\n", "kivagent.conf:2: unknown setting"},
      {"empty password", "password=\n", "kivagent.conf:1: password is empty"},
  };
  // All cases share one listening master, so a failed start cannot be blamed on a refused
  // connection.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    AgentProcess agent(master.port(), c.settings, {}, c.config_path);
    EXPECT_EQ(agent.child().wait_exit(5s), 1);
    EXPECT_NE(agent.err().find(c.message), std::string::npos) << agent.err();
    // Every password in the table contains "hush", so this one search shows that neither stream
    // repeats a password, not even in part.
    EXPECT_EQ((agent.out() + agent.err()).find("hush"), std::string::npos);
    // The agent has already exited, so a connection it had made would be waiting by now and a
    // short timeout is enough.
    EXPECT_FALSE(master.accept(50ms)) << "nothing registered";
  }

  // Missing definitions are named once, by the path looked for.
  AgentProcess missing(master.port(), "definitions=" + dir.file("missing.efs") + "\n");
  EXPECT_EQ(missing.child().wait_exit(5s), 1);
  // Compares the whole stream, where the table only searches it, so a second message about the
  // same file would fail.
  EXPECT_EQ(missing.err(), "kivagent: " + dir.file("missing.efs") + ": No such file or directory\n");

  // No master listening: "kivagent connect failure" with the master's
  // address on standard error, and status 1.
  uint16_t closed_port = kivtest::free_loopback_port();
  AgentProcess agent(closed_port, "");
  EXPECT_EQ(agent.child().wait_exit(5s), 1);
  EXPECT_EQ(agent.err(), "kivagent connect failure: SNMP master agent 127.0.0.1:" + std::to_string(closed_port) +
                             ": Connection refused\n");
  EXPECT_EQ(agent.out(), "");

  // A number outside its range stops the start.
  AgentProcess bad_port(master.port(), "", {"-p", "70000"});
  EXPECT_EQ(bad_port.child().wait_exit(5s), 1);
  EXPECT_EQ(bad_port.err(), "kivagent: -p: '70000' is not a port number (1 to 65535)\n");
  EXPECT_FALSE(master.accept(50ms));
}

TEST(AgentProgram, WithoutItsSubtreeNodeItOpensButRegistersNothing) {
  kivtest::TempDir dir("kivagent-novexil-");
  // Both parents resolve, so the definitions load, but no vexil node is among them.
  kivtest::write_file(dir.file("other.efs"), "org iso.3\ndod org.6\n");
  ScriptedMaster master;
  AgentProcess agent(master.port(), "definitions=" + dir.file("other.efs") + "\n");
  // The connection is taken step by step because no registration is expected to follow the open.
  ASSERT_TRUE(master.accept());
  auto open = master.read();
  ASSERT_TRUE(open);
  EXPECT_EQ(open->type, kSmuxSimpleOpen);
  EXPECT_TRUE(master.quiet(300ms));
  EXPECT_NE(agent.err().find("text2obj(\"vexil\") fails"), std::string::npos) << agent.err();
  ::kill(agent.child().pid(), SIGTERM);
  // Running without a registration still counts as a normal run, so SIGTERM ends it with status 0.
  EXPECT_EQ(agent.child().wait_exit(5s), 0);
}

// A dropped connection is rebuilt after 10 idle seconds.
TEST(AgentProgram, ReconnectsTenSecondsAfterADrop) {
  ScriptedMaster master;
  AgentProcess agent(master.port(), "");
  std::string why;
  ASSERT_TRUE(master.register_agent(0, &why)) << why;
  // A registration request type with length 0 and no content, which the agent answers by closing
  // with a protocol error.
  ASSERT_TRUE(master.send({kSmuxRReq, 0x00}));
  auto close = master.read();
  ASSERT_TRUE(close);
  EXPECT_EQ(close->type, kSmuxClose);
  EXPECT_EQ(close->reason, kCloseProtocolError);
  // The clock starts when the close has been read, slightly after the agent sent it, so the lower
  // bound below is 9 seconds rather than 10.
  auto dropped = std::chrono::steady_clock::now();
  EXPECT_TRUE(master.wait_closed());
  // Waits longer than the 12 second upper bound, so a reconnection after 13 seconds is reported as
  // late rather than missing.
  ASSERT_TRUE(master.accept(15s));
  auto waited = std::chrono::steady_clock::now() - dropped;
  EXPECT_GE(waited, 9s);
  EXPECT_LE(waited, 12s);
  // The new connection starts from the beginning, with an open message.
  auto open = master.read();
  ASSERT_TRUE(open);
  EXPECT_EQ(open->type, kSmuxSimpleOpen);
}
