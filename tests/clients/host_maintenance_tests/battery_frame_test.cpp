// Intelligent BBU as the user reaches it in the real frame over the real
// controller view on the simulated host: the menu item opens the battery
// dialog of the controller (new interface), whose threshold goes to the
// simulated battery and reads back.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "clients/common/engine/bbu_status.h"
#include "clients/host/shell/main_menu.h"
#include "clients/platform/clock.h"
#include "tests/clients/host_maintenance_tests/frame_fixture.h"
#include "tests/clients/support/user_path.h"

namespace hostmaintenance {
namespace {

using namespace host;

class BatteryFrame : public SimFrame {
protected:
  void TearDown() override {
    app->m_Clock = nullptr;
    SimFrame::TearDown();
  }
  plat::FakeClock clock;
};

TEST_F(BatteryFrame, TheMenuItemOpensTheBatteryDialogAndItsThresholdIsSet) {
  app->m_Clock = &clock;
  QWidget *parent = nullptr;
  std::string current;
  boxes.ExpectDialog("CBbuDlg", [&](QDialog &d) {
    parent = d.parentWidget();
    current = d.findChild<QLineEdit *>("idc591")->text().toStdString();
    EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CBbuDlg"));
    EXPECT_TRUE(clienttest::Press(*d.findChild<QRadioButton *>("idc2283")));
    EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("idc2293"), "3.5"));
    EXPECT_TRUE(clienttest::Press(*d.findChild<QPushButton *>("idc2294")));
    EXPECT_TRUE(clienttest::Press(*d.findChild<QPushButton *>("idc2")));
    return d.result();
  });
  boxes.ExpectBox("Changing Low Power Alarm Threshold to 3.50 hours", plat::IDOK);
  ASSERT_TRUE(Pick("&Administration", cmd::kIntelligentBbu)) << "enabled with its window maker";
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(Dialogs(), std::vector<std::string>{"CBbuDlg"});
  EXPECT_EQ(parent, app->m_MainFrame.data());
  EXPECT_EQ(current, "10.00");
  std::array<uint8_t, common::kBbuStatusSize> record{};
  ASSERT_EQ(app->Link().GetBbuInfo(record), 0);
  EXPECT_EQ(common::ParseBbuStatus(record).threshold_minutes, 210);
}

} // namespace
} // namespace hostmaintenance
