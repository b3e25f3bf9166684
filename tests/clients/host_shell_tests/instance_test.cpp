// One instance per user: a second kiv2cl (the real program) brings the
// first forward and hands its hosts over, never its "-u" pair; the "-u"
// pair becomes the first instance's own and leaves the process list.
#include <QWidget>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "clients/host/files/brand.h"
#include "clients/host/shell/view_seams.h"
#include "tests/clients/host_shell_tests/shell_fixture.h"
#include "tests/clients/support/file_writes.h"
#include "tests/clients/support/silent_server.h"

using namespace hostshell;

namespace {

// An upper limit rather than a delay: a wait with it returns as soon as the process ends, and
// yields no status if the time runs out.
constexpr auto kExitWait = std::chrono::seconds(20);

// The first instance is the application object inside this test process, and the second is a real
// child process. The hand-over therefore only proceeds while the test turns its own event loop,
// which is why the tests wait with Pump.
class InstanceTest : public ShellTest {
protected:
  void SetUp() override {
    // The current group, named under IPSERVER, is deliberately the second one listed, so a host
    // put into the first group instead would show up in Lab2.
    Seed("[IPSERVERGROUP]\nLab2=beta;\nLab=alpha;\n[IPSERVER]\nLab=\n");
    StartUp();
  }
  // Polls the child for one millisecond at a time between turns of the event loop, since a single
  // blocking wait would stop the first instance from answering. A failed ASSERT here leaves only
  // this helper, and the calling test goes on. The first instance may still be working on the
  // hosts on return, so callers pump again for the result.
  void SecondStart(const std::vector<std::string> &args) {
    kivtest::ChildProcess second = Kiv2cl(args);
    std::optional<int> status;
    ASSERT_TRUE(Pump([&] { return (status = second.wait_exit(std::chrono::milliseconds(1))).has_value(); }))
        << "the second instance did not end";
    EXPECT_EQ(*status, 0) << kivtest::read_file(dir.file("kiv2cl.err"));
  }
  // A stored group is its name followed by its hosts. An unknown group and one without hosts both
  // come back empty.
  std::vector<std::string> Group(const std::string &name) const {
    for (const auto &g : app->ServerGroups().groups)
      if (!g.empty() && g[0] == name) return {g.begin() + 1, g.end()};
    return {};
  }
  std::string HandOverText() const { return kivtest::read_file(data + "/handover.ini"); }
};

} // namespace

TEST_F(InstanceTest, TheHostsOfTheHOptionJoinTheCurrentGroup) {
  const int loads = records.LoadCount();
  // The next option ends the host list: a and b are taken, while c after "/x" is not.
  SecondStart({"-H", "a", "b", "/x", "c"});
  ASSERT_TRUE(Pump([&] { return Group("Lab").size() == 3; })) << HandOverText();
  EXPECT_EQ(Group("Lab"), (std::vector<std::string>{"alpha", "a", "b"}));
  EXPECT_EQ(Group("Lab2"), (std::vector<std::string>{"beta"}));
  EXPECT_EQ(records.LoadCount(), loads + 1); // the Global Status view reloads the group
  // The mask leaves the nine read, write and execute bits, which must be exactly 0600: group and
  // others get no access to the file.
  EXPECT_EQ(std::filesystem::status(data + "/handover.ini").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // With the controller view open the user is told instead.
  host::ControllerViewPlaceholder view;
  // The application holds a plain pointer to this local object, so it has to be cleared again
  // before the test body ends.
  app->m_ControllerViewWnd = &view;
  // Announced before the second start, because the box can already appear while SecondStart pumps.
  boxes.ExpectBox("New servers have been added in current group", plat::IDOK);
  SecondStart({"/h", "d"});
  EXPECT_TRUE(Pump([&] { return boxes.AllExpectedShown(); }));
  EXPECT_EQ(Group("Lab"), (std::vector<std::string>{"alpha", "a", "b", "d"}));
  app->m_ControllerViewWnd = nullptr;
}

TEST_F(InstanceTest, AnEmptyLineOnlyRaisesAndAllServersTakesNoHosts) {
  Frame().showMinimized();
  ASSERT_TRUE(Pump([&] { return Frame().isMinimized(); }));
  SecondStart({});
  EXPECT_TRUE(Pump([&] { return !Frame().isMinimized(); }));
  EXPECT_FALSE(std::filesystem::exists(data + "/handover.ini"));

  // Changes a copy of the table and hands it back whole. "All Servers" is the list of everything
  // rather than a defined group, so there is no group for z to join.
  common::ServerGroupTable groups = app->ServerGroups();
  groups.current_group = {"All Servers"};
  app->SetServerGroups(groups);
  SecondStart({"-h", "z"});
  // Seeing "-h z" in the file proves that the hand-over was written, so an unchanged group
  // afterwards is not just a second start that did nothing.
  ASSERT_TRUE(Pump([&] { return HandOverText().find("-h z") != std::string::npos; }));
  // A host that is not added gives no event to wait for; these extra turns give a wrong addition
  // time to happen before the check.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(Group("Lab"), (std::vector<std::string>{"alpha"}));
}

TEST_F(InstanceTest, TheUserOptionNeverReachesTheHandOverFile) {
  SecondStart({"-u", "operator", "pw-secret", "-h", "a"});
  // Lab starts with alpha alone, so size 2 means that a has arrived and the file has been written.
  ASSERT_TRUE(Pump([&] { return Group("Lab").size() == 2; }));
  EXPECT_EQ(plat::GetProfileString(data + "/handover.ini", "APPLICATION", "NEW_CMD_LINE", ""), "-h a");
  // The value above covers one key; searching the raw text covers the rest of the file too.
  EXPECT_EQ(HandOverText().find("pw-secret"), std::string::npos);
  EXPECT_EQ(HandOverText().find("operator"), std::string::npos);
}

TEST_F(InstanceTest, NoWordOfAnyUserPairReachesTheHandOverFile) {
  // A quoted password with blanks is one argument; a second pair follows.
  SecondStart({"-u", "admin", "pa ss word", "/U", "other", "se cond", "-h", "a"});
  ASSERT_TRUE(Pump([&] { return Group("Lab").size() == 2; })) << HandOverText();
  // The exact comparison also catches a password split at its blanks, which would leave a stray
  // word in the line.
  EXPECT_EQ(plat::GetProfileString(data + "/handover.ini", "APPLICATION", "NEW_CMD_LINE", ""), "-h a");
  // "ss word" is the tail of the first password, so it is found whether the password was written
  // whole or without its first word.
  for (const char *word : {"admin", "ss word", "other", "se cond"})
    EXPECT_EQ(HandOverText().find(word), std::string::npos) << word;
}

using UserOptionTest = ShellTest;

// This fixture has no SetUp of its own: each test seeds the settings and sets its start options
// before StartUp, which uses up the pair.
TEST_F(UserOptionTest, TheUPairBecomesPairZeroAndTheCurrentServers) {
  Seed("");
  AddLoopbackServer("local");
  app->m_Start.user_pair = common::UserOption("/u bob secret", common::MissingWords::kEmptyText);
  StartUp();
  EXPECT_EQ(app->m_UserNames, (std::vector<std::string>{"bob", "bob"}));
  EXPECT_EQ(app->m_Passwords, (std::vector<std::string>{"secret", "secret"}));
  // Login index 1 is the second of the two equal entries: the server has its own entry beside pair
  // 0.
  EXPECT_EQ(records.GetServerLoginIndex(0), 1);
  EXPECT_FALSE(app->m_Start.user_pair);
}

TEST_F(UserOptionTest, ATrailingUGivesAnEmptyPairAndAnOverlongOneNone) {
  const auto trailing = common::UserOption("-h a /u", common::MissingWords::kEmptyText);
  ASSERT_TRUE(trailing);
  EXPECT_EQ(trailing->user, "");
  EXPECT_EQ(trailing->password, "");
  Seed("");
  // 32 characters is one more than the 31 that the sign-on fields hold.
  app->m_Start.user_pair = common::SignOnPair{std::string(32, 'n'), "pw"};
  StartUp();
  EXPECT_EQ(app->m_UserNames.size(), 1u);
}

TEST_F(UserOptionTest, TheChildsCommandLineHoldsNoPassword) {
  Seed("");
  kivtest::ChildProcess client = Kiv2cl({"/u", "bob", "pw-secret-42"});
  // The client creates this file during its start. Reading the command line before that could
  // still find the password in it.
  ASSERT_TRUE(clienttest::WaitUntil([&] { return std::filesystem::exists(data + "/VexilTolvaKivClient"); }));
  std::ifstream in("/proc/" + std::to_string(client.pid()) + "/cmdline", std::ios::binary);
  // The arguments in /proc are separated by zero bytes. Reading through iterators keeps them, so
  // the search covers the whole line and not just the first argument.
  const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(cmdline.find("pw-secret-42"), std::string::npos);
  // The name must still be there: an empty or failed read would pass the password check above
  // without proving anything.
  EXPECT_NE(cmdline.find("bob"), std::string::npos);
  // SIGTERM closes it; its settings are saved and hold no password.
  const std::optional<int> status = client.stop(SIGTERM, kExitWait);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_NE(kivtest::read_file(Profile()).find("START_POSITION"), std::string::npos);
  for (const auto &entry : std::filesystem::directory_iterator(data)) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(kivtest::read_file(entry.path().string()).find("pw-secret-42"), std::string::npos) << entry.path();
  }
}

// A settings file with a line of megabytes: the close after SIGTERM stores
// the settings and alert keys in one write of the file (not one per key),
// which keeps the long line.
TEST_F(UserOptionTest, SigtermStoresTheSettingsInOneWriteOfTheFile) {
  // 2 << 20 is 2,097,152 characters, so every extra rewrite of the file would move two megabytes
  // again.
  const std::string notes = std::string(2 << 20, 'x');
  // The version stamp already the program's: the start writes nothing.
  const std::string version =
      common::ParseProductVersion(host::CompiledVersionResource(), "kiv2cl", 0).text.value_or("");
  ASSERT_NE(version, "");
  Seed("START_POSITION=30;40;700;500;0\nNOTES=" + notes + "\n[PROGRAM_PARAMETER]\nVERSION=" + version +
       "\n[IPSERVERGROUP]\nLab=alpha;\n[IPSERVER]\nLab=\n");
  // Created after Seed and before the client starts, so that the seeding is not counted but the
  // client's own writes are.
  clienttest::FileWrites writes(data, "kiv2cl.ini");
  ASSERT_TRUE(writes.Watching());
  kivtest::ChildProcess client = Kiv2cl({});
  ASSERT_TRUE(clienttest::WaitUntil([&] { return std::filesystem::exists(data + "/VexilTolvaKivClient"); }));
  const std::optional<int> status = client.stop(SIGTERM, std::chrono::seconds(60));
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0) << kivtest::read_file(dir.file("kiv2cl.err"));
  EXPECT_EQ(writes.Count(), 1);
  EXPECT_EQ(Setting("APPLICATION", "START_POSITION"), "30;40;700;500;0");
  EXPECT_EQ(Setting("APPLICATION", "DATA_PORT"), "157");
  EXPECT_EQ(Setting("APPLICATION", "SMART_BACKGROUND_INIT"), "0");
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both megabyte strings on a failure.
  EXPECT_TRUE(Setting("APPLICATION", "NOTES") == notes) << "the long line kept";
  EXPECT_EQ(Setting("IPSERVERGROUP", "Lab"), "alpha;");
  EXPECT_NE(Setting("COMM_SECTION", "COMM_SETTING"), "<none>");
  EXPECT_EQ(Setting("PROGRAM_PARAMETER", "VERSION"), version);
}

TEST_F(UserOptionTest, APasswordWithBlanksSignsOnWholeAndNoPairStaysInTheProcessList) {
  Seed("");
  kivtest::ChildProcess client = Kiv2cl({"-u", "admin", "pa ss word", "/u", "other", "se-cond"});
  ASSERT_TRUE(clienttest::WaitUntil([&] { return std::filesystem::exists(data + "/VexilTolvaKivClient"); }));
  const std::string cmdline = kivtest::read_file("/proc/" + std::to_string(client.pid()) + "/cmdline");
  for (const char *word : {"pa ss word", "se-cond"}) EXPECT_EQ(cmdline.find(word), std::string::npos) << word;
  // Only asks that the client ended within the limit; an exit status of 0 also counts as true
  // here, since the optional holds a value.
  EXPECT_TRUE(client.stop(SIGTERM, kExitWait));
}

TEST_F(UserOptionTest, SigtermWhileAServerIsSilentEndsWithoutABox) {
  // The server accepts the status view's probe and never answers.
  clienttest::SilentServer silent;
  // The silent server's port is known only at run time, so the settings direct the client to it.
  Seed("DATA_PORT=" + std::to_string(silent.port()) + "\n");
  kivtest::ChildProcess client = Kiv2cl({"-h", "127.0.0.1"});
  ASSERT_TRUE(clienttest::WaitUntil([&] { return silent.Accepted() >= 1; }, std::chrono::seconds(60)))
      << kivtest::read_file(dir.file("kiv2cl.err"));
  ::kill(client.pid(), SIGTERM);
  // Far below the reply limit: the close ends the probe's wait itself,
  // and nobody is there to answer a box.
  const std::optional<int> status = client.wait_exit(std::chrono::seconds(30));
  ASSERT_TRUE(status) << "kiv2cl did not end";
  EXPECT_EQ(*status, 0) << kivtest::read_file(dir.file("kiv2cl.err"));
}

// Two real kiv2cl: a "-h" start, a second "-h" start handing its host over,
// then the first closed. The stored groups stay as they were; the handed
// host joined the running group (its probe shows it).
TEST_F(UserOptionTest, AHStartAndAHandOverKeepTheStoredGroups) {
  clienttest::SilentServer first_host;
  clienttest::SilentServer handed_host(htonl(INADDR_LOOPBACK + 1), first_host.port());
  const std::string groups = "[IPSERVERGROUP]\nLab2=beta;\nLab=alpha;\n[IPSERVER]\nLab=\n";
  Seed("DATA_PORT=" + std::to_string(first_host.port()) + "\n" + groups);
  // Reads the file anew at each call and lists the keys in stored order, so a reordered group
  // shows as well as a changed one.
  auto sections = [&] {
    std::string text;
    for (const char *section : {"IPSERVER", "IPSERVERGROUP"})
      for (const std::string &key : plat::GetProfileKeys(Profile(), section))
        text += std::string(section) + ":" + key + "=" + Setting(section, key.c_str()) + "\n";
    return text;
  };
  const std::string before = sections();
  ASSERT_EQ(before, "IPSERVER:Lab=\nIPSERVERGROUP:Lab2=beta;\nIPSERVERGROUP:Lab=alpha;\n");

  kivtest::ChildProcess first = Kiv2cl({"-h", "127.0.0.1"});
  // The probe shows that the first client is up and running its "-h" host. Starting the second any
  // earlier could leave it with no instance to hand over to.
  ASSERT_TRUE(clienttest::WaitUntil([&] { return first_host.Accepted() >= 1; }, std::chrono::seconds(60)))
      << kivtest::read_file(dir.file("kiv2cl.err"));
  kivtest::ChildProcess second = Kiv2cl({"-h", "127.0.0.2"});
  // A blocking wait is enough here, as the first instance is a process of its own and does not
  // depend on this test's event loop.
  const std::optional<int> second_status = second.wait_exit(kExitWait);
  ASSERT_TRUE(second_status) << "the second instance did not end";
  EXPECT_EQ(*second_status, 0);
  ASSERT_TRUE(clienttest::WaitUntil([&] { return handed_host.Accepted() >= 1; }, std::chrono::seconds(60)))
      << "the handed host was not probed";

  const std::optional<int> status = first.stop(SIGTERM, kExitWait);
  ASSERT_TRUE(status) << "kiv2cl did not end";
  EXPECT_EQ(*status, 0) << kivtest::read_file(dir.file("kiv2cl.err"));
  // Without proof that the close wrote the file, unchanged groups below would say nothing about
  // what a save does to them.
  EXPECT_NE(kivtest::read_file(Profile()).find("START_POSITION"), std::string::npos) << "the close saved";
  EXPECT_EQ(sections(), before) << kivtest::read_file(Profile());
}
