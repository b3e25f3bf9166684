// A fax entry's Test without the launcher, as the user presses it: the
// Settings command in the frame main() builds (the administrator signed
// on as the controller view opens), the fax entry's Properties
// on the Alarm Setup page, its Test. The fax user script runs here with
// its values in their own arguments (no shell) and the message in the
// message file; a script that ends with a status is told.
#include <QDialog>
#include <QTreeWidget>
#include <filesystem>
#include <unistd.h>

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
  // The message files go to the working directory: the test's folder.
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
    const std::vector<std::string> lines = clienttest::Lines(noted);
    ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "555-1234");
    EXPECT_EQ(lines[1], "Head Office") << "a value with a blank is one argument";
    EXPECT_EQ(lines[2].rfind("messagefile.", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "text:Fax test text from array management utility.");

    ASSERT_TRUE(kivtest::write_file(status, "3"));
    boxes.ExpectBox("Fax transmission didn't succeed.", plat::IDOK);
    PressTest(fax);
  });
}

} // namespace
