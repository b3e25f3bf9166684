// The close: a listener inside an event puts it off a second at a time,
// at most 20 times (on the fake sleeper); under the launcher a second
// close is dropped and a listener that does not end is left without a
// box; SIGTERM closes the real program, which saves and exits with 0.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "clients/san/shell/global_status.h"
#include "protocol/kivs_event_info.h"
#include "protocol/record_io.h"
#include "tests/clients/san_shell_tests/shell_fixture.h"
#include "tests/clients/support/file_writes.h"
#include "tests/clients/support/silent_server.h"

using namespace santest;

namespace {

// An alert program that waits for a file: it holds the listener inside the
// event until the test lets it go. It marks its start, so a test knows the
// listener is held by it and not still on its way there.
class HeldEvent {
public:
  HeldEvent(const kivtest::TempDir &dir, san::CClientApp &app) : go_(dir.file("go")), started_(dir.file("started")) {
    const std::string script = dir.file("hold.sh");
    kivtest::write_file(script, "#!/bin/sh\n: > '" + started_ + "'\n" + "while [ ! -e '" + go_ +
                                    "' ]; do sleep 0.02; done\n");
    ::chmod(script.c_str(), 0755);
    std::array<san::LaunchAlert, 4> launch{};
    launch[0] = {1, 0x1F, script};
    app.SetAlertSettings(app.LogSettings(), launch);
  }
  // Sends one event to the listener's port and waits until the alert
  // program runs inside it.
  bool Send(san::CClientApp &app) {
    common::EventListener *listener = app.Listener();
    if (!clienttest::WaitUntil([&] { return listener->ListeningPort() != 0; })) return false;
    proto::KivsEventInfo e;
    e.hdr.length = 44;
    e.hdr.cmd = 25;
    e.event_code = 12;
    e.seq_no = 1;
    e.time = 1000000000;
    const auto bytes = proto::encode_fields(e);
    socket_ = kivtest::connect_loopback(listener->ListeningPort());
    if (socket_ < 0 || ::write(socket_, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return false;
    return clienttest::WaitUntil([&] { return listener->InHandler() && std::filesystem::exists(started_); });
  }
  void Release() const { kivtest::write_file(go_, ""); }
  ~HeldEvent() {
    Release();
    if (socket_ >= 0) ::close(socket_);
  }

private:
  std::string go_;
  std::string started_;
  int socket_ = -1;
};

} // namespace

TEST_F(ShellTest, AListenerInsideAnEventPutsTheCloseOffAtMostTwentyTimes) {
  Seed("");
  StartUp();
  HeldEvent held(dir, *app);
  ASSERT_TRUE(held.Send(*app));
  // Let the event go once the close has gone on (the closing flag is set):
  // the listener then ends within the close's wait.
  std::thread release([&] {
    clienttest::WaitUntil([&] { return app->m_bClosing.load(); }, std::chrono::seconds(30));
    held.Release();
  });
  QPointer<san::CMainFrame> frame = app->m_pFrame;
  frame->close();
  EXPECT_TRUE(Pump([&] { return frame.isNull(); }));
  release.join();
  EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>(20, 1000));
  EXPECT_EQ(Setting("APPLICATION", "START_POSITION"), "20;20;600;420;0");
  EXPECT_EQ(app->Listener()->Result(), 1); // it ended: no box, nothing left running
}

TEST_F(ShellTest, UnderTheLauncherACloseAfterTheFirstIsDropped) {
  Seed("");
  StartUp();
  app->m_bBridge = true; // as if the launcher's bridge had opened
  app->m_bClosing = true; // a first close has started
  EXPECT_FALSE(Frame().close()) << "the frame's close is refused";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(app->m_pFrame);
  EXPECT_EQ(Setting("APPLICATION", "START_POSITION"), "<none>"); // nothing saved
  EXPECT_TRUE(clock.Sleeps().empty());
}

TEST_F(ShellTest, UnderTheLauncherAListenerThatDoesNotEndIsLeftWithoutABox) {
  Seed("");
  StartUp();
  HeldEvent held(dir, *app);
  ASSERT_TRUE(held.Send(*app));
  // Only now: a handler that met the bridge open would hand the alert
  // program to the launcher instead and not be held.
  app->m_bBridge = true;
  // Twenty re-posts, then the close goes on; the listener stays in its
  // event past the 1 s wait and is left running, with no box.
  QPointer<san::CMainFrame> frame = app->m_pFrame;
  frame->close();
  EXPECT_TRUE(Pump([&] { return frame.isNull(); }));
  EXPECT_EQ(clock.Sleeps().size(), 20u);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(Setting("APPLICATION", "START_POSITION"), "20;20;600;420;0");
  common::EventListener *left = app->Listener();
  ASSERT_TRUE(left);
  EXPECT_EQ(left->Result(), -1); // still inside the event
  held.Release();
  EXPECT_TRUE(clienttest::WaitUntil([&] { return left->Result() == 1; }));
}

TEST_F(ShellTest, SigtermClosesTheProgramWhichSavesAndExitsWithZero) {
  Seed("START_POSITION=30;40;700;500;0\n[IPSERVERGROUP]\nLab=alpha;\n[IPSERVER]\nLab=\n");
  kivtest::ChildProcess rukcl = Rukcl({"-u", "operator", "pw-secret"});
  ASSERT_TRUE(clienttest::WaitUntil([&] { return std::filesystem::exists(data + "/VexilUlmarKivClient"); }));
  // The password left the process list.
  std::ifstream in("/proc/" + std::to_string(rukcl.pid()) + "/cmdline");
  const std::string command_line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(command_line.find("operator"), std::string::npos);
  EXPECT_EQ(command_line.find("pw-secret"), std::string::npos);

  ::kill(rukcl.pid(), SIGTERM);
  const std::optional<int> status = rukcl.wait_exit(std::chrono::seconds(30));
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0) << kivtest::read_file(dir.file("rukcl.err"));
  EXPECT_EQ(Setting("APPLICATION", "START_POSITION"), "30;40;700;500;0");
  EXPECT_EQ(Setting("PROGRAM_PARAMETER", "VERSION"), KIV_PROJECT_VERSION);
  EXPECT_EQ(Setting("IPSERVERGROUP", "Lab"), "alpha;");
  EXPECT_FALSE(std::filesystem::exists(data + "/VexilUlmarKivClient"));
  for (const auto &entry : std::filesystem::directory_iterator(data))
    EXPECT_EQ(kivtest::read_file(entry.path()).find("pw-secret"), std::string::npos) << entry.path();
}

// A settings file with a line of megabytes: the close after SIGTERM stores
// the settings and alert keys in one write of the file (not one per key),
// which keeps the long line.
TEST_F(ShellTest, SigtermStoresTheSettingsInOneWriteOfTheFile) {
  const std::string notes = std::string(2 << 20, 'x');
  // The version stamp already the program's: the start writes nothing.
  Seed("START_POSITION=30;40;700;500;0\nNOTES=" + notes + "\n[PROGRAM_PARAMETER]\nVERSION=" KIV_PROJECT_VERSION
       "\n[IPSERVERGROUP]\nLab=alpha;\n[IPSERVER]\nLab=\n");
  clienttest::FileWrites writes(data, "rukcl.ini");
  ASSERT_TRUE(writes.Watching());
  kivtest::ChildProcess rukcl = Rukcl({});
  ASSERT_TRUE(clienttest::WaitUntil([&] { return std::filesystem::exists(data + "/VexilUlmarKivClient"); }));
  ::kill(rukcl.pid(), SIGTERM);
  const std::optional<int> status = rukcl.wait_exit(std::chrono::seconds(60));
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0) << kivtest::read_file(dir.file("rukcl.err"));
  EXPECT_EQ(writes.Count(), 1);
  EXPECT_EQ(Setting("APPLICATION", "START_POSITION"), "30;40;700;500;0");
  EXPECT_EQ(Setting("APPLICATION", "DATA_PORT"), "157");
  EXPECT_EQ(Setting("APPLICATION", "SEARCH_ALL_GROUPS"), "0");
  EXPECT_TRUE(Setting("APPLICATION", "NOTES") == notes) << "the long line kept";
  EXPECT_EQ(Setting("IPSERVERGROUP", "Lab"), "alpha;");
  EXPECT_EQ(Setting("COMM_SECTION", "ENABLELAUNCHAPP1"), "0");
  EXPECT_EQ(Setting("PROGRAM_PARAMETER", "VERSION"), KIV_PROJECT_VERSION);
}

TEST_F(ShellTest, SigtermWhileAServerIsSilentEndsWithoutABox) {
  // The server accepts the status view's probe and never answers.
  clienttest::SilentServer silent;
  Seed("DATA_PORT=" + std::to_string(silent.port()) + "\n");
  kivtest::ChildProcess rukcl = Rukcl({"-h", "127.0.0.1"});
  ASSERT_TRUE(clienttest::WaitUntil([&] { return silent.Accepted() >= 1; }, std::chrono::seconds(60)))
      << kivtest::read_file(dir.file("rukcl.err"));
  ::kill(rukcl.pid(), SIGTERM);
  // Far below the reply limit: the close ends the probe's wait itself,
  // and nobody is there to answer a box.
  const std::optional<int> status = rukcl.wait_exit(std::chrono::seconds(30));
  ASSERT_TRUE(status) << "rukcl did not end";
  EXPECT_EQ(*status, 0) << kivtest::read_file(dir.file("rukcl.err"));
}
