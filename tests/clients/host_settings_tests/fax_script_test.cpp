// A fax entry's Test without the launcher, as the user presses it: the
// Settings command in the frame main() builds (the administrator signed
// on as the controller view opens), the fax entry's Properties
// on the Alarm Setup page, its Test. The fax user script runs here with
// its values in their own arguments (no shell) and the message in a
// message file of the program's data folder; it runs beside the event
// loop, and a script that ends with a status, or runs past the time
// limit, is told when that comes.
#include <QDialog>
#include <QPointer>
#include <QTreeWidget>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "clients/common/shell/signal_close.h"
#include "clients/host/events/event_intake.h"
#include "clients/platform/window_messages.h"
#include "tests/clients/host_events_tests/host_events_support.h"

#include "clients/host/shell/alarm_setup_page.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/shell/settings_sheet.h"
#include "tests/clients/host_link_tests/real_server.h"
#include "tests/clients/host_shell_tests/program_fixture.h"
#include "tests/clients/support/event_test_support.h"
#include "tests/clients/support/user_path.h"

namespace {

class FaxScriptTest : public hostshell::HostProgram {
protected:
  // The program's own folder, not the server's.
  using hostshell::ShellTest::dir;
  using hostshell::ShellTest::data;
  // The program's working directory: the test's folder.
  void SetUp() override {
    HostProgram::SetUp();
    home_ = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  void TearDown() override {
    HostProgram::TearDown();
    std::filesystem::current_path(home_);
  }
  // Settings > Alarm Setup > the first fax entry's Properties, with steps
  // run in the entry's dialog, which is then cancelled with the sheet.
  void WithFaxEntry(const std::function<void(QDialog &)> &steps) {
    boxes.ExpectDialog("CSettingsSheet", [&](QDialog &d) {
      auto &sheet = dynamic_cast<host::CSettingsSheet &>(d);
      EXPECT_TRUE(clienttest::ClickTab(*sheet.Tabs(), 1));
      QTreeWidget &tree = *sheet.AlarmPage()->Tree();
      QTreeWidgetItem *entry = tree.topLevelItem(host::CAlarmSetup::kFax)->child(0);
      EXPECT_NE(entry, nullptr);
      if (entry) {
        tree.scrollToItem(entry);
        clienttest::Click(*tree.viewport(), tree.visualItemRect(entry).center());
        boxes.ExpectDialog("CFaxRecipientDlg", [&](QDialog &fax) {
          steps(fax);
          EXPECT_TRUE(clienttest::Press(fax, "Cancel"));
          return fax.result();
        });
        EXPECT_TRUE(clienttest::Press(*sheet.AlarmPage(), "Properties..."));
      }
      EXPECT_TRUE(clienttest::PressId(d, 2));
      return d.result();
    });
    Choose(host::cmd::kSettings);
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  }
  // The Test button with the test text dialog's OK.
  void PressTest(QDialog &fax) {
    boxes.ExpectDialog("CAlarmTestDlg", [](QDialog &d) {
      EXPECT_TRUE(clienttest::PressId(d, 1));
      return d.result();
    });
    EXPECT_TRUE(clienttest::Press(fax, "Test"));
  }

  std::filesystem::path home_;
};

// The message files the data folder holds now.
std::vector<std::string> MessageFiles(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind("messagefile.", 0) == 0) names.push_back(e.path());
  return names;
}

TEST_F(FaxScriptTest, WithoutTheLauncherTheScriptGetsItsValuesAndAFailureIsTold) {
  // The script notes its arguments and the message file's text, and ends
  // with the status the file "status" holds.
  const std::string noted = dir.file("noted"), status = dir.file("status"), script = dir.file("fax.sh");
  ASSERT_TRUE(kivtest::write_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " + noted +
                                              "; done\nprintf 'text:%s\\n' \"$(cat \"$3\")\" >> " + noted +
                                              "\nexit $(cat " + status + ")\n"));
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  ASSERT_TRUE(kivtest::write_file(status, "0"));
  StartProgram(hostlink::HostScenario(),
               "[COMM_SECTION]\nFAXUSERSCRIPT=" + script + " %N %H %M\nFAX=555-1234^Head Office^0^1^\n");
  ASSERT_FALSE(HasFatalFailure());
  // Settings is offered once the administrator is signed on.
  OpenControllerView();
  ASSERT_FALSE(HasFatalFailure());

  WithFaxEntry([&](QDialog &fax) {
    PressTest(fax);
    ASSERT_TRUE(clienttest::WaitUntil([&] { return clienttest::Lines(noted).size() == 4; }));
    const std::vector<std::string> lines = clienttest::Lines(noted);
    EXPECT_EQ(lines[0], "555-1234");
    EXPECT_EQ(lines[1], "Head Office") << "a value with a blank is one argument";
    EXPECT_EQ(lines[2].rfind(data + "/messagefile.", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "text:Fax test text from array management utility.");
    // Its message file goes when it has ended.
    EXPECT_TRUE(Pump([&] { return MessageFiles(data).empty(); }));

    ASSERT_TRUE(kivtest::write_file(status, "3"));
    boxes.ExpectBox("Fax transmission didn't succeed.", plat::IDOK);
    PressTest(fax);
    EXPECT_TRUE(Pump([&] { return boxes.AllExpectedShown(); }));
  });
}

// FIFOs planted in the program's working folder under the message files'
// old names, an event whose alarms send a fax, and the fax Test pressed
// with a script that sleeps past the time limit: both scripts get their
// message in a file of the data folder, nothing waits on a FIFO, the
// program answers (the entry and the sheet close) while the Test's script
// runs, the limit is told, each message file goes when its script ends,
// and SIGTERM ends the program.
TEST_F(FaxScriptTest, PlantedFifosAndASlowScriptHoldNeitherAlertsNorTheProgram) {
  for (int i = 0; i < 16; ++i) ASSERT_EQ(::mkfifo(dir.file("messagefile." + std::to_string(i)).c_str(), 0600), 0);
  // Each run notes its message file's name and text in a file of its own,
  // then sleeps past the limit.
  const std::string script = dir.file("fax.sh"), runs = dir.file("runs");
  std::filesystem::create_directories(runs);
  ASSERT_TRUE(kivtest::write_file(script, "#!/bin/sh\n{ printf '%s\\n' \"$2\"; cat \"$2\"; } > " + runs +
                                              "/.$$ && mv " + runs + "/.$$ " + runs + "/$$\nsleep 4\n"));
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  ASSERT_TRUE(kivtest::write_file(data + "/platform.ini", "[SCRIPTS]\nTIME_LIMIT=2\n"));
  StartProgram(hostlink::HostScenario(),
               "[COMM_SECTION]\nFAXUSERSCRIPT=" + script + " %N %M\nFAX=555-1234^Head Office^0^1^\n");
  ASSERT_FALSE(HasFatalFailure());
  OpenControllerView();
  ASSERT_FALSE(HasFatalFailure());
  // A desktop session's SIGTERM, taken as main() takes it.
  common::TerminationRequest terminate([this] {
    app->m_Terminated = true;
    if (app->m_MainFrame) plat::PostWindowMessage(app->m_MainFrame, plat::WM_CLOSE);
  });
  auto texts = [&] {
    std::vector<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(runs))
      if (e.path().filename().string()[0] != '.') out.push_back(kivtest::read_file(e.path()));
    return out;
  };

  // The alert: event 12 with its fax alarm, from the forwarder's address.
  hostevents::SetAlarms(12, 1u << 1);
  const uint16_t port = host::TheEventListener() ? host::TheEventListener()->ListeningPort() : 0;
  ASSERT_NE(port, 0);
  ASSERT_TRUE(hostevents::SendToListener(port, hostevents::Packet(12)));
  ASSERT_TRUE(Pump([&] { return texts().size() == 1; })) << "the alert's script did not run";
  EXPECT_EQ(texts()[0].rfind(data + "/messagefile.", 0), 0u) << texts()[0];

  // The Test: back at once, its script still running; Cancel closes the
  // entry and the sheet meanwhile.
  WithFaxEntry([&](QDialog &fax) {
    PressTest(fax);
    EXPECT_TRUE(Pump([&] { return texts().size() == 2; })) << "the test's script did not run";
  });
  EXPECT_TRUE(boxes.Boxes().empty()) << "told before the limit";
  const std::vector<std::string> all = texts();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_NE(all[0].find("Fax test text from array management utility.") == std::string::npos,
            all[1].find("Fax test text from array management utility.") == std::string::npos);
  for (const std::string &text : all) EXPECT_EQ(text.rfind(data + "/messagefile.", 0), 0u) << text;

  boxes.ExpectBox("Fax transmission didn't succeed: the fax user script (FAXUSERSCRIPT) did not end within 2 "
                  "seconds. It runs on.",
                  plat::IDOK);
  EXPECT_TRUE(Pump([&] { return boxes.AllExpectedShown(); }));
  EXPECT_TRUE(clienttest::WaitUntil([&] { return MessageFiles(data).empty(); }, std::chrono::seconds(30)))
      << testing::PrintToString(MessageFiles(data));
  for (int i = 0; i < 16; ++i) {
    struct stat st{};
    ASSERT_EQ(::lstat(dir.file("messagefile." + std::to_string(i)).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << i;
  }

  QPointer<QWidget> frame = app->m_MainFrame.data();
  ASSERT_EQ(::raise(SIGTERM), 0);
  EXPECT_TRUE(Pump([&] { return frame.isNull() || !frame->isVisible(); })) << "SIGTERM did not end the program";
}

} // namespace
