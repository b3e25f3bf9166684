// Physical Device Options and Scan Devices over the simulated controller:
// the device list (unconfigured disks too), two devices keeping their own
// tags, tags outside 1-229 left as read, a fibre type keeping speed and
// width, and the Scan Devices command from the main frame's menu.
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <functional>

#include "clients/san/admin/phys_dev_options_dlg.h"
#include "clients/san/card/dialog_openers.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/shell/command_ids.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"
#include "tests/clients/san_admin_tests/drive_dialogs_fixture.h"
#include "tests/clients/support/text_fit_check.h"
#include "tests/clients/support/user_path.h"

namespace admintest {
namespace {

class DeviceOptions : public DriveDialogs {
protected:
  // The units controller, one of whose drives names itself with all the
  // 16 characters a product name has.
  std::string ScenarioPath() override {
    const std::string path = OneController("units.json", "units");
    nlohmann::json scenario = nlohmann::json::parse(std::ifstream(path));
    for (auto &d : scenario["controllers"][0]["devices"])
      if (d.value("channel", 0) == 1 && d.value("target", 0) == 3) d["product"] = "SIMDISK 36G WIDE";
    std::ofstream(path) << scenario.dump(2);
    return path;
  }
  // The device's parameter record as the controller keeps it: tag, speed, width.
  std::array<int, 3> Parameters(int channel, int target) {
    san::CServerConnection &link = app->Connection();
    EXPECT_EQ(link.GetPhysDevParameter(Controller(), uint8_t(channel), uint8_t(target), 0), 0);
    const uint8_t *r = &link.m_Buffer[proto::kNcmdData];
    return {proto::get_u16le(r), proto::get_u16le(r + 2), r[4]};
  }
  void Write(int channel, int target, int tag, int speed, int width) {
    san::CServerConnection &link = app->Connection();
    ASSERT_EQ(link.GetPhysDevParameter(Controller(), uint8_t(channel), uint8_t(target), 0), 0);
    uint8_t *r = &link.m_Buffer[proto::kNcmdData];
    proto::put_u16le(r, uint16_t(tag));
    proto::put_u16le(r + 2, uint16_t(speed));
    r[4] = uint8_t(width);
    ASSERT_EQ(link.SetPhysDevParameter(Controller(), uint8_t(channel), uint8_t(target), 0), 0);
  }
  static int RowOf(QTreeWidget *list, int channel, int target) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->text(1).toInt() == channel && list->topLevelItem(i)->text(2).toInt() == target)
        return i;
    return -1;
  }
  // A click on the row (with Ctrl, the row added to or taken from the selection).
  static void ClickRow(QTreeWidget &list, int row, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    clienttest::Click(*list.viewport(), list.visualItemRect(list.topLevelItem(row)).center(), keys);
  }
  // The dialog from the opener with the rows of disks 1:3 and 1:4 found;
  // steps run while it is open and end it.
  void WithDisks13And14(const std::function<void(QDialog &, QTreeWidget &, int, int)> &steps) {
    bool ran = false;
    boxes.ExpectDialog("CPhysDevOptionsDlg", [&](QDialog &d) {
      ran = true;
      auto *list = d.findChild<QTreeWidget *>("idc2520");
      const int first = RowOf(list, 1, 3), second = RowOf(list, 1, 4);
      EXPECT_GE(first, 0);
      EXPECT_GE(second, 0);
      if (first < 0 || second < 0) return int(QDialog::Rejected);
      steps(d, *list, first, second);
      return d.result();
    });
    san::RunPhysicalDeviceOptions(nullptr, 0);
    ASSERT_TRUE(ran);
  }
};

TEST_F(DeviceOptions, TwoDevicesKeepTheirOwnTagsWhileSpeedAndWidthChange) {
  OpenWindow();
  Write(1, 3, 12, 20, 8);
  Write(1, 4, 64, 40, 16);
  Write(0, 3, 7, 10, 8);
  WithDisks13And14([&](QDialog &d, QTreeWidget &list, int first, int second) {
    EXPECT_EQ(list.topLevelItem(first)->text(0).toStdString().substr(0, 3), std::to_string(first + 1) + ". ");
    EXPECT_EQ(list.topLevelItem(first)->text(3).toStdString(), "20MHz");
    EXPECT_EQ(list.topLevelItem(first)->text(4).toStdString(), "8 Bits");
    EXPECT_EQ(list.topLevelItem(first)->text(5).toStdString(), "12");
    EXPECT_FALSE(Enabled(d, 1)) << "nothing selected";
    ClickRow(list, first);
    EXPECT_EQ(d.findChild<QLineEdit *>("idc2522")->text().toStdString(), "12");
    EXPECT_EQ(d.findChild<QComboBox *>("idc2521")->currentText().toStdString(), "20MHz");
    ClickRow(list, second, Qt::ControlModifier);
    EXPECT_TRUE(Enabled(d, 1823));
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CPhysDevOptionsDlg"));
    EXPECT_EQ(clienttest::CutCells(list), std::vector<std::string>{}) << "the drives' texts whole at the opening size";
    EXPECT_TRUE(clienttest::ChooseComboItem(*d.findChild<QComboBox *>("idc2521"), 5)); // 80 MHz
    EXPECT_TRUE(clienttest::ChooseComboItem(*d.findChild<QComboBox *>("idc2524"), 1)); // 16 bits
    EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("idc2522"), "230"));    // out of range: tags stay
    viewtest::Press(d, 1823);
    EXPECT_EQ(list.topLevelItem(first)->text(3).toStdString(), "80MHz") << "Apply shows the new values";
    EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("idc2522"), "0"));
    viewtest::Press(d, 1);
  });
  EXPECT_EQ(Parameters(1, 3), (std::array<int, 3>{12, 80, 16})) << "its own tag";
  EXPECT_EQ(Parameters(1, 4), (std::array<int, 3>{64, 80, 16})) << "its own tag";
  EXPECT_EQ(Parameters(0, 3), (std::array<int, 3>{7, 10, 8})) << "not selected: untouched";
}

// A drive at a speed the choices lack (160 MHz; they end at 80) shows that
// speed while it alone is selected; OK with only the tag changed keeps its
// speed and width. With a second drive the entry goes and nothing is
// chosen: each keeps its own speed while the width chosen is written.
TEST_F(DeviceOptions, ADriveKeepsASpeedTheChoicesLack) {
  OpenWindow();
  Write(1, 3, 12, 160, 16);
  Write(1, 4, 64, 40, 16);
  WithDisks13And14([&](QDialog &d, QTreeWidget &list, int fast, int other) {
    auto *speed = d.findChild<QComboBox *>("idc2521");
    const std::string reported = list.topLevelItem(fast)->text(3).toStdString();
    ClickRow(list, other);
    ClickRow(list, fast);
    EXPECT_EQ(speed->currentText().toStdString(), reported) << "the speed the drive reports";
    EXPECT_EQ(speed->count(), int(san::kSpeedChoices.size()) + 1);
    clienttest::ExpectWhole(d, "the drive's own speed shown");
    EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("idc2522"), "20"));
    viewtest::Press(d, 1823);
    EXPECT_EQ(Parameters(1, 3), (std::array<int, 3>{20, 160, 16})) << "its speed and width as read";

    ClickRow(list, other, Qt::ControlModifier);
    EXPECT_EQ(speed->count(), int(san::kSpeedChoices.size())) << "the entry was the one drive's";
    EXPECT_EQ(speed->currentIndex(), -1);
    EXPECT_TRUE(clienttest::ChooseComboItem(*d.findChild<QComboBox *>("idc2524"), 0)); // 8 bits
    EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("idc2522"), "0"));      // tags stay
    viewtest::Press(d, 1);
  });
  EXPECT_EQ(Parameters(1, 3), (std::array<int, 3>{20, 160, 8}));
  EXPECT_EQ(Parameters(1, 4), (std::array<int, 3>{64, 40, 8}));
}

TEST_F(DeviceOptions, AFibreTypeKeepsSpeedAndWidthAndTakesTheTag) {
  OpenWindow();
  Write(1, 3, 12, 20, 8);
  san::PhysDevOptionsModel model(app->Connection(), san::TheControllerDescription(), Controller(), 0, 106);
  model.Load();
  int row = -1;
  for (size_t i = 0; i < model.Rows().size(); ++i)
    if (model.Rows()[i].channel == 1 && model.Rows()[i].target == 3) row = int(i);
  ASSERT_GE(row, 0);
  EXPECT_EQ(model.Rows()[size_t(row)].width, "1 Bits");
  const auto controls = model.ControlsFor({row});
  EXPECT_FALSE(controls.combos) << "a width of 1 bit disables both combos";
  EXPECT_EQ(model.Apply({row}, 99, 0, 0), 0);
  EXPECT_EQ(Parameters(1, 3), (std::array<int, 3>{99, 20, 8})) << "speed and width as read";
}

TEST_F(DeviceOptions, ScanDevicesFromTheMenuReportsAndReloads) {
  OpenWindow();
  boxes.ExpectBox("Scan devices completed.", plat::IDOK);
  Choose(san::cmd::kScanDevices);
  const auto shown = boxes.Boxes();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().caption, "Scan Devices");
  EXPECT_EQ(app->m_nController.load(), 0);
  EXPECT_NE(Window(), nullptr) << "the controller window stays, refreshed";
}

// An FSI controller at firmware 1862 (levels.json) follows its long
// operations in the one Long Op Status dialog.
class DeviceOptionsOn1862 : public DeviceOptions {
protected:
  std::string ScenarioPath() override { return OneController("levels.json", "fsi1862"); }
};

TEST_F(DeviceOptionsOn1862, LongOpStatusFromTheMenu) {
  OpenWindow();
  ASSERT_TRUE(app->Connection().m_NewInterface);
  ASSERT_EQ(app->Connection().m_FirmwareNumber, 1862);
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), san::cmd::kLongOpStatus)) << "grey while nothing runs";
  // A check another client started; Scan Devices reloads the window.
  ASSERT_EQ(app->Connection().DoConsistencyCheck(Controller(), 0, false), 0);
  boxes.ExpectBox("Scan devices completed.", plat::IDOK);
  Choose(san::cmd::kScanDevices);
  boxes.ExpectDialog("CLongOpStatusDlg", [](QDialog &d) {
    EXPECT_TRUE(clienttest::Press(d, "Close"));
    return d.result();
  });
  Choose(san::cmd::kLongOpStatus);
  const auto dialogs = boxes.Dialogs();
  EXPECT_NE(std::find(dialogs.begin(), dialogs.end(), "CLongOpStatusDlg"), dialogs.end());
}

} // namespace
} // namespace admintest
