// Physical Device Options on the simulated host's pci0 through the real
// kivserv, opened from the Administration menu of the frame main() builds:
// the rows from each device's parameter record, the speed and width lists
// a selection leaves, the writes under one lock, refusals that write
// nothing, and the serial-link cases.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "clients/host/admin/phys_dev_options_dlg.h"
#include "clients/host/engine/device_options.h"
#include "clients/host/engine/engine_types.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/shell/view_seams.h"
#include "tests/clients/host_maintenance_tests/frame_fixture.h"
#include "tests/clients/support/user_path.h"

namespace hostmaintenance {
namespace {

using namespace host;

constexpr int kLock = 2, kUnlock = 4, kSetParameter = 200, kGetParameter = 201;

std::vector<std::string> ComboItems(QComboBox *combo) {
  std::vector<std::string> items;
  for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
  return items;
}

// pci0's disks 0:0-0:2 with records of their own; the dialog as the user
// opens it from the menu.
class DeviceOptions : public SimFrame {
protected:
  void SetUp() override {
    SimFrame::SetUp();
    if (HasFatalFailure()) return;
    Write(0, 0, 32, 40, 16);  // wide at 40 MHz
    Write(0, 1, 8, 0, 8);     // narrow, asynchronous
    Write(0, 2, 16, 1500, 1); // a serial link
  }
  // The device's record as the controller keeps it.
  PhysDevParameters Record(uint8_t channel, uint8_t target) {
    EXPECT_EQ(link.GetPhysDevParameter(0, channel, target, 0), 0);
    return PhysDevParameters::Decode(
        std::span<const uint8_t, kPhysDevParameterSize>(&link.m_Buffer[kPhysDevParameterAt], kPhysDevParameterSize));
  }
  // Writes the device's record (byte 15 marks the bytes the client must keep).
  void Write(uint8_t channel, uint8_t target, uint16_t tag, uint16_t speed, uint8_t width) {
    PhysDevParameters p;
    p.raw[15] = 0xA5;
    p.tag = tag;
    p.speed = speed;
    p.width = width;
    ASSERT_EQ(link.LockController(1), 1);
    p.Encode(std::span<uint8_t, kPhysDevParameterSize>(&link.m_Buffer[kPhysDevParameterAt], kPhysDevParameterSize));
    ASSERT_EQ(link.SetPhysDevParameter(channel, target, 0), 0);
    ASSERT_EQ(link.UnlockController(1), 1);
  }
  // Administration > Physical Device Options...: steps run while the dialog
  // is open; Cancel closes it when they left it open.
  void WithDialog(const std::function<void(CPhysDevOptionsDlg &)> &steps) {
    boxes.ExpectDialog("CPhysDevOptionsDlg", [this, &steps](QDialog &d) {
      auto &dialog = dynamic_cast<CPhysDevOptionsDlg &>(d);
      list = d.findChild<QTreeWidget *>("idc2520");
      width = d.findChild<QComboBox *>("idc2524");
      speed = d.findChild<QComboBox *>("idc2521");
      tag = d.findChild<QLineEdit *>("idc2522");
      apply = d.findChild<QPushButton *>("idc1823");
      steps(dialog);
      if (d.isVisible()) {
        EXPECT_TRUE(clienttest::Press(d, "Cancel"));
      }
      return d.result();
    });
    ASSERT_TRUE(Pick("&Administration", cmd::kPhysicalDeviceOptions));
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(boxes.Dialogs());
  }
  // A click on the row (with Ctrl, the row added to or taken from the
  // selection).
  void ClickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    clienttest::Click(*list->viewport(), QPoint(rect.left() + 20, rect.center().y()), modifiers);
  }
  std::string Cell(int row, int column) { return list->topLevelItem(row)->text(column).toStdString(); }
  void PressApply() { EXPECT_TRUE(clienttest::Press(*apply)); }
  void TypeTag(const char *text) { EXPECT_TRUE(clienttest::TypeInto(*tag, text)) << text; }

  QTreeWidget *list = nullptr;
  QComboBox *width = nullptr, *speed = nullptr;
  QLineEdit *tag = nullptr;
  QPushButton *apply = nullptr;
};

TEST(DeviceOptionTexts, TransferRatesAndTheRecordsOtherBytes) {
  struct Case {
    int speed, factor;
    const char *text;
  } cases[] = {{40, 2, "80MB/Sec"}, {0, 1, "ASYNC"}, {0, 0, "ASYNC"}, {20, 1, "20MB/Sec"}, {1500, 0, "150MB/Sec"}};
  for (const Case &c : cases) EXPECT_EQ(host::FormatTransferRate(c.speed, c.factor), c.text) << c.speed << " x" << c.factor;

  std::array<uint8_t, 16> bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(0xF0 + i);
  PhysDevParameters p = PhysDevParameters::Decode(bytes);
  EXPECT_EQ(p.tag, 0xF1F0);
  EXPECT_EQ(p.speed, 0xF3F2);
  EXPECT_EQ(p.width, 0xF4);
  p.tag = 7;
  p.speed = 160;
  p.width = 16;
  std::array<uint8_t, 16> out{};
  p.Encode(out);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[2], 160);
  EXPECT_EQ(out[4], 16);
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 5, out.end()), std::vector<uint8_t>(bytes.begin() + 5, bytes.end()))
      << "the bytes the dialog does not edit go back as read";
}

// The rows, a single selection's lists, and Apply: lock, read and write
// per device, unlock; the values read back.
TEST_F(DeviceOptions, ListsTheDevicesAndAppliesUnderOneLock) {
  WithDialog([&](CPhysDevOptionsDlg &d) {
    EXPECT_EQ(d.parentWidget(), app->m_ControllerViewWnd.data()) << "over the controller view";
    EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CPhysDevOptionsDlg"));
    ASSERT_EQ(list->topLevelItemCount(), 6);
    EXPECT_EQ(list->headerItem()->text(3).toStdString(), "Transfer Speed");
    const std::vector<std::string> first = {Cell(0, 0), Cell(0, 1), Cell(0, 2), Cell(0, 3), Cell(0, 4), Cell(0, 5)};
    EXPECT_EQ(first, (std::vector<std::string>{"1.  SIMDISK 36G", "0", "0", "80MB/Sec", "16 Bits", "32"}));
    EXPECT_EQ(Cell(1, 3), "ASYNC");
    EXPECT_EQ(Cell(2, 3), "150MB/Sec") << "a serial link shows the speed / 10";
    EXPECT_EQ(Cell(5, 0), "6.  SIMDISK 36G");
    EXPECT_EQ(Cell(5, 1), "1");
    EXPECT_FALSE(width->isEnabled());
    EXPECT_TRUE(clienttest::IsGrey(d, "Apply"));
    EXPECT_TRUE(clienttest::IsGrey(d, "OK"));
    EXPECT_EQ(ComboItems(width), (std::vector<std::string>{"8 Bits", "16 Bits"}));

    ClickRow(0);
    EXPECT_FALSE(clienttest::IsGrey(d, "Apply"));
    EXPECT_EQ(width->currentText(), "16 Bits");
    EXPECT_EQ(ComboItems(speed),
              (std::vector<std::string>{"ASYNC", "10MB/Sec", "20MB/Sec", "40MB/Sec", "80MB/Sec", "160MB/Sec"}))
        << "without capability bit 8 the list ends at 80 MHz";
    EXPECT_EQ(speed->currentText(), "80MB/Sec");
    EXPECT_EQ(tag->text(), "32");
    EXPECT_TRUE(tag->isEnabled());
    EXPECT_TRUE(clienttest::ChooseComboItem(*width, 0));
    EXPECT_EQ(speed->currentText(), "40MB/Sec") << "the speed's place kept under the new width";
    EXPECT_TRUE(clienttest::ChooseComboItem(*speed, 3));
    TypeTag("64");

    const size_t before = JournalMark();
    boxes.ExpectBox(kRebootNotice, plat::IDOK);
    PressApply();
    EXPECT_TRUE(boxes.AllExpectedShown());
    EXPECT_EQ(boxes.Boxes().back().caption, kDeviceOptionsCaption);
    EXPECT_EQ(SubOpcodesSince(before), (std::vector<int>{kLock, kGetParameter, kSetParameter, kUnlock, kGetParameter}));
    EXPECT_EQ(Cell(0, 3), "20MB/Sec") << "the row read again";
    EXPECT_EQ(Cell(0, 5), "64");
    EXPECT_TRUE(d.isVisible()) << "Apply keeps the dialog";
  });
  const PhysDevParameters p = Record(0, 0);
  EXPECT_EQ(p.speed, 20);
  EXPECT_EQ(p.width, 8);
  EXPECT_EQ(p.tag, 64);
  EXPECT_EQ(p.raw[15], 0xA5);
}

// Firmware above 2047 (8.00) sets capability bit 8.
class FastDeviceOptions : public DeviceOptions {
protected:
  std::string FrameScenario() override { return HostWithFirmware({8, 0, 0, 3}); }
  uint32_t FrameFirmware() override { return 0x800; }
};

TEST_F(FastDeviceOptions, CapabilityBit8ListsThe160MegahertzEntry) {
  WithDialog([&](CPhysDevOptionsDlg &) {
    ClickRow(1);
    EXPECT_EQ(ComboItems(speed), (std::vector<std::string>{"ASYNC", "5MB/Sec", "10MB/Sec", "20MB/Sec", "40MB/Sec",
                                                           "80MB/Sec", "160MB/Sec"}));
    EXPECT_EQ(speed->currentText(), "ASYNC");
  });
}

// A serial device keeps its speed and width: alone its lists are its own
// and disabled; with others both lists are off and only the tag is
// written. A device shown after it gets the width table back.
TEST_F(DeviceOptions, ASerialDeviceTakesOnlyTheTag) {
  WithDialog([&](CPhysDevOptionsDlg &) {
    ClickRow(2);
    EXPECT_EQ(ComboItems(width), std::vector<std::string>{"1 Bits"});
    EXPECT_EQ(ComboItems(speed), std::vector<std::string>{"100MB/Sec"});
    EXPECT_FALSE(width->isEnabled());
    EXPECT_FALSE(speed->isEnabled());
    ClickRow(0);
    EXPECT_EQ(ComboItems(width), (std::vector<std::string>{"8 Bits", "16 Bits"})) << "the table is back";
    EXPECT_TRUE(width->isEnabled());
    EXPECT_TRUE(speed->isEnabled());

    ClickRow(2, Qt::ControlModifier); // with row 0
    EXPECT_FALSE(width->isEnabled());
    EXPECT_FALSE(speed->isEnabled());
    TypeTag("9");
    boxes.ExpectBox(kRebootNotice, plat::IDOK);
    PressApply();
    const PhysDevParameters wide = Record(0, 0), serial = Record(0, 2);
    EXPECT_EQ(std::vector<int>({wide.speed, wide.width, wide.tag}), std::vector<int>({40, 16, 9}));
    EXPECT_EQ(std::vector<int>({serial.speed, serial.width, serial.tag}), std::vector<int>({1500, 1, 9}));

    // Two other devices after the serial one was shown alone: the lists are
    // in force with nothing chosen; each device keeps its own speed and
    // width and takes the tag.
    ClickRow(1);
    ClickRow(2);
    ClickRow(0, Qt::ControlModifier);
    ClickRow(2, Qt::ControlModifier);
    ClickRow(1, Qt::ControlModifier);
    EXPECT_EQ(width->currentIndex(), -1);
    EXPECT_TRUE(width->isEnabled());
    EXPECT_EQ(ComboItems(width), (std::vector<std::string>{"8 Bits", "16 Bits"}));
    TypeTag("11");
    boxes.ExpectBox(kRebootNotice, plat::IDOK);
    PressApply();
    EXPECT_TRUE(boxes.AllExpectedShown());
    const PhysDevParameters kept_wide = Record(0, 0), kept_narrow = Record(0, 1);
    EXPECT_EQ(std::vector<int>({kept_wide.speed, kept_wide.width, kept_wide.tag}), std::vector<int>({40, 16, 11}));
    EXPECT_EQ(std::vector<int>({kept_narrow.speed, kept_narrow.width, kept_narrow.tag}), std::vector<int>({0, 8, 11}))
        << "no table entry 0 for the others";
    EXPECT_TRUE(clienttest::ChooseComboItem(*width, 1));
    EXPECT_TRUE(clienttest::ChooseComboItem(*speed, 2));
    boxes.ExpectBox(kRebootNotice, plat::IDOK);
    PressApply();
    EXPECT_EQ(Record(0, 0).speed, 10);
    EXPECT_EQ(Record(0, 1).width, 16);
    EXPECT_TRUE(boxes.AllExpectedShown());
  });
}

// A record never written (width 0, outside the table): the lists stay
// off and only the tag is written.
TEST_F(DeviceOptions, AWidthOutsideTheTableTakesOnlyTheTag) {
  // A record whose width no list offers (as another tool may leave it).
  Write(0, 3, 0, 0, 0);
  WithDialog([&](CPhysDevOptionsDlg &) {
    ClickRow(3);
    EXPECT_EQ(Cell(3, 4), "0 Bits");
    EXPECT_FALSE(width->isEnabled());
    EXPECT_FALSE(speed->isEnabled());
    EXPECT_TRUE(tag->isEnabled());
    TypeTag("5");
    boxes.ExpectBox(kRebootNotice, plat::IDOK);
    PressApply();
    EXPECT_TRUE(boxes.AllExpectedShown());
  });
  const PhysDevParameters p = Record(0, 3);
  EXPECT_EQ(std::vector<int>({p.speed, p.width, p.tag}), std::vector<int>({0, 0, 5}));
}

// A device at a speed its width's list does not hold (160 MHz wide, on a
// controller whose list ends at 80 MHz): the speed list shows the speed the
// drive reports after the table's; Apply keeps the device's speed and
// writes the tag (and a width chosen, with the drive's speed at it).
TEST_F(DeviceOptions, ASpeedTheListDoesNotHoldIsKept) {
  Write(0, 3, 4, 160, 16);
  WithDialog([&](CPhysDevOptionsDlg &d) {
    EXPECT_EQ(Cell(3, 3), "320MB/Sec");
    ClickRow(3);
    EXPECT_EQ(speed->currentText(), "320MB/Sec") << "the speed the drive reports";
    EXPECT_EQ(ComboItems(speed), (std::vector<std::string>{"ASYNC", "10MB/Sec", "20MB/Sec", "40MB/Sec", "80MB/Sec",
                                                           "160MB/Sec", "320MB/Sec"}));
    EXPECT_TRUE(speed->isEnabled());
    clienttest::ExpectWhole(d, "the drive's own speed shown");
    TypeTag("12");
    const size_t before = JournalMark();
    boxes.ExpectBox(kRebootNotice, plat::IDOK);
    PressApply();
    EXPECT_TRUE(boxes.AllExpectedShown());
    EXPECT_EQ(SubOpcodesSince(before), (std::vector<int>{kLock, kGetParameter, kSetParameter, kUnlock, kGetParameter}));
    EXPECT_EQ(Cell(3, 5), "12");
    EXPECT_EQ(Cell(3, 3), "320MB/Sec") << "the speed kept";

    EXPECT_TRUE(clienttest::ChooseComboItem(*width, 0));
    EXPECT_EQ(speed->currentText(), "160MB/Sec") << "the drive's 160 MHz at 8 bits";
    EXPECT_EQ(tag->text(), "12") << "the tag stays as typed";
    boxes.ExpectBox(kRebootNotice, plat::IDOK);
    PressApply();
    EXPECT_EQ(Cell(3, 4), "8 Bits");
  });
  const PhysDevParameters p = Record(0, 3);
  EXPECT_EQ(std::vector<int>({p.speed, p.width, p.tag}), std::vector<int>({160, 8, 12}));
}

TEST_F(DeviceOptions, RefusedTagsLocksAndWritesShowNoRebootNotice) {
  WithDialog([&](CPhysDevOptionsDlg &d) {
    ClickRow(1);
    struct Case {
      const char *typed, *box;
    } refused[] = {{"256", kTagRange}, {"-1", kTagRange}, {"x", kTagNotANumber}};
    for (const Case &c : refused) {
      TypeTag(c.typed);
      const size_t before = JournalMark();
      boxes.ExpectBox(c.box, plat::IDOK);
      EXPECT_TRUE(clienttest::Press(d, "OK"));
      EXPECT_TRUE(SubOpcodesSince(before).empty()) << c.typed;
      EXPECT_TRUE(d.isVisible()) << "the dialog stays";
    }
    EXPECT_TRUE(boxes.AllExpectedShown());

    // Another client holds the lock: its box, no notice, nothing written.
    CServerConnection other{*app};
    SignOnOther(other);
    ASSERT_EQ(other.LockController(1), 1);
    TypeTag("5");
    boxes.ExpectBox("Controller has been locked by another client program.", plat::IDOK);
    EXPECT_TRUE(clienttest::Press(d, "OK"));
    EXPECT_TRUE(boxes.AllExpectedShown());
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(other.UnlockController(1), 1);
    other.Disconnect();
    EXPECT_EQ(Record(0, 1).tag, 8);

    // A refused write: the link's own box, no notice, the row read again.
    std::string said;
    ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "200", "0x8109", "--count", "1"}, &said), 0) << said;
    boxes.on_unexpected = [](const std::string &) {};
    const size_t shown = boxes.Boxes().size();
    EXPECT_TRUE(clienttest::Press(d, "OK"));
    for (size_t i = shown; i < boxes.Boxes().size(); ++i) EXPECT_NE(boxes.Boxes()[i].text, kRebootNotice);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Cell(1, 5), "8");
    EXPECT_EQ(link.m_LockHeld, 0u) << "unlocked after the failure";
  });
}

// A device whose record cannot be read ends the list there.
TEST_F(DeviceOptions, AnUnreadableDeviceEndsTheList) {
  boxes.on_unexpected = [](const std::string &) {};
  // The fifth record read (0:4's) is refused.
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "201", "0x8109", "--count", "1", "--skip", "4"}), 0);
  WithDialog([&](CPhysDevOptionsDlg &) {
    ASSERT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(Cell(3, 2), "3") << "the rows before it stay";
  });
}

// After a configuration (the wizard's commit opens the list so, with the
// plan's marks in the view's tables) only the plan's disks and hot spares
// are listed: the rows over a copy of the frame's own view tables with
// 0:3 left out of the plan.
TEST_F(DeviceOptions, AfterAConfigurationOnlyThePlansDisksAndHotSpares) {
  ControllerViewApi *view = app->ControllerView();
  ASSERT_TRUE(view && view->Workspace().tables);
  auto planned = std::make_unique<ControllerViewTables>(*view->Workspace().tables);
  planned->devices[3].state = kMarkReady;
  PhysDevOptionsModel after(link, 0, false);
  after.LoadRows(*planned, true);
  std::vector<std::string> rows;
  for (const DeviceOptionRow &r : after.Rows()) rows.push_back(std::to_string(r.channel) + ":" + std::to_string(r.target));
  EXPECT_EQ(rows, (std::vector<std::string>{"0:0", "0:1", "0:2", "0:4", "1:0"}));
  PhysDevOptionsModel all(link, 0, false);
  all.LoadRows(*planned, false);
  EXPECT_EQ(all.Rows().size(), 6u) << "otherwise every disk";
}

} // namespace
} // namespace hostmaintenance
