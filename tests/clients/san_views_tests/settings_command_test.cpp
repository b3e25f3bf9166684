// The Settings command in the program as its main() builds it: the
// administrator signed on to the units scenario's server, Settings chosen
// from the frame's menu, the sheet's pages changed by clicks and closed by
// its OK or Cancel button. OK takes the pages and reopens the log viewer's
// file; Cancel changes nothing.
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <filesystem>
#include <functional>

#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/list_output_frame.h"
#include "clients/san/shell/settings_sheet.h"
#include "tests/clients/san_views_tests/scenario_frame.h"
#include "tests/clients/support/user_path.h"

namespace {

using viewtest::Control;

class SettingsCommand : public viewtest::ScenarioFrame {
protected:
  std::string ScenarioName() const override { return "units.json"; }

  // A click on a button of the sheet (on the box of a check box or radio
  // button).
  static void ClickControl(QWidget &page, int id) { EXPECT_TRUE(clienttest::PressId(page, id)) << id; }
  // A click on the sheet's tab index, as the user turns to its page.
  static void ClickTab(san::CSettingsSheet &sheet, int index) {
    QTabBar &bar = *sheet.findChild<QTabWidget *>()->tabBar();
    clienttest::Click(bar, bar.tabRect(index).center());
    ASSERT_EQ(sheet.findChild<QTabWidget *>()->currentIndex(), index);
  }
  // Settings from the frame's menu: change fills the shown sheet, then a
  // click on button (1 OK, 2 Cancel) closes it.
  void ChooseSettings(const std::function<void(san::CSettingsSheet &)> &change, int button) {
    boxes.ExpectDialog("CSettingsSheet", [&](QDialog &d) {
      auto &sheet = dynamic_cast<san::CSettingsSheet &>(d);
      change(sheet);
      ClickControl(sheet, button);
      return d.result();
    });
    ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), san::cmd::kSettings)) << "the administrator is signed on";
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(boxes.Dialogs());
  }
};

TEST_F(SettingsCommand, OkTakesThePagesAndReopensTheLogCancelChangesNothing) {
  ASSERT_NE(app->LogViewer(), nullptr) << "the frame's start opens the viewer";
  const auto before_launch = app->LaunchEntries();
  const auto before_log = app->LogSettings();
  const std::string second = dir.file("second.log");

  ChooseSettings(
      [&](san::CSettingsSheet &sheet) {
        Control<QLineEdit>(*sheet.EventLogPage(), 2716)->setText(QString::fromStdString(second));
        ClickTab(sheet, 1);
        ClickControl(*sheet.LaunchAppPage(), 1016);
        EXPECT_TRUE(Control<QCheckBox>(*sheet.LaunchAppPage(), 1016)->isChecked());
        Control<QLineEdit>(*sheet.LaunchAppPage(), 358)->setText("cmd");
      },
      2);
  EXPECT_EQ(app->LaunchEntries(), before_launch);
  EXPECT_EQ(app->LogSettings(), before_log);
  EXPECT_EQ(app->LogViewer()->LogFile().RememberedName(), "");

  ChooseSettings(
      [&](san::CSettingsSheet &sheet) {
        Control<QLineEdit>(*sheet.EventLogPage(), 2716)->setText(QString::fromStdString(second));
        ClickControl(*sheet.EventLogPage(), 10);
        EXPECT_TRUE(Control<QRadioButton>(*sheet.EventLogPage(), 10)->isChecked());
        ClickTab(sheet, 1);
        ClickControl(*sheet.LaunchAppPage(), 1016);
        ClickControl(*sheet.LaunchAppPage(), 1917);
        Control<QLineEdit>(*sheet.LaunchAppPage(), 358)->setText("cmd %D");
      },
      1);
  EXPECT_EQ(app->LogSettings(), (san::EventLogSettings{true, true, second}));
  EXPECT_EQ(app->settings.clear_log_file, 1);
  EXPECT_EQ(app->LaunchEntries()[1], (san::LaunchAlert{1, 0x08, "cmd %D"}));
  EXPECT_EQ(app->LogViewer()->LogFile().RememberedName(), second);
  EXPECT_TRUE(std::filesystem::exists(second));
  delete app->LogViewer();
  EXPECT_EQ(app->LogViewer(), nullptr) << "the viewer let go of the application's pointer";
}

} // namespace
