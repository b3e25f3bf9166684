// One instance per user: a second rukcl (the real program) brings the
// first forward and hands its hosts over, never its "-u" password; a
// socket left by a killed instance is taken over; the password leaves the
// process list.
#include <QLocalSocket>
#include <QPointer>
#include <QWidget>
#include <csignal>
#include <cerrno>
#include <filesystem>

#include "clients/common/shell/single_instance.h"
#include "clients/platform/system_error.h"
#include "clients/san/shell/global_status.h"
#include "tests/clients/san_shell_tests/shell_fixture.h"
#include "tests/clients/san_views_tests/program_fixture.h"

using namespace santest;

namespace {

// The limit for a child rukcl to end; wait_exit gives back an empty optional when it has not ended
// by then.
constexpr auto kExitWait = std::chrono::seconds(20);

// The first instance runs inside the test process, with "Lab" as its current group; the second
// ones are child processes. The first takes a hand-over in its own event loop, so a test pumps
// until the effect shows before it checks anything: the end of the second process alone does not
// prove that the first has acted.
class InstanceTest : public ShellTest {
protected:
  void SetUp() override {
    Seed("[IPSERVERGROUP]\nLab2=beta;\nLab=alpha;\n[IPSERVER]\nLab=\n");
    StartUp();
  }
  // A second start with args, which must end with status 0.
  void SecondStart(const std::vector<std::string> &args) {
    // A failed ASSERT here returns from this helper only, and the calling test goes on.
    kivtest::ChildProcess second = Rukcl(args);
    const std::optional<int> status = second.wait_exit(kExitWait);
    ASSERT_TRUE(status) << "the second instance did not end";
    EXPECT_EQ(*status, 0) << kivtest::read_file(dir.file("rukcl.err"));
  }
  // A stored group is a list with its name first and its hosts after it: {"Lab", "alpha"} gives
  // {"alpha"}. An unknown name and a group without hosts both give an empty list.
  std::vector<std::string> Group(const std::string &name) const {
    for (const auto &g : app->settings.servers.groups)
      if (!g.empty() && g[0] == name) return {g.begin() + 1, g.end()};
    return {};
  }
  std::string HandOverText() const { return kivtest::read_file(data + "/handover.ini"); }
};

// The socket's file outlives a killed process, so only a connection shows that someone listens.
// The probe sends no byte and disconnects as it goes out of scope.
bool Accepts(const std::string &socket_path) {
  QLocalSocket probe;
  probe.connectToServer(QString::fromStdString(socket_path));
  return probe.waitForConnected(1000);
}

} // namespace

TEST_F(InstanceTest, AnEmptyCommandLineOnlyBringsTheFirstForward) {
  // Minimised first, so that being brought forward shows as a change of state.
  Frame().showMinimized();
  ASSERT_TRUE(Pump([&] { return Frame().isMinimized(); }));
  SecondStart({});
  EXPECT_TRUE(Pump([&] { return !Frame().isMinimized(); }));
  EXPECT_FALSE(std::filesystem::exists(data + "/handover.ini"));
}

TEST_F(InstanceTest, TheHostsOfTheHOptionJoinTheCurrentGroup) {
  const int loads = app->m_pGlobalStatus->LoadCount();
  // The next option ends the host list: "a" and "b" join "alpha", which makes three, while "c"
  // belongs to "-x" and is dropped.
  SecondStart({"-h", "a", "b", "-x", "c"});
  ASSERT_TRUE(Pump([&] { return Group("Lab").size() == 3; })) << HandOverText();
  EXPECT_EQ(Group("Lab"), (std::vector<std::string>{"alpha", "a", "b"}));
  EXPECT_EQ(Group("Lab2"), (std::vector<std::string>{"beta"}));
  EXPECT_EQ(app->m_pGlobalStatus->LoadCount(), loads); // the current group was selected again: nothing loads
  // The mask keeps just the nine permission bits; equality then means read and write for the owner
  // and nothing for group or others.
  EXPECT_EQ(std::filesystem::status(data + "/handover.ini").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// With the controller window open (a double click on the server of the
// simulated host) the user is told instead, and the hosts join the group.
using InstanceWithAWindow = viewtest::ProgramTest;

TEST_F(InstanceWithAWindow, HostsHandedOverWhileTheControllerWindowIsOpenAreToldInABox) {
  StartProgram(kivtest::source_dir() + "/etc/scenarios/units.json");
  ASSERT_FALSE(HasFatalFailure());
  OpenControllerWindow();
  const int loads = View().LoadCount();
  // Expected before the second start, because the box opens while the first instance handles the
  // hand-over.
  boxes.ExpectBox("New servers have been added in current group", plat::IDOK);
  // The slash and the capital letter are another accepted spelling of "-h".
  kivtest::ChildProcess second = Rukcl({"/H", "d"});
  const std::optional<int> status = second.wait_exit(kExitWait);
  ASSERT_TRUE(status) << "the second instance did not end";
  EXPECT_EQ(*status, 0) << kivtest::read_file(dir.file("rukcl.err"));
  EXPECT_TRUE(Pump([&] { return boxes.AllExpectedShown(); }));
  const auto &groups = app->settings.servers.groups;
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(groups[0], (std::vector<std::string>{"Lab", "127.0.0.1", "d"}));
  EXPECT_EQ(View().LoadCount(), loads) << "the open window's group is not reloaded";
  EXPECT_NE(app->m_pControllerWnd, nullptr);
}

TEST_F(InstanceTest, TheUserOptionNeverReachesTheHandOverFile) {
  SecondStart({"-u", "operator", "pw-secret", "-h", "a"});
  ASSERT_TRUE(Pump([&] { return Group("Lab").size() == 2; }));
  // Exact equality shows that the pair is cut out and the rest of the line kept. The searches
  // below cover the whole file, not just this key.
  EXPECT_EQ(plat::GetProfileString(data + "/handover.ini", "APPLICATION", "NEW_CMD_LINE", ""), "-h a");
  EXPECT_EQ(HandOverText().find("pw-secret"), std::string::npos);
  EXPECT_EQ(HandOverText().find("operator"), std::string::npos);
}

TEST_F(InstanceTest, NoWordOfAnyUserPairReachesTheHandOverFile) {
  // A quoted password with blanks is one argument; a second pair follows.
  SecondStart({"-u", "admin", "pa ss word", "/U", "other", "se cond", "-h", "a"});
  ASSERT_TRUE(Pump([&] { return Group("Lab").size() == 2; })) << HandOverText();
  EXPECT_EQ(plat::GetProfileString(data + "/handover.ini", "APPLICATION", "NEW_CMD_LINE", ""), "-h a");
  // "ss word" is the tail of the first password: it would be found if the argument were split at
  // its blanks and only its first piece removed.
  for (const char *word : {"admin", "ss word", "other", "se cond"})
    EXPECT_EQ(HandOverText().find(word), std::string::npos) << word;
}

TEST_F(InstanceTest, ALineWithoutHostsOrAVanishedGroupChangesNothing) {
  SecondStart({"-x", "a"});
  // The current group now names none of the stored groups, so the host "b" has no list to join.
  app->settings.servers.current_group = {"Gone"};
  SecondStart({"-h", "b"});
  // Each line was taken: the second one's key is in the file.
  ASSERT_TRUE(Pump([&] { return HandOverText().find("-h b") != std::string::npos; }));
  // Nothing is meant to change, so there is no condition to wait for; these rounds give the first
  // instance the chance to make a wrong change before the check.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(Group("Lab"), (std::vector<std::string>{"alpha"}));
}

using ReclaimTest = ShellTest;

TEST_F(ReclaimTest, ASocketLeftByAKilledInstanceIsTakenOver) {
  Seed("");
  // A child process, since it has to be killed without ending the test itself.
  kivtest::ChildProcess first = Rukcl({});
  const std::string socket = data + "/VexilUlmarKivClient";
  ASSERT_TRUE(clienttest::WaitUntil([&] { return std::filesystem::exists(socket) && Accepts(socket); }));
  // SIGKILL cannot be caught, so the instance gets no chance to remove its socket file.
  first.stop(SIGKILL, kExitWait);
  ASSERT_TRUE(std::filesystem::exists(socket));
  EXPECT_FALSE(Accepts(socket));
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Accepts(socket));
  Stop();
  EXPECT_FALSE(std::filesystem::exists(socket));
}

TEST_F(InstanceTest, AnotherByteClosesTheConnectionUnread) {
  // A valid hand-over lies ready, so the unchanged group below shows that it was not read, rather
  // than that there was nothing to read.
  kivtest::write_file(data + "/handover.ini", "[APPLICATION]\nNEW_CMD_LINE=-h z\n");
  QLocalSocket wrong;
  wrong.connectToServer(QString::fromStdString(data + "/VexilUlmarKivClient"));
  ASSERT_TRUE(wrong.waitForConnected(3000));
  // The first byte decides: the correct one right behind it does not rescue the connection.
  const char bytes[] = {'x', common::kHandOverByte};
  wrong.write(bytes, 2);
  wrong.flush();
  EXPECT_TRUE(Pump([&] { return wrong.state() == QLocalSocket::UnconnectedState; }));
  EXPECT_EQ(Group("Lab"), (std::vector<std::string>{"alpha"}));

  // The counterpart: the correct byte alone makes the same file count, and "z" joins "alpha".
  QLocalSocket right;
  right.connectToServer(QString::fromStdString(data + "/VexilUlmarKivClient"));
  ASSERT_TRUE(right.waitForConnected(3000));
  right.write(&common::kHandOverByte, 1);
  right.flush();
  EXPECT_TRUE(Pump([&] { return Group("Lab").size() == 2; }));
}

TEST_F(InstanceTest, AnUnwritableHandOverFileIsReportedAndTheSecondEnds) {
  // A directory in the file's place makes the write fail with EISDIR, whatever rights the test
  // runs with.
  std::filesystem::create_directories(data + "/handover.ini");
  boxes.ExpectBox("Can't write Profile for error #" + std::to_string(EISDIR) + " (" +
                      plat::FormatSystemError(EISDIR) + ")",
                  plat::IDOK);
  // This second instance lives in the test process and shares the box recorder, so its message can
  // be checked. It uses the same data folder, and so meets the first instance.
  san::ClientContext second_context;
  second_context.interaction = &boxes;
  san::AppStart start;
  start.data_folder = data;
  start.command_line = "-h a";
  san::CClientApp second(second_context, std::move(start));
  // The start counts as handed over even though the file could not be written, so no second
  // instance stays running.
  EXPECT_FALSE(second.InitInstance());
  EXPECT_TRUE(second.HandedOver());
  EXPECT_TRUE(boxes.AllExpectedShown());
  // Its end would end the process's libraries, which the first one uses.
}

TEST_F(ReclaimTest, NoPasswordOfAnyUserPairStaysInTheProcessList) {
  Seed("");
  kivtest::ChildProcess rukcl = Rukcl({"-u", "admin", "pa ss word", "-u", "other", "se-cond"});
  const std::string socket = data + "/VexilUlmarKivClient";
  // Waits until the program is up and listening; an earlier look could catch the arguments before
  // they are wiped.
  ASSERT_TRUE(clienttest::WaitUntil([&] { return std::filesystem::exists(socket) && Accepts(socket); }));
  const std::string command_line = kivtest::read_file("/proc/" + std::to_string(rukcl.pid()) + "/cmdline");
  for (const char *word : {"pa ss word", "se-cond"}) EXPECT_EQ(command_line.find(word), std::string::npos) << word;
  rukcl.stop(SIGTERM, kExitWait);
}

// A "-h" start takes a second start's hosts into its running group; its
// save on close leaves the stored groups as they were.
TEST_F(ReclaimTest, AHStartAndAHandOverKeepTheStoredGroups) {
  Seed("[IPSERVERGROUP]\nLab2=beta;\nLab=alpha;\n[IPSERVER]\nLab=\n");
  // Lists the keys in the order they are read back, so a reordered group shows as a difference
  // too.
  auto sections = [&] {
    std::string text;
    for (const char *section : {"IPSERVER", "IPSERVERGROUP"})
      for (const std::string &key : plat::GetProfileKeys(Profile(), section))
        text += std::string(section) + ":" + key + "=" + Setting(section, key.c_str()) + "\n";
    return text;
  };
  const std::string before = sections();
  ASSERT_EQ(before, "IPSERVER:Lab=\nIPSERVERGROUP:Lab2=beta;\nIPSERVERGROUP:Lab=alpha;\n");
  StartUp("-h gamma");
  kivtest::ChildProcess second = Rukcl({"-h", "delta"});
  const std::optional<int> status = second.wait_exit(kExitWait);
  ASSERT_TRUE(status) << "the second instance did not end";
  EXPECT_EQ(*status, 0) << kivtest::read_file(dir.file("rukcl.err"));
  // The "-h" start runs with this one group in place of the stored ones: "gamma" is from its own
  // line, "delta" from the second start.
  const common::ServerGroup running{"NET_MANAGER", "gamma", "delta"};
  ASSERT_TRUE(Pump([&] { return app->settings.servers.groups == std::vector<common::ServerGroup>{running}; }));
  // Closing destroys the frame; the QPointer turns null then, where a plain pointer would dangle.
  QPointer<san::CMainFrame> frame = app->m_pFrame;
  ASSERT_TRUE(frame->close());
  EXPECT_TRUE(Pump([&] { return frame.isNull(); }));
  // The seed has no START_POSITION, so finding one proves that the close did save; without that,
  // unchanged groups would prove nothing.
  EXPECT_NE(Setting("APPLICATION", "START_POSITION"), "<none>") << "the close saved";
  EXPECT_EQ(sections(), before) << kivtest::read_file(Profile());
}
