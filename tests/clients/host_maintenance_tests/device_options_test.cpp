// Physical Device Options on the simulated host's pci0 through the real
// kivserv: the rows from each device's parameter record, the speed and
// width lists a selection leaves, the writes under one lock, refusals that
// write nothing, and the serial-link cases.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "clients/host/app/window_makers.h"
#include "clients/host/admin/phys_dev_options_dlg.h"
#include "tests/clients/host_maintenance_tests/maintenance_fixture.h"

namespace hostmaintenance {
namespace {

constexpr int kLock = 2, kUnlock = 4, kSetParameter = 200, kGetParameter = 201;

std::vector<std::string> Items(QComboBox *combo) {
  std::vector<std::string> items;
  for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
  return items;
}

class DeviceOptions : public SimMaintenance {
protected:
  void SetUp() override {
    SimMaintenance::SetUp();
    if (HasFatalFailure()) return;
    Write(0, 0, 32, 40, 16);  // wide at 40 MHz
    Write(0, 1, 8, 0, 8);     // narrow, asynchronous
    Write(0, 2, 16, 1500, 1); // a serial link
  }
  std::unique_ptr<CPhysDevOptionsDlg> Open(bool after_configuration = false) {
    auto dialog = std::make_unique<CPhysDevOptionsDlg>(0, after_configuration, &view_window, app);
    list = dialog->findChild<QTreeWidget *>("idc2520");
    width = dialog->findChild<QComboBox *>("idc2524");
    speed = dialog->findChild<QComboBox *>("idc2521");
    tag = dialog->findChild<QLineEdit *>("idc2522");
    apply = dialog->findChild<QPushButton *>("idc1823");
    return dialog;
  }
  // The rows selected in one change, as a range or Ctrl+A selects them.
  void Select(std::initializer_list<int> rows) {
    list->clearSelection();
    QItemSelection selection;
    for (int r : rows) {
      const QModelIndex first = list->model()->index(r, 0), last = list->model()->index(r, 5);
      selection.select(first, last);
    }
    list->selectionModel()->select(selection, QItemSelectionModel::Select);
  }
  std::string Cell(int row, int column) { return list->topLevelItem(row)->text(column).toStdString(); }
  void ChooseWidth(int index) {
    width->setCurrentIndex(index);
    Q_EMIT width->activated(index);
  }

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
  auto dialog = Open();
  ASSERT_EQ(list->topLevelItemCount(), 6);
  EXPECT_EQ(list->headerItem()->text(3).toStdString(), "Transfer Speed");
  const std::vector<std::string> first = {Cell(0, 0), Cell(0, 1), Cell(0, 2), Cell(0, 3), Cell(0, 4), Cell(0, 5)};
  EXPECT_EQ(first, (std::vector<std::string>{"1.  SIMDISK 36G", "0", "0", "80MB/Sec", "16 Bits", "32"}));
  EXPECT_EQ(Cell(1, 3), "ASYNC");
  EXPECT_EQ(Cell(2, 3), "150MB/Sec") << "a serial link shows the speed / 10";
  EXPECT_EQ(Cell(5, 0), "6.  SIMDISK 36G");
  EXPECT_EQ(Cell(5, 1), "1");
  EXPECT_FALSE(width->isEnabled());
  EXPECT_FALSE(apply->isEnabled());
  EXPECT_EQ(Items(width), (std::vector<std::string>{"8 Bits", "16 Bits"}));

  Select({0});
  EXPECT_TRUE(apply->isEnabled());
  EXPECT_EQ(width->currentText(), "16 Bits");
  EXPECT_EQ(Items(speed), (std::vector<std::string>{"ASYNC", "10MB/Sec", "20MB/Sec", "40MB/Sec", "80MB/Sec", "160MB/Sec"}))
      << "without capability bit 8 the list ends at 80 MHz";
  EXPECT_EQ(speed->currentText(), "80MB/Sec");
  EXPECT_EQ(tag->text(), "32");
  EXPECT_TRUE(tag->isEnabled());
  ChooseWidth(0);
  EXPECT_EQ(speed->currentText(), "40MB/Sec") << "the speed's place kept under the new width";
  speed->setCurrentIndex(3);
  tag->setText("64");

  const size_t before = Ran();
  boxes.ExpectBox(kRebootNotice, plat::IDOK);
  apply->click();
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(boxes.Boxes().back().caption, kDeviceOptionsCaption);
  EXPECT_EQ(SubOpcodesSince(before), (std::vector<int>{kLock, kGetParameter, kSetParameter, kUnlock, kGetParameter}));
  const PhysDevParameters p = Record(0, 0);
  EXPECT_EQ(p.speed, 20);
  EXPECT_EQ(p.width, 8);
  EXPECT_EQ(p.tag, 64);
  EXPECT_EQ(p.raw[15], 0xA5);
  EXPECT_EQ(Cell(0, 3), "20MB/Sec") << "the row read again";
  EXPECT_EQ(Cell(0, 5), "64");
}

TEST_F(DeviceOptions, CapabilityBit8ListsThe160MegahertzEntry) {
  connection.m_CapabilityFlags |= kCapabilityFastSpeeds;
  auto dialog = Open();
  Select({1});
  EXPECT_EQ(Items(speed), (std::vector<std::string>{"ASYNC", "5MB/Sec", "10MB/Sec", "20MB/Sec", "40MB/Sec", "80MB/Sec",
                                                    "160MB/Sec"}));
  EXPECT_EQ(speed->currentText(), "ASYNC");
}

// A serial device keeps its speed and width: alone its lists are its own
// and disabled; with others both lists are off and only the tag is
// written. A device shown after it gets the width table back.
TEST_F(DeviceOptions, ASerialDeviceTakesOnlyTheTag) {
  auto dialog = Open();
  Select({2});
  EXPECT_EQ(Items(width), std::vector<std::string>{"1 Bits"});
  EXPECT_EQ(Items(speed), std::vector<std::string>{"100MB/Sec"});
  EXPECT_FALSE(width->isEnabled());
  EXPECT_FALSE(speed->isEnabled());
  Select({0});
  EXPECT_EQ(Items(width), (std::vector<std::string>{"8 Bits", "16 Bits"})) << "the table is back";
  EXPECT_TRUE(width->isEnabled());
  EXPECT_TRUE(speed->isEnabled());

  list->topLevelItem(2)->setSelected(true); // with row 0
  EXPECT_FALSE(width->isEnabled());
  EXPECT_FALSE(speed->isEnabled());
  tag->setText("9");
  boxes.ExpectBox(kRebootNotice, plat::IDOK);
  apply->click();
  const PhysDevParameters wide = Record(0, 0), serial = Record(0, 2);
  EXPECT_EQ(std::vector<int>({wide.speed, wide.width, wide.tag}), std::vector<int>({40, 16, 9}));
  EXPECT_EQ(std::vector<int>({serial.speed, serial.width, serial.tag}), std::vector<int>({1500, 1, 9}));

  // Two other devices after the serial one was shown alone: the lists are
  // in force with nothing chosen, and nothing is written until they are.
  Select({2});
  Select({0, 1});
  EXPECT_EQ(width->currentIndex(), -1);
  EXPECT_TRUE(width->isEnabled());
  EXPECT_EQ(Items(width), (std::vector<std::string>{"8 Bits", "16 Bits"}));
  const size_t before = Ran();
  apply->click();
  EXPECT_TRUE(SubOpcodesSince(before).empty()) << "no table entry 0 for the others";
  EXPECT_EQ(Record(0, 1).speed, 0);
  ChooseWidth(1);
  speed->setCurrentIndex(2);
  boxes.ExpectBox(kRebootNotice, plat::IDOK);
  apply->click();
  EXPECT_EQ(Record(0, 0).speed, 10);
  EXPECT_EQ(Record(0, 1).width, 16);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

// A record never written (width 0, outside the table): the lists stay
// off and only the tag is written.
TEST_F(DeviceOptions, AWidthOutsideTheTableTakesOnlyTheTag) {
  // A record whose width no list offers (as another tool may leave it).
  Write(0, 3, 0, 0, 0);
  auto dialog = Open();
  Select({3});
  EXPECT_EQ(Cell(3, 4), "0 Bits");
  EXPECT_FALSE(width->isEnabled());
  EXPECT_FALSE(speed->isEnabled());
  EXPECT_TRUE(tag->isEnabled());
  tag->setText("5");
  boxes.ExpectBox(kRebootNotice, plat::IDOK);
  apply->click();
  EXPECT_TRUE(boxes.AllExpectedShown());
  const PhysDevParameters p = Record(0, 3);
  EXPECT_EQ(std::vector<int>({p.speed, p.width, p.tag}), std::vector<int>({0, 0, 5}));
}

TEST_F(DeviceOptions, RefusedTagsLocksAndWritesShowNoRebootNotice) {
  auto dialog = Open();
  Select({1});
  struct Case {
    const char *typed, *box;
  } refused[] = {{"256", kTagRange}, {"-1", kTagRange}, {"x", kTagNotANumber}};
  for (const Case &c : refused) {
    tag->setText(c.typed);
    const size_t before = Ran();
    boxes.ExpectBox(c.box, plat::IDOK);
    dialog->accept();
    EXPECT_TRUE(SubOpcodesSince(before).empty()) << c.typed;
    EXPECT_EQ(dialog->result(), QDialog::Rejected) << "the dialog stays";
  }
  EXPECT_TRUE(boxes.AllExpectedShown());

  // Another client holds the lock: its box, no notice, nothing written.
  CServerConnection other{app};
  SignOnAsAdministrator(other);
  DescribeController(other, 0, 0x700);
  ASSERT_EQ(other.LockController(1), 1);
  tag->setText("5");
  boxes.ExpectBox("Controller has been locked by another client program.", plat::IDOK);
  dialog->accept();
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  ASSERT_EQ(other.UnlockController(1), 1);
  other.Disconnect();
  EXPECT_EQ(Record(0, 1).tag, 8);

  // A refused write: the link's own box, no notice, the row read again.
  std::string said;
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "200", "0x8109", "--count", "1"}, &said), 0) << said;
  boxes.on_unexpected = [](const std::string &) {};
  const size_t shown = boxes.Boxes().size();
  dialog->accept();
  for (size_t i = shown; i < boxes.Boxes().size(); ++i) EXPECT_NE(boxes.Boxes()[i].text, kRebootNotice);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(Cell(1, 5), "8");
  EXPECT_EQ(connection.m_LockHeld, 0u) << "unlocked after the failure";
}

// After a configuration only online disks and hot spares are listed; a
// device whose record cannot be read ends the list there.
TEST_F(DeviceOptions, AfterAConfigurationAndAnUnreadableDevice) {
  view.devices[3].state = kMarkReady;
  {
    auto after = Open(true);
    EXPECT_EQ(after->Model().Rows().size(), 5u);
    EXPECT_EQ(Cell(3, 2), "4");
  }
  EXPECT_EQ(Open(false)->Model().Rows().size(), 6u);

  view.devices[9].present = 1; // 0:9 holds nothing on the controller
  boxes.on_unexpected = [](const std::string &) {};
  auto dialog = Open();
  ASSERT_EQ(list->topLevelItemCount(), 5);
  EXPECT_EQ(Cell(4, 2), "4") << "the rows before it stay";
}

// The command opens the dialog modally through the application.
TEST_F(DeviceOptions, TheCommandRunsTheDialogOverTheView) {
  host::InstallWindowMakers(app);
  bool ran = false;
  boxes.ExpectDialog("CPhysDevOptionsDlg", [&](QDialog &d) {
    ran = d.parentWidget() == &view_window && d.findChild<QTreeWidget *>("idc2520")->topLevelItemCount() == 6;
    return int(QDialog::Rejected);
  });
  app.m_WindowMakers.physical_device_options();
  EXPECT_TRUE(ran);
}

} // namespace
} // namespace hostmaintenance
