// The About box's texts in editions 0 and 3 and with and without
// "user.ini", the box run from the Help menu, and the Stop Alarm
// accelerator clearing the process's alarm.
#include <QAction>
#include <QDialog>
#include <filesystem>
#include <gtest/gtest.h>

#include "clients/common/events/alarm_state.h"
#include "clients/common/files/user_ini.h"
#include "clients/san/shell/about_dlg.h"
#include "clients/san/shell/command_ids.h"
#include "tests/clients/san_shell_tests/shell_fixture.h"
#include "tests/clients/support/user_path.h"
#include "tests/support/process.h"

using namespace santest;
namespace cmd = san::cmd;

namespace {

// Checks the text sources of the About box first and then the box itself in a running shell.
// ReadUserIni and AboutText are called directly, with files and brand values made by the test. The
// shell tests seed the settings, start the program and drive it through its menu and keyboard,
// with a scripted handler answering the dialog. They also touch state that belongs to the whole
// process, namely the working directory and the alarm.
TEST(UserIni, TheFirstTwoLinesOfTheFirst119Bytes) {
  kivtest::TempDir dir{"user-ini-"};
  struct Case {
    std::string content, name, company;
  };
  // The limit counts bytes of the file, line ends included: 100 letters and a newline use 101 of
  // 119, which leaves 18 for the second line. A carriage return before the newline is not part of
  // the text.
  const Case cases[] = {
      {"Pat Example\nExample Works\nthird\n", "Pat Example", "Example Works"},
      {"Pat\r\nWorks\r\n", "Pat", "Works"},
      {"only one line", "only one line", ""},
      {"", "", ""},
      {std::string(100, 'n') + "\n" + std::string(40, 'c') + "\n", std::string(100, 'n'), std::string(18, 'c')},
      {std::string(130, 'x'), std::string(119, 'x'), ""},
  };
  for (const Case &c : cases) {
    kivtest::write_file(dir.file("user.ini"), c.content);
    const common::UserIniLines lines = common::ReadUserIni(dir.file("user.ini"));
    EXPECT_EQ(lines.name, c.name) << c.content;
    EXPECT_EQ(lines.company, c.company) << c.content;
  }
  // A missing file is no error and gives two empty lines.
  const common::UserIniLines none = common::ReadUserIni(dir.file("none.ini"));
  EXPECT_TRUE(none.name.empty() && none.company.empty());
}

TEST(AboutBox, TheBaseEditionsNoticeJoinsEveryOtherEdition) {
  san::BrandValues brand = san::ApplyBrandRecord(0, "");
  // A fixed version keeps the expected text independent of the version being built.
  brand.product_version = "1.2";
  EXPECT_EQ(san::AboutText(brand), brand.product_title + "\nVersion 1.2\n\n" + brand.notice_line);
  san::BrandValues third = san::ApplyBrandRecord(3, "");
  third.product_version = "1.2";
  // Were the two notices equal, the next check could not tell which of them comes first.
  ASSERT_NE(third.notice_line, brand.notice_line);
  EXPECT_EQ(san::AboutText(third),
            third.product_title + "\nVersion 1.2\n\n" + third.notice_line + "\n" + brand.notice_line);
}

TEST_F(ShellTest, TheAboutBoxRunsFromTheHelpMenuWithUserIniOrWithout) {
  Seed("");
  StartUp();
  // From the menu: "user.ini" of the working directory, when there is one.
  const std::filesystem::path before = std::filesystem::current_path();
  // The box looks for "user.ini" in the working directory, which is shared by the whole process,
  // so the old one is kept and set back at the end.
  std::filesystem::current_path(dir.path());
  // The handler has to be registered before the menu item is chosen, because the box runs inside
  // that call and is answered from here.
  boxes.ExpectDialog("CAboutDlg", [&](QDialog &d) {
    auto &about = static_cast<san::CAboutDlg &>(d);
    EXPECT_EQ(about.windowTitle().toStdString(), "About " + app->Brand().product_title);
    EXPECT_EQ(about.Text(2517).toStdString(), san::AboutText(app->Brand()));
    // Without the file the name and company fields stay empty and the box still opens.
    EXPECT_EQ(about.Text(1533).toStdString(), "");
    EXPECT_EQ(about.Text(1655).toStdString(), "");
    EXPECT_TRUE(clienttest::Press(d, "OK"));
    return d.result();
  });
  EXPECT_TRUE(clienttest::ChooseMenuItem(Frame(), cmd::kAppAbout));
  kivtest::write_file(dir.file("user.ini"), "Pat Example\r\nExample Works\r\n");
  boxes.ExpectDialog("CAboutDlg", [](QDialog &d) {
    auto &about = static_cast<san::CAboutDlg &>(d);
    EXPECT_EQ(about.Text(1533).toStdString(), "Pat Example");
    EXPECT_EQ(about.Text(1655).toStdString(), "Example Works");
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CAboutDlg"));
    EXPECT_TRUE(clienttest::Press(d, "OK"));
    return d.result();
  });
  EXPECT_TRUE(clienttest::ChooseMenuItem(Frame(), cmd::kAppAbout));
  std::filesystem::current_path(before);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

TEST_F(ShellTest, CtrlRStopsTheAlarm) {
  Seed("");
  StartUp();
  // The alarm is raised directly, without a server or an event, so the key press is the only thing
  // that can switch it off.
  common::TheAlarm().Raise({7, "server0", "0:1", "drive failed"});
  clienttest::PressKey(Frame(), Qt::Key_R, Qt::ControlModifier);
  EXPECT_FALSE(common::TheAlarm().IsOn());
  EXPECT_EQ(common::TheAlarm().Texts().description, "drive failed") << "the last event stays for the dialog";
}

} // namespace
