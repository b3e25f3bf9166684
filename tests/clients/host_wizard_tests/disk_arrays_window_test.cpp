// The Disk Arrays page in the sheet the menu command opens, against the
// real kivserv and kivdrvd on the simulated host: Manual + New
// Configuration starts it cleared, drives are dragged with synthetic mouse
// events into arrays, and its look is saved for review.
#include <QMouseEvent>
#include <QScrollBar>

#include "clients/common/engine/config_snapshot.h"
#include "clients/common/engine/config_stream.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/shell/menu_commands.h"
#include "clients/host/wizard/drv_group_page.h"
#include "clients/host/wizard/logical_drives_page.h"
#include "clients/host/wizard/older_logical_drives_page.h"
#include "tests/clients/host_wizard_tests/wizard_fixture.h"

namespace {

using namespace host;
using namespace hostwizard;

constexpr int kManualButton = 397;

// A RAID level chosen from the page's list by its text.
void ChooseLevel(QComboBox &levels, const char *text) {
  const int index = levels.findText(text);
  EXPECT_GE(index, 0) << text;
  EXPECT_TRUE(clienttest::ChooseComboItem(levels, index)) << text;
}
// A size typed over the box's text and the box left with Tab, as the user
// moves on to the next control (the page takes the size then).
void TypeSize(QLineEdit &box, const char *text) {
  EXPECT_TRUE(clienttest::TypeInto(box, text)) << text;
  clienttest::PressKey(box, Qt::Key_Tab);
}

template <class Base> class DiskArraysPage : public Base {
protected:
  // Manual + New Configuration: the Disk Arrays page.
  CDrvGroupPage *ManualNew() {
    if (!this->OpenWizard()) return nullptr;
    this->ExpectMethod(kIdNewConfiguration);
    if (!clienttest::PressId(*this->Sheet()->currentPage(), kManualButton)) return nullptr;
    return dynamic_cast<CDrvGroupPage *>(this->Sheet()->currentPage());
  }
  // Manual + the method (Expand Array, Edit Configuration): the Disk
  // Arrays page, shown.
  CDrvGroupPage *ManualArraysPage(int method) {
    if (!this->OpenWizard()) return nullptr;
    this->ExpectMethod(method);
    if (!clienttest::PressId(*this->Sheet()->currentPage(), kManualButton)) return nullptr;
    auto *page = dynamic_cast<CDrvGroupPage *>(this->Sheet()->currentPage());
    if (!page || !this->Pump([&] { return page->isVisible(); })) return nullptr;
    return page;
  }
  // The index of the unused drive at channel:target; the count when none is.
  static size_t UnusedIndex(CDrvGroupPage *page, int channel, int target) {
    const CConfigEditor &editor = *page->Editor();
    for (size_t i = 0; i < editor.available.size(); ++i)
      if (editor.available[i]->channel == channel && editor.available[i]->target == target) return i;
    return editor.available.size();
  }
  QWidget *Pane(CDrvGroupPage *page, int id) { return this->template Find<QWidget>(page, id); }
  // Drags unused drive i onto array a's free end.
  void DragUnusedInto(CDrvGroupPage *page, size_t i, int a) {
    CConfigEditor &editor = *page->Editor();
    const QPoint from = Centre(editor.available[i]->hit);
    const PaneRect &area = editor.GetDriveGroup(a)->member_area;
    const QPoint to(area[2] - 5, area[3] - 5);
    Mouse(Pane(page, 460), QEvent::MouseButtonPress, from);
    // The release goes to the pressed pane; the page finds the pane under it.
    Mouse(Pane(page, 460), QEvent::MouseButtonRelease, Pane(page, 460)->mapFromGlobal(Pane(page, 459)->mapToGlobal(to)));
  }
  void ClickUnused(CDrvGroupPage *page, size_t i, bool ctrl) {
    const QPoint at = Centre(page->Editor()->available[i]->hit);
    const Qt::KeyboardModifiers m = ctrl ? Qt::ControlModifier : Qt::NoModifier;
    Mouse(Pane(page, 460), QEvent::MouseButtonPress, at, m);
    Mouse(Pane(page, 460), QEvent::MouseButtonRelease, at, m);
  }
  std::vector<std::pair<int, int>> Members(CDrvGroupPage *page, int a) {
    std::vector<std::pair<int, int>> m;
    const CArrayItem *array = page->Editor()->GetDriveGroup(a);
    for (int k = 0; array && k < array->GetDriveCount(); ++k)
      m.push_back({array->GetDrive(k)->channel, array->GetDrive(k)->target});
    return m;
  }
};

using NewerPage = DiskArraysPage<WizardWithFreeDrives>;
using OlderPage = DiskArraysPage<WizardOnOlderFirmware>;
using OlderExpansionPage = DiskArraysPage<OlderFirmwareWithFreeDrives>;

TEST_F(NewerPage, ManualNewConfigurationStartsClearedAndTakesDraggedDrives) {
  // The view counts the controller's arrays (RAID 5 over 0:0-0:2, RAID 1 over 0:3-0:4).
  EXPECT_EQ(View()->Data().existing_arrays, 2);
  CDrvGroupPage *page = ManualNew();
  ASSERT_NE(page, nullptr);
  CRaidSheet *sheet = Sheet();
  EXPECT_EQ(sheet->Mode(), kWizardNewManual);
  ASSERT_TRUE(Pump([&] { return page->isVisible(); }));
  CConfigEditor &editor = *page->Editor();
  // Cleared: one empty array, every disk unused (the hot spare 1:0 too, as a drive).
  ASSERT_EQ(editor.GetDriveGroupCount(), 1);
  EXPECT_EQ(editor.GetDriveGroup(0)->GetDriveCount(), 0);
  const size_t unused = editor.available.size();
  ASSERT_GE(unused, 8u);
  EXPECT_EQ(Find<QLabel>(page, 2552)->text().toStdString(), "&Unused Disk Drives/Global Hot Spares (MB):");
  EXPECT_TRUE(Find<QWidget>(page, 345)->isVisible()) << "Delete Array with newer firmware";
  EXPECT_TRUE(Find<QWidget>(page, 455)->isVisible());
  EXPECT_FALSE(Find<QWidget>(page, 454));

  // Three drives: two selected with Ctrl, the third dragged with them.
  ClickUnused(page, 0, false);
  ClickUnused(page, 1, true);
  DragUnusedInto(page, 2, 0);
  EXPECT_EQ(Members(page, 0), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}}));
  EXPECT_EQ(editor.available.size(), unused - 3);
  EXPECT_EQ(sheet->arrays_page.added_drives, 3);
  EXPECT_FALSE(Find<QWidget>(page, 483)->isEnabled());
  // A second array, a drive in it; Make Spare over an unused drive.
  ASSERT_TRUE(clienttest::PressId(*page, 344));
  ASSERT_EQ(editor.GetDriveGroupCount(), 2);
  DragUnusedInto(page, 0, 1);
  EXPECT_EQ(Members(page, 1), (std::vector<std::pair<int, int>>{{0, 3}}));
  ClickUnused(page, editor.available.size() - 1, false);
  auto *make_spare = Find<QPushButton>(page, 455);
  EXPECT_TRUE(make_spare->isEnabled());
  EXPECT_TRUE(clienttest::Press(*make_spare));
  EXPECT_EQ(editor.available.back()->state, kDriveHotSpare);
  EXPECT_EQ(sheet->arrays_page.spares_changed, 1);
  ClickUnused(page, editor.available.size() - 1, false);
  EXPECT_EQ(make_spare->text().toStdString(), kRemoveSpareText);
  sheet->repaint();
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "host", "CDrvGroupPage"));

  // Next: the Logical Drives page; back again keeps the arrays.
  ASSERT_TRUE(clienttest::PressId(*page, 383));
  EXPECT_EQ(sheet->ActivePage(), WizardPage::kLogDrvConfRnd);
  ASSERT_TRUE(clienttest::PressId(*sheet->currentPage(), 392));
  EXPECT_EQ(sheet->ActivePage(), WizardPage::kDrvGroupPage);
  EXPECT_EQ(Members(page, 0).size(), 3u);
}

// A manual RAID 5 over three dragged drives with a global hot spare, planned
// on the newer Logical Drives page and applied: the controller holds it.
TEST_F(NewerPage, AManualRaid5WithAHotSpareReadsBack) {
  CDrvGroupPage *page = ManualNew();
  ASSERT_NE(page, nullptr);
  CRaidSheet *sheet = Sheet();
  ASSERT_TRUE(Pump([&] { return page->isVisible(); }));
  CConfigEditor &editor = *page->Editor();
  ClickUnused(page, 0, false);
  ClickUnused(page, 1, true);
  DragUnusedInto(page, 2, 0);
  ASSERT_EQ(Members(page, 0), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}}));
  // The last unused drive (1:3) becomes the hot spare.
  ClickUnused(page, editor.available.size() - 1, false);
  ASSERT_EQ(editor.available.back()->channel, 1);
  ASSERT_EQ(editor.available.back()->target, 3);
  ASSERT_TRUE(clienttest::PressId(*page, 455));
  ASSERT_EQ(editor.available.back()->state, kDriveHotSpare);
  ASSERT_TRUE(clienttest::PressId(*page, 383));
  auto *drives = dynamic_cast<CLogDrvConfRnd *>(sheet->currentPage());
  ASSERT_NE(drives, nullptr);
  auto *selector = Find<QComboBox>(drives, 2554);
  ASSERT_EQ(selector->count(), 1);
  EXPECT_EQ(selector->itemText(0).toStdString(), "A0");
  auto *number = Find<QComboBox>(drives, 2553);
  ASSERT_GT(number->count(), 0);
  EXPECT_EQ(number->itemText(0).toStdString(), "0");
  auto *raid = Find<QComboBox>(drives, 520);
  std::vector<std::string> codes;
  for (int i = 0; i < raid->count(); ++i) codes.push_back(raid->itemText(i).toStdString());
  EXPECT_EQ(codes, (std::vector<std::string>{"RAID 0", "RAID 3", "RAID 5", "RAID 0+1"}));
  ChooseLevel(*raid, "RAID 5");
  // A typed size: 20000 MB usable.
  auto *logical = Find<QLineEdit>(drives, 85);
  TypeSize(*logical, "20000");
  ASSERT_TRUE(clienttest::PressId(*drives, 1570));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_TRUE(Find<QLabel>(drives, 518)->isVisibleTo(drives));
  EXPECT_EQ(Find<QLabel>(drives, 518)->text().toStdString(), "0");
  const uint32_t planned_mb = Find<QLineEdit>(drives, 84)->text().toUInt();
  EXPECT_GE(planned_mb, 20000u);
  EXPECT_LT(planned_mb, 20100u);
  sheet->repaint();
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "host", "CLogDrvConfRnd"));

  ExpectWarning("yes");
  boxes.ExpectBox(std::string("Logical drive 0 ") + kOneDriveAvailable, plat::IDOK);
  ASSERT_TRUE(clienttest::PressId(*drives, 483));
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; }));
  EXPECT_TRUE(boxes.AllExpectedShown());
  const nlohmann::json unit = this->Pci0();
  ASSERT_EQ(unit["logical_drives"].size(), 1u) << unit.dump();
  const nlohmann::json &ld = unit["logical_drives"][0];
  EXPECT_EQ(ld["number"].get<int>(), 0);
  EXPECT_EQ(ld["raid"].get<int>() & 0x7F, 5);
  EXPECT_EQ(ld["members"].size(), 3u) << ld.dump();
  EXPECT_EQ(unit["hot_spares"].size(), 1u) << unit.dump();
  EXPECT_EQ(unit["hot_spares"].dump(), "[[1,3,0]]"); // channel, target, LUN
  EXPECT_EQ(app->Link().m_LogicalDriveCount, 1u);
}

// Scan Devices from the Administration menu while the wizard shows its
// Logical Drives page: the page is activated again and shows its plan, not
// what was typed and never added.
TEST_F(NewerPage, ScanDevicesActivatesTheOpenLogicalDrivesPageAgain) {
  CDrvGroupPage *page = ManualNew();
  ASSERT_NE(page, nullptr);
  CRaidSheet *sheet = Sheet();
  ASSERT_TRUE(Pump([&] { return page->isVisible(); }));
  ClickUnused(page, 0, false);
  ClickUnused(page, 1, true);
  DragUnusedInto(page, 2, 0);
  ASSERT_TRUE(clienttest::PressId(*page, 383));
  auto *drives = dynamic_cast<CLogDrvConfRnd *>(sheet->currentPage());
  ASSERT_NE(drives, nullptr);
  auto *logical = Find<QLineEdit>(drives, 85);
  ASSERT_TRUE(logical->isEnabled());
  EXPECT_TRUE(clienttest::TypeInto(*logical, "12345"));
  boxes.ExpectBox(kScanCompleted, plat::IDOK);
  ASSERT_TRUE(Pick("&Administration", cmd::kScanDevices));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(sheet->ActivePage(), WizardPage::kLogDrvConfRnd);
  EXPECT_NE(logical->text(), "12345") << "the page shows its plan again";
}

// Scan Devices with the Disk Arrays page open: the page's panes are laid
// out and drawn with the reloaded model at once (as a click would draw
// them), and the wizard is the window in front.
TEST_F(NewerPage, ScanDevicesDrawsTheDiskArraysPanesAndRaisesTheWizard) {
  CDrvGroupPage *page = ManualNew();
  ASSERT_NE(page, nullptr);
  CRaidSheet *sheet = Sheet();
  ASSERT_TRUE(Pump([&] { return page->isVisible(); }));
  boxes.ExpectBox(kScanCompleted, plat::IDOK);
  ASSERT_TRUE(Pick("&Administration", cmd::kScanDevices));
  EXPECT_TRUE(boxes.AllExpectedShown());
  ASSERT_EQ(sheet->currentPage(), page);
  EXPECT_TRUE(Pump([&] { return QApplication::activeWindow() == sheet; })) << "the wizard in front";
  const int panes[] = {460, 459};
  std::vector<QImage> scanned;
  for (int id : panes) scanned.push_back(Pane(page, id)->grab().toImage());
  ASSERT_FALSE(page->Editor()->available.empty());
  for (const auto &drive : page->Editor()->available)
    EXPECT_NE(drive->hit, PaneRect{}) << drive->channel << "-" << drive->target << " placed";
  // A click on an empty spot of the unused pane lays the panes out again.
  QWidget *unused = Pane(page, 460);
  const QPoint empty(unused->width() - 30, unused->height() - 5);
  Mouse(unused, QEvent::MouseButtonPress, empty);
  Mouse(unused, QEvent::MouseButtonRelease, empty);
  for (size_t i = 0; i < std::size(panes); ++i)
    EXPECT_EQ(Pane(page, panes[i])->grab().toImage(), scanned[i]) << "pane " << panes[i] << " drawn before a click";
}

// Expand Array on 7.00: a free drive dragged onto the RAID 5 array; the
// Logical Drives page shows the array's drive grown onto four members, its
// row takes another level and a larger size; Apply sends the expansion
// (EXPAND_MOVE_COPY action 1) and the controller lays logical drive 0 over
// four drives as planned.
TEST_F(NewerPage, ExpandArrayGrowsTheArrayByADraggedDrive) {
  CDrvGroupPage *page = ManualArraysPage(kIdExpandArray);
  ASSERT_NE(page, nullptr);
  CRaidSheet *sheet = Sheet();
  ASSERT_EQ(sheet->Mode(), kWizardExpandArray);
  const size_t free_drive = UnusedIndex(page, 1, 1);
  ASSERT_LT(free_drive, page->Editor()->available.size());
  // The array is on channel 0: the drive of channel 1 is confirmed.
  boxes.ExpectBox(kChannelMixText, plat::IDOK);
  DragUnusedInto(page, free_drive, 0);
  ASSERT_EQ(Members(page, 0).size(), 4u);
  EXPECT_EQ(TheWizard().expand.added_count, 1u);

  ASSERT_TRUE(clienttest::PressId(*page, 383));
  auto *drives = dynamic_cast<CLogDrvConfRnd *>(sheet->currentPage());
  ASSERT_NE(drives, nullptr);
  const NewerLogicalDrives &plan = *drives->Logic();
  EXPECT_EQ(plan.drive_count, 4);
  EXPECT_FALSE(plan.selector_enabled);
  ASSERT_EQ(plan.planned, 1);
  EXPECT_EQ(plan.Entry(0).number, 0u);
  EXPECT_EQ(plan.Entry(0).state, 2u);
  // The grown drive's row: the levels whose size fits (RAID 0+1 would need
  // more than the array holds), a size below the grown layout refused, a
  // larger one taken.
  auto *row_raid = Find<QComboBox>(drives, 1479);
  ASSERT_TRUE(row_raid->isEnabled());
  std::vector<std::string> levels;
  for (int i = 0; i < row_raid->count(); ++i) levels.push_back(row_raid->itemText(i).toStdString());
  EXPECT_EQ(levels, (std::vector<std::string>{"RAID 3", "RAID 5"}));
  EXPECT_TRUE(clienttest::ChooseComboItem(*row_raid, 0));
  EXPECT_EQ(plan.Entry(0).raid & 0x7F, 3);
  auto *row_logical = Find<QLineEdit>(drives, 84);
  const QString grown_mb = row_logical->text();
  TypeSize(*row_logical, "1000");
  EXPECT_EQ(row_logical->text(), grown_mb) << "below the grown layout";
  auto *offered = Find<QLineEdit>(drives, 87);
  const uint64_t offered_mb = offered->text().toULongLong();
  TypeSize(*row_logical, "75000");
  EXPECT_GE(plan.Entry(0).logical_size, 75000u << 11);
  EXPECT_LT(plan.Entry(0).logical_size, 75100u << 11);
  EXPECT_LT(offered->text().toULongLong(), offered_mb) << "the edit row offers what the larger drive leaves";
  EXPECT_FALSE(plan.selector_enabled);
  sheet->repaint();
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "host", "CLogDrvConfRnd-expand"));

  boxes.ExpectBox(kOnlineExpandQuestion, plat::IDYES);
  ExpectWarning("yes");
  ASSERT_TRUE(clienttest::PressId(*drives, 483));
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; }));
  EXPECT_TRUE(boxes.AllExpectedShown());
  const nlohmann::json unit = this->Pci0();
  nlohmann::json grown;
  for (const auto &d : unit["logical_drives"])
    if (d["number"] == 0) grown = d;
  EXPECT_EQ(grown["members"].size(), 4u) << grown.dump();
  EXPECT_EQ(grown["operation"], "expand");
  EXPECT_GE(grown["blocks"].get<uint64_t>(), uint64_t(75000) << 11) << "the typed size";
  EXPECT_EQ(grown["raid"], 3) << "the chosen level";
}

// Scan Devices while Expand Array shows the free drive 1:1 dragged onto
// the RAID 5 array: the scan leaves the plan as the user built it (the
// drive stays in the array, out of the unused drives, in the expansion
// record) while a free drive pulled before the scan leaves the unused
// drives and comes back with the next scan once it is back; Apply grows
// the array by exactly the drives shown.
TEST_F(NewerPage, ScanDevicesDuringExpandArrayKeepsTheDraggedDrive) {
  CDrvGroupPage *page = ManualArraysPage(kIdExpandArray);
  ASSERT_NE(page, nullptr);
  CRaidSheet *sheet = Sheet();
  auto unused_index = [&](int channel, int target) { return UnusedIndex(page, channel, target); };
  const size_t free_drive = unused_index(1, 1);
  ASSERT_LT(free_drive, page->Editor()->available.size());
  boxes.ExpectBox(kChannelMixText, plat::IDOK);
  DragUnusedInto(page, free_drive, 0);
  ASSERT_EQ(Members(page, 0).size(), 4u);
  EXPECT_FALSE(Find<QWidget>(page, 483)->isEnabled()) << "the Logical Drives page applies, not this one";

  auto scan = [&] {
    boxes.ExpectBox(kScanCompleted, plat::IDOK);
    ASSERT_TRUE(Pick("&Administration", cmd::kScanDevices));
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
    ASSERT_EQ(sheet->currentPage(), page);
    EXPECT_EQ(Members(page, 0), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {1, 1}}))
        << "the dragged drive is still shown in the array";
    EXPECT_EQ(unused_index(1, 1), page->Editor()->available.size()) << "and not among the unused drives";
    EXPECT_EQ(TheWizard().expand.added_count, 1u);
  };
  std::string said;
  ASSERT_EQ(SimCtl({"pull", "pci0", "1", "3"}, &said), 0) << said;
  scan();
  EXPECT_EQ(unused_index(1, 3), page->Editor()->available.size()) << "the pulled drive is gone";
  ASSERT_EQ(SimCtl({"insert", "pci0", "1", "3"}, &said), 0) << said;
  scan();
  EXPECT_LT(unused_index(1, 3), page->Editor()->available.size()) << "the drive is back";

  ASSERT_TRUE(clienttest::PressId(*page, 383));
  auto *drives = dynamic_cast<CLogDrvConfRnd *>(sheet->currentPage());
  ASSERT_NE(drives, nullptr);
  EXPECT_EQ(drives->Logic()->drive_count, 4);
  boxes.ExpectBox(kOnlineExpandQuestion, plat::IDYES);
  ExpectWarning("yes");
  ASSERT_TRUE(clienttest::PressId(*drives, 483));
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; }));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  const nlohmann::json unit = Pci0();
  nlohmann::json grown;
  for (const auto &d : unit["logical_drives"])
    if (d["number"] == 0) grown = d;
  EXPECT_EQ(grown["members"], nlohmann::json::parse("[[0, 0, 0], [0, 1, 0], [0, 2, 0], [1, 1, 0]]")) << unit.dump();
  EXPECT_EQ(grown["operation"], "expand");
}

// Scan Devices after the drive 1:1 dragged onto the RAID 5 array was lost
// to the controller: pulled, failed, or put in another client's logical
// drive. The scan takes it out of the plan and says so (the controller
// would refuse it); the free drive 1:2 dragged then is what Apply sends.
// The other client's write is told at Apply, nothing sent.
enum class Loss { kPulled, kFailed, kOtherClientsDrive };
const char *const kLossNames[] = {"Pulled", "Failed", "OtherClientsDrive"};
void PrintTo(Loss loss, std::ostream *out) { *out << kLossNames[int(loss)]; }
class ScanAfterTheDraggedDriveIsLost : public NewerPage, public testing::WithParamInterface<Loss> {
protected:
  // The other client's RAID 0 of 1 GB on 1:1, as logical drive 2.
  void OtherClientTakes() {
    CServerConnection other{*app};
    ASSERT_EQ(other.Connect(htonl(INADDR_LOOPBACK)), 0);
    ASSERT_EQ(other.Login(kAdmin, password), 0);
    other.m_NewInterface = 1;
    other.m_ConfigKind = kConfigNew;
    other.m_FirmwareNumber = 0x700;
    constexpr uint8_t kNew = 1;
    constexpr uint16_t kInventedDevice = 0xFFFF;
    constexpr uint32_t kBlocks = 2097152;
    common::stream::Writer out;
    out.Device(kNew, kInventedDevice, kBlocks, 0, 1, 1, 0);
    out.Head(0, kNew, 2, kBlocks, 1, 8, 8, 0, kBlocks);
    out.AddMember(kNew, kInventedDevice, 0);
    EXPECT_EQ(other.CreateNewConf(out.Bytes()), 0);
    other.Disconnect();
  }
};

TEST_P(ScanAfterTheDraggedDriveIsLost, TheScanTakesItOutOfThePlanAndSaysSo) {
  CDrvGroupPage *page = ManualArraysPage(kIdExpandArray);
  ASSERT_NE(page, nullptr);
  CRaidSheet *sheet = Sheet();
  auto unused_index = [&](int channel, int target) { return UnusedIndex(page, channel, target); };
  boxes.ExpectBox(kChannelMixText, plat::IDOK);
  DragUnusedInto(page, unused_index(1, 1), 0);
  ASSERT_EQ(Members(page, 0).size(), 4u);

  std::string said;
  switch (GetParam()) {
  case Loss::kPulled: ASSERT_EQ(SimCtl({"pull", "pci0", "1", "1"}, &said), 0) << said; break;
  case Loss::kFailed: ASSERT_EQ(SimCtl({"fail", "pci0", "1", "1"}, &said), 0) << said; break;
  case Loss::kOtherClientsDrive: ASSERT_NO_FATAL_FAILURE(OtherClientTakes()); break;
  }
  boxes.ExpectBox(kScanCompleted, plat::IDOK);
  boxes.ExpectBox(LostDrivesText({"1:1"}), plat::IDOK);
  ASSERT_TRUE(Pick("&Administration", cmd::kScanDevices));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  ASSERT_EQ(sheet->currentPage(), page);
  EXPECT_EQ(Members(page, 0), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}})) << "shown as planned";
  EXPECT_EQ(unused_index(1, 1), page->Editor()->available.size()) << "not offered again";
  EXPECT_EQ(TheWizard().expand.added_count, 0u);

  boxes.ExpectBox(kChannelMixText, plat::IDOK);
  DragUnusedInto(page, unused_index(1, 2), 0);
  ASSERT_EQ(Members(page, 0).size(), 4u);
  ASSERT_TRUE(clienttest::PressId(*page, 383));
  auto *drives = dynamic_cast<CLogDrvConfRnd *>(sheet->currentPage());
  ASSERT_NE(drives, nullptr);
  EXPECT_EQ(drives->Logic()->drive_count, 4);
  const nlohmann::json before = Pci0()["logical_drives"];
  const uint64_t mark = JournalMark();
  boxes.ExpectBox(kOnlineExpandQuestion, plat::IDYES);
  ExpectWarning("yes");
  const bool changed = GetParam() == Loss::kOtherClientsDrive;
  if (changed) boxes.ExpectBox(common::ChangedConfigurationText(GetBrandValues().wizard_name, {true, 3, 1}), plat::IDOK);
  ASSERT_TRUE(clienttest::PressId(*drives, 483));
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; }));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  const nlohmann::json after = Pci0()["logical_drives"];
  if (changed) {
    EXPECT_EQ(after, before) << "not grown";
    const std::vector<int> ran = ConfigurationCommands(mark);
    EXPECT_EQ(std::count_if(ran.begin(), ran.end(), [](int sub) { return sub != 2 && sub != 4; }), 0)
        << "only the lock the read takes: " << testing::PrintToString(ran);
    return;
  }
  nlohmann::json grown;
  for (const auto &d : after)
    if (d["number"] == 0) grown = d;
  EXPECT_EQ(grown["members"], nlohmann::json::parse("[[0, 0, 0], [0, 1, 0], [0, 2, 0], [1, 2, 0]]")) << after.dump();
  EXPECT_EQ(grown["operation"], "expand");
}

std::string LossName(const testing::TestParamInfo<Loss> &p) { return kLossNames[int(p.param)]; }
INSTANTIATE_TEST_SUITE_P(Losses, ScanAfterTheDraggedDriveIsLost,
                         testing::Values(Loss::kPulled, Loss::kFailed, Loss::kOtherClientsDrive), LossName);

// Expand Array on 7.00 of either array: the free drive 1:1 dragged onto
// it, the Logical Drives page plans the grown array's own drive at its
// grown size and offers only the added space; a RAID 5 drive of all of it
// is added and applied. The controller grows that drive onto the added
// drive at its size, lays the new one on the same members after it, and
// leaves the other array's drive as it was.
class ExpandEitherArray : public NewerPage, public testing::WithParamInterface<int> {};

TEST_P(ExpandEitherArray, TheNewDriveTakesTheAddedSpaceOfTheChosenArray) {
  const int array = GetParam(); // logical drive n lies on array n
  const nlohmann::json held = Pci0()["logical_drives"];
  ASSERT_EQ(held.size(), 2u);
  const nlohmann::json grown_before = held[size_t(array)], other_before = held[size_t(1 - array)];
  const size_t members_before = grown_before["members"].size();
  CDrvGroupPage *page = ManualArraysPage(kIdExpandArray);
  ASSERT_NE(page, nullptr);
  CRaidSheet *sheet = Sheet();
  ASSERT_EQ(sheet->Mode(), kWizardExpandArray);
  const size_t free_drive = UnusedIndex(page, 1, 1);
  ASSERT_LT(free_drive, page->Editor()->available.size());
  boxes.ExpectBox(kChannelMixText, plat::IDOK);
  DragUnusedInto(page, free_drive, array);
  ASSERT_EQ(Members(page, array).size(), members_before + 1);

  ASSERT_TRUE(clienttest::PressId(*page, 383));
  auto *drives = dynamic_cast<CLogDrvConfRnd *>(sheet->currentPage());
  ASSERT_NE(drives, nullptr);
  const NewerLogicalDrives &plan = *drives->Logic();
  EXPECT_EQ(plan.drive_count, int(members_before + 1));
  ASSERT_EQ(plan.planned, 1);
  EXPECT_EQ(Find<QLabel>(drives, 518)->text().toInt(), array);
  // The grown drive keeps its size; over one more drive it takes less of each.
  const uint64_t added_mb = 71132960 >> kSizeShift;
  const uint64_t physical_mb = Find<QLineEdit>(drives, 89)->text().toULongLong();
  EXPECT_GT(physical_mb, (members_before - 1) * added_mb) << "the row's physical size";
  // The edit row offers what the grown drive leaves of the grown array
  // (whole units of 2 MB on each drive), no more.
  const uint64_t offered_mb = Find<QLineEdit>(drives, 87)->text().toULongLong();
  const uint64_t array_mb = (members_before + 1) * added_mb;
  EXPECT_LE(offered_mb + physical_mb, array_mb) << "the edit row offers the added space only";
  EXPECT_GE(offered_mb + physical_mb + 4 * (members_before + 1), array_mb);

  ChooseLevel(*Find<QComboBox>(drives, 520), "RAID 5");
  TypeSize(*Find<QLineEdit>(drives, 87), QString::number(offered_mb).toUtf8().constData());
  ASSERT_TRUE(clienttest::PressId(*drives, 1570));
  ASSERT_EQ(plan.planned, 2) << testing::PrintToString(BoxTexts());
  boxes.ExpectBox(kOnlineExpandQuestion, plat::IDYES);
  ExpectWarning("yes");
  ASSERT_TRUE(clienttest::PressId(*drives, 483));
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; }));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());

  const nlohmann::json after = Pci0()["logical_drives"];
  nlohmann::json grown, added, other;
  for (const auto &d : after) {
    if (d["number"] == array) grown = d;
    else if (d["number"] == 1 - array) other = d;
    else added = d;
  }
  ASSERT_TRUE(grown.is_object() && added.is_object()) << after.dump();
  EXPECT_EQ(grown["members"].size(), members_before + 1) << grown.dump();
  // Its size, rounded up to whole units on each drive.
  const uint64_t blocks = grown["blocks"].get<uint64_t>(), blocks_before = grown_before["blocks"].get<uint64_t>();
  EXPECT_GE(blocks, blocks_before) << after.dump();
  EXPECT_LT(blocks, blocks_before + 8192 * (members_before + 1));
  EXPECT_EQ(grown["member_start"], grown_before["member_start"]);
  EXPECT_EQ(added["members"], grown["members"]);
  EXPECT_EQ(added["raid"].get<int>() & 0x7F, 5);
  EXPECT_GE(added["member_start"].get<uint64_t>(),
            grown["member_start"].get<uint64_t>() + grown["member_blocks"].get<uint64_t>())
      << "after the grown drive";
  EXPECT_GE(added["member_blocks"].get<uint64_t>() >> kSizeShift, offered_mb * 9 / 10 / (members_before + 1));
  EXPECT_EQ(other, other_before) << "the other array's drive is untouched";
}

INSTANTIATE_TEST_SUITE_P(Arrays, ExpandEitherArray, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int> &p) { return "A" + std::to_string(p.param); });

// Manual Add Logical Drives: the Logical Drives page shows each existing
// logical drive with the space it takes on its array's drives and the
// share of it that it gives (RAID 5 over three drives, RAID 1 over two).
TEST_F(NewerPage, AddLogicalDrivesShowsWhatTheExistingDrivesTake) {
  ASSERT_NE(OpenWizard(), nullptr);
  CRaidSheet *sheet = Sheet();
  ExpectMethod(kIdAddLogicalDrive);
  ASSERT_TRUE(clienttest::PressId(*sheet->currentPage(), kManualButton));
  ASSERT_EQ(sheet->Mode(), kWizardAddLogicalDrives);
  auto *drives = dynamic_cast<CLogDrvConfRnd *>(sheet->currentPage());
  ASSERT_NE(drives, nullptr);
  auto *selector = Find<QComboBox>(drives, 2554);
  ASSERT_EQ(selector->count(), 2);
  const nlohmann::json held = Pci0()["logical_drives"];
  ASSERT_EQ(held.size(), 2u);
  const struct {
    int array, number;
    uint64_t data_drives, drives;
    const char *share;
  } cases[] = {{0, 0, 2, 3, "67%"}, {1, 1, 1, 2, "50%"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.number);
    ASSERT_TRUE(clienttest::ChooseComboItem(*selector, c.array));
    const uint64_t blocks = held[size_t(c.number)]["blocks"].get<uint64_t>();
    EXPECT_EQ(Find<QLabel>(drives, 518)->text().toInt(), c.number);
    EXPECT_EQ(Find<QLineEdit>(drives, 84)->text().toULongLong(), blocks >> kSizeShift);
    EXPECT_EQ(Find<QLineEdit>(drives, 89)->text().toULongLong(), (blocks / c.data_drives * c.drives) >> kSizeShift);
    EXPECT_EQ(Find<QLabel>(drives, 1480)->text().toStdString(), c.share);
  }
  sheet->close();
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; }));
}

// Edit Configuration: the mirror array's drives go back to the unused
// pane, which removes its group; Apply releases that group on the
// controller before it writes, and the RAID 5 stays as it was.
TEST_F(NewerPage, EditReleasesTheGroupOfARemovedArray) {
  ASSERT_NE(OpenWizard(), nullptr);
  CRaidSheet *sheet = Sheet();
  ASSERT_NE(sheet, nullptr);
  ExpectMethod(kIdEditConfiguration);
  ASSERT_TRUE(clienttest::PressId(*sheet->currentPage(), kManualButton));
  ASSERT_EQ(sheet->Mode(), kWizardEdit);
  auto *page = dynamic_cast<CDrvGroupPage *>(sheet->currentPage());
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(Pump([&] { return page->isVisible(); }));
  CConfigEditor &editor = *page->Editor();
  ASSERT_EQ(editor.GetDriveGroupCount(), 2);
  ASSERT_EQ(Members(page, 1), (std::vector<std::pair<int, int>>{{0, 3}, {0, 4}}));
  // The label selects the array and its drives; Delete Array takes them out.
  const QPoint label = Centre(editor.GetDriveGroup(1)->label);
  Mouse(Pane(page, 459), QEvent::MouseButtonPress, label);
  Mouse(Pane(page, 459), QEvent::MouseButtonRelease, label);
  ASSERT_TRUE(clienttest::PressId(*page, 345));
  ASSERT_EQ(editor.GetDriveGroupCount(), 1);
  EXPECT_EQ(editor.removed_groups, (std::vector<uint32_t>{1}));

  ASSERT_TRUE(clienttest::PressId(*page, 383));
  auto *drives = dynamic_cast<CLogDrvConfRnd *>(sheet->currentPage());
  ASSERT_NE(drives, nullptr);
  ExpectWarning("yes");
  ASSERT_TRUE(clienttest::PressId(*drives, 483));
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; }));
  EXPECT_TRUE(boxes.AllExpectedShown());
  const auto left = SimLogicalDrives();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], (std::pair<int, int>{0, 5}));
  const nlohmann::json pci0 = Pci0();
  for (const auto &d : pci0["logical_drives"]) EXPECT_EQ(d["members"].size(), 3u);
}

// Manual Edit with a free drive made a hot spare and made free again:
// Apply on the Logical Drives page (the WARNING confirmed) sends no
// configuration, says that the controller's configuration has not
// changed, and keeps the wizard open (it closed as after a write and
// opened Physical Device Options).
TEST_F(NewerPage, EditThatChangesNothingSaysSoAndKeepsTheWizard) {
  const auto drives_before = SimLogicalDrives();
  const std::string spares_before = ControllerSpares();
  CDrvGroupPage *page = ManualArraysPage(kIdEditConfiguration);
  ASSERT_NE(page, nullptr);
  CRaidSheet *sheet = Sheet();
  CConfigEditor &editor = *page->Editor();
  const size_t last = editor.available.size() - 1;
  ASSERT_EQ(editor.available[last]->state, kDriveUnconfigured);
  for (const char *text : {kMakeSpareText, kRemoveSpareText}) {
    ClickUnused(page, last, false);
    EXPECT_EQ(Find<QPushButton>(page, 455)->text().toStdString(), text);
    ASSERT_TRUE(clienttest::PressId(*page, 455));
  }
  ASSERT_EQ(editor.available[last]->state, kDriveUnconfigured);
  ASSERT_TRUE(clienttest::PressId(*page, 383));
  QWidget *drives = sheet->currentPage();
  ASSERT_TRUE(Find<QWidget>(drives, 483)->isEnabled());
  const uint64_t mark = JournalMark();
  ExpectWarning("yes");
  boxes.ExpectBox(kNothingTaken, plat::IDOK);
  ASSERT_TRUE(clienttest::PressId(*drives, 483));
  ASSERT_TRUE(Pump([&] { return boxes.AllExpectedShown(); })) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(boxes.Boxes().back().icon, plat::BoxIcon::Information);
  EXPECT_EQ(app->m_Wizard, sheet) << "the wizard stays";
  EXPECT_EQ(sheet->currentPage(), drives);
  const std::vector<int> ran = ConfigurationCommands(mark);
  EXPECT_EQ(std::count_if(ran.begin(), ran.end(), [](int sub) { return sub != 2 && sub != 4; }), 0)
      << testing::PrintToString(ran);
  EXPECT_EQ(SimLogicalDrives(), drives_before);
  EXPECT_EQ(ControllerSpares(), spares_before);
}

// Firmware 6.00 with logical drive 0 over half of its drives (logical
// drive 1 is the RAID 1 of the other array).
class HalfUsedOlderPage : public OlderPage {
protected:
  std::string Scenario() override {
    std::ifstream in(OlderPage::Scenario());
    nlohmann::json host = nlohmann::json::parse(in);
    for (auto &c : host["controllers"])
      if (c["id"] == "pci0") c["configuration"]["logical_drives"][0]["member_blocks"] = 71132960 / 2;
    return WriteScenario(host, "half-used.json");
  }
};

// Manual Add Logical Drives on the older page: the rows are numbered as
// the controller numbers its logical drives (a drive added beside logical
// drive 0 is 2, since 1 lies on the other array) and show the controller's
// cache line, as the newer page does; Apply makes that logical drive.
TEST_F(HalfUsedOlderPage, RowsShowTheControllersNumbersAndCacheLine) {
  ASSERT_NE(OpenWizard(), nullptr);
  CRaidSheet *sheet = Sheet();
  ExpectMethod(kIdAddLogicalDrive);
  ASSERT_TRUE(clienttest::PressId(*sheet->currentPage(), kManualButton));
  auto *drives = dynamic_cast<CLogDrvConf *>(sheet->currentPage());
  ASSERT_NE(drives, nullptr);
  const std::string cache_line = std::to_string(sheet->CacheLineKb()) + " KB";
  EXPECT_EQ(Find<QComboBox>(drives, 543)->currentText().toStdString(), cache_line);
  ASSERT_EQ(drives->Logic()->planned, 1);
  EXPECT_EQ(Find<QLabel>(drives, 518)->text().toStdString(), "0");
  ASSERT_TRUE(clienttest::PressId(*drives, 1570));
  ASSERT_EQ(drives->Logic()->planned, 2) << testing::PrintToString(BoxTexts());
  const struct {
    int number_id, cache_id;
    const char *number;
  } rows[] = {{518, 535, "0"}, {473, 536, "2"}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.number);
    EXPECT_EQ(Find<QLabel>(drives, r.number_id)->text().toStdString(), r.number);
    EXPECT_EQ(Find<QLabel>(drives, r.cache_id)->text().toStdString(), cache_line);
  }
  ExpectWarning("yes");
  ASSERT_TRUE(clienttest::PressId(*drives, 483));
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; }));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  std::vector<int> numbers;
  const nlohmann::json held = Pci0()["logical_drives"];
  for (const auto &d : held) numbers.push_back(d["number"].get<int>());
  EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2})) << held.dump();
}

TEST_F(OlderPage, OlderFirmwareLayoutHasOneRowOfEightAndNoDeleteArray) {
  CDrvGroupPage *page = ManualNew();
  ASSERT_NE(page, nullptr);
  CRaidSheet *sheet = Sheet();
  ASSERT_TRUE(Pump([&] { return page->isVisible(); }));
  EXPECT_EQ(page->Logic()->Geometry().drives_per_row, 8);
  EXPECT_EQ(Find<QLabel>(page, 2552)->text().toStdString(), "&Unused Disk Drives (MB):");
  EXPECT_FALSE(Find<QWidget>(page, 345)->isVisible());
  EXPECT_TRUE(Find<QWidget>(page, 454)->isVisible());
  ClickUnused(page, 0, false);
  ClickUnused(page, 1, true);
  DragUnusedInto(page, 2, 0);
  EXPECT_EQ(Members(page, 0).size(), 3u);
  sheet->repaint();
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "host", "CDrvGroupPage-older"));
}

// With Logical Drive Spanning on, on firmware 6.00: two arrays of two
// drives each, RAID 1 over the space of both planned on the older Logical
// Drives page (the configuration engine joins wholly free arrays of the
// same width) and applied; the controller holds one RAID 10 over the four
// drives, read back span by span.
class SpanningPage : public OlderPage {
protected:
  std::string SettingsExtra() override { return "ENABLE_SYSTEM_DRIVE_SPAN=1\n"; }
};

TEST_F(SpanningPage, AManualRaid10ReadsBack) {
  CDrvGroupPage *page = ManualNew();
  ASSERT_NE(page, nullptr);
  CRaidSheet *sheet = Sheet();
  ASSERT_TRUE(Pump([&] { return page->isVisible(); }));
  CConfigEditor &editor = *page->Editor();
  DragUnusedInto(page, 0, 0);
  DragUnusedInto(page, 0, 0);
  ASSERT_TRUE(clienttest::PressId(*page, 344));
  ASSERT_EQ(editor.GetDriveGroupCount(), 2);
  DragUnusedInto(page, 0, 1);
  DragUnusedInto(page, 0, 1);
  const auto first = Members(page, 0), second = Members(page, 1);
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 2u);
  ASSERT_TRUE(clienttest::PressId(*page, 383));
  auto *drives = dynamic_cast<CLogDrvConf *>(sheet->currentPage());
  ASSERT_NE(drives, nullptr);
  auto *raid = Find<QComboBox>(drives, 520);
  raid->setCurrentText("RAID 1");
  raid->activated(raid->currentIndex());
  ASSERT_EQ(raid->currentText().toStdString(), "RAID 1");
  const uint32_t physical_mb = Find<QLineEdit>(drives, 87)->text().toUInt();
  EXPECT_GT(physical_mb, 4u * 30000) << "the space of both arrays";
  ASSERT_TRUE(clienttest::PressId(*drives, 1570));
  EXPECT_EQ(drives->Logic()->planned, 1);

  ExpectWarning("yes");
  boxes.on_unexpected = [](const std::string &) {};
  ASSERT_TRUE(clienttest::PressId(*drives, 483));
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; }));
  std::vector<std::string> shown;
  for (const auto &b : boxes.Boxes()) shown.push_back(b.text);
  const nlohmann::json unit = Pci0();
  ASSERT_EQ(unit["logical_drives"].size(), 1u) << unit.dump() << testing::PrintToString(shown);
  const nlohmann::json &ld = unit["logical_drives"][0];
  EXPECT_EQ(ld["raid"].get<int>() & 0x7F, 1);
  std::vector<std::pair<int, int>> members;
  for (const auto &m : ld["members"]) members.push_back({m[0].get<int>(), m[1].get<int>()});
  std::vector<std::pair<int, int>> planned = first;
  planned.insert(planned.end(), second.begin(), second.end());
  EXPECT_EQ(members, planned) << "both arrays, span by span";
  // Read back through the client: one logical drive over two spans.
  ASSERT_EQ(app->Link().m_LogicalDriveCount, 1u);
  EXPECT_EQ(app->Link().m_LogicalDrives[0].span_count, 2);
}

// The same on firmware 6.00: the older Logical Drives page plans through
// the configuration engine.
TEST_F(OlderPage, AManualRaid5WithAHotSpareReadsBack) {
  CDrvGroupPage *page = ManualNew();
  ASSERT_NE(page, nullptr);
  CRaidSheet *sheet = Sheet();
  ASSERT_TRUE(Pump([&] { return page->isVisible(); }));
  CConfigEditor &editor = *page->Editor();
  ClickUnused(page, 0, false);
  ClickUnused(page, 1, true);
  DragUnusedInto(page, 2, 0);
  ASSERT_EQ(Members(page, 0), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}}));
  ClickUnused(page, editor.available.size() - 1, false);
  const std::pair<int, int> spare{editor.available.back()->channel, editor.available.back()->target};
  ASSERT_TRUE(clienttest::PressId(*page, 454));
  ASSERT_EQ(editor.available.back()->state, kDriveHotSpare);
  ASSERT_TRUE(clienttest::PressId(*page, 383));
  auto *drives = dynamic_cast<CLogDrvConf *>(sheet->currentPage());
  ASSERT_NE(drives, nullptr);
  auto *raid = Find<QComboBox>(drives, 520);
  EXPECT_EQ(raid->currentText().toStdString(), "RAID 5");
  auto *logical = Find<QLineEdit>(drives, 85);
  TypeSize(*logical, "20000");
  EXPECT_EQ(Find<QLineEdit>(drives, 87)->text().toStdString(), "30000");
  ASSERT_TRUE(clienttest::PressId(*drives, 1570));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(drives->Logic()->planned, 1);
  EXPECT_EQ(Find<QLabel>(drives, 1479)->text().toStdString(), "RAID 5");
  sheet->repaint();
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "host", "CLogDrvConf"));

  ExpectWarning("yes");
  boxes.ExpectBox(std::string("Logical drive 0 ") + kOneDriveAvailable, plat::IDOK);
  ASSERT_TRUE(clienttest::PressId(*drives, 483));
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; }));
  EXPECT_TRUE(boxes.AllExpectedShown());
  const nlohmann::json unit = this->Pci0();
  ASSERT_EQ(unit["logical_drives"].size(), 1u) << unit.dump();
  const nlohmann::json &ld = unit["logical_drives"][0];
  EXPECT_EQ(ld["raid"].get<int>() & 0x7F, 5);
  EXPECT_EQ(ld["members"].size(), 3u) << ld.dump();
  ASSERT_EQ(unit["hot_spares"].size(), 1u) << unit.dump();
  EXPECT_EQ(unit["hot_spares"][0][0].get<int>(), spare.first);
  EXPECT_EQ(unit["hot_spares"][0][1].get<int>(), spare.second);
}

// pci0's RAID 5 array holds two logical drives with a hole between them:
// its free space lies in two pieces.
class WizardOnAFragmentedArray : public WizardWindow {
protected:
  std::string Scenario() override {
    std::ifstream in(hostlink::HostScenario());
    nlohmann::json host = nlohmann::json::parse(in);
    nlohmann::json &drives = host["controllers"][0]["configuration"]["logical_drives"];
    const nlohmann::json members = drives[0]["members"];
    drives[0]["member_blocks"] = 4000000;
    drives.push_back({{"number", 2}, {"raid", 5}, {"members", members}, {"member_start", 12000000}, {"member_blocks", 4000000}});
    const std::string path = ShellTest::dir.file("fragmented.json");
    std::ofstream(path) << host.dump(2);
    return path;
  }
};

class DefragmentPage : public DiskArraysPage<WizardOnAFragmentedArray> {
protected:
  // Manual + Defragment Array: the Disk Arrays page over array 0.
  CDrvGroupPage *ManualDefragment() {
    if (!OpenWizard()) return nullptr;
    ExpectMethod(kIdDefragmentArray);
    if (!clienttest::PressId(*Sheet()->currentPage(), kManualButton)) return nullptr;
    auto *page = dynamic_cast<CDrvGroupPage *>(Sheet()->currentPage());
    if (!page || !Pump([&] { return page->isVisible(); })) return nullptr;
    page->repaint();
    return page;
  }
  // The last EXPAND_MOVE_COPY's action and device (-1 without one).
  std::pair<int, int> LastExpandMoveCopy() {
    const nlohmann::json journal = Sim({{"cmd", "journal"}, {"last", 512}});
    std::pair<int, int> last{-1, -1};
    for (const auto &e : journal["entries"]) {
      const std::string hex = e["bytes"].get<std::string>();
      auto byte = [&](size_t i) { return int(std::stoul(hex.substr(i * 3, 2), nullptr, 16)); };
      if (hex.size() >= 23 * 3 && byte(21) == 199) last = {byte(22), byte(16) | byte(17) << 8};
    }
    return last;
  }
};

// Defragment Array: the Disk Arrays page shows the selected array's space
// and offers Apply while it lies in two pieces; Apply asks twice, sends
// EXPAND_MOVE_COPY with the defragment action for the array's first logical
// device and closes the sheet; the simulated controller packs the array,
// and the page opened again finds its space in one piece.
TEST_F(DefragmentPage, ApplyPacksTheArrayAndTheSpaceReadsBackInOnePiece) {
  CDrvGroupPage *page = ManualDefragment();
  ASSERT_NE(page, nullptr);
  CRaidSheet *sheet = Sheet();
  ASSERT_EQ(sheet->Mode(), kWizardDefragment);
  EXPECT_EQ(Find<QLabel>(page, 432)->text().toStdString(), "Logical Drives in Selected Array (MB):");
  EXPECT_TRUE(Find<QWidget>(page, 433)->isVisible());
  EXPECT_TRUE(Find<QWidget>(page, 2565)->isVisible());
  EXPECT_FALSE(Find<QWidget>(page, 344)->isVisible());
  EXPECT_FALSE(Find<QWidget>(page, 383)->isVisible()) << "Disk Arrays is the only page";
  EXPECT_EQ(page->Logic()->selected_array, 0);
  ASSERT_TRUE(Find<QWidget>(page, 483)->isEnabled()) << "two free spaces";

  // A No ends it; the sheet stays and nothing is sent.
  boxes.ExpectBox(kDefragmentQuestion, plat::IDNO);
  ASSERT_TRUE(clienttest::PressId(*page, 483));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_NE(Sheet(), nullptr);
  EXPECT_EQ(LastExpandMoveCopy().first, -1);

  boxes.ExpectBox(kDefragmentQuestion, plat::IDYES);
  ExpectWarning("yes");
  ASSERT_TRUE(clienttest::PressId(*page, 483));
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; }));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(LastExpandMoveCopy(), (std::pair<int, int>{4, 0})) << "action 4 for logical drive 0";
  EXPECT_EQ(View()->Model().refresh_switch, 1);
  const nlohmann::json unit = Pci0();
  std::string moving;
  for (const auto &d : unit["logical_drives"])
    if (d["number"] == 2) moving = d["operation"].get<std::string>();
  EXPECT_EQ(moving, "expand") << "the drive that moved runs the move";

  // Once the move has run its course the page finds the space in one piece.
  ASSERT_TRUE(Sim({{"cmd", "step"}, {"ms", 3600000}}).is_object());
  // The long-operation status window sees the move end and frees the wizard.
  ASSERT_TRUE(Pump([&] { return app->m_Commands.IsEnabled(kWizardCommand); }));
  page = ManualDefragment();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(Find<QWidget>(page, 483)->isEnabled()) << "the space is in one piece now";
  Sheet()->close();
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; }));
}

// Manual Expand Array on 6.00: both free drives dragged onto array 1 (the
// RAID 1 over 0:3 and 0:4); the older Logical Drives page offers only the
// added space's row, sized to it, and Delete Drive takes only that row
// back; Apply grows the array and lays the new drive in the added space.
TEST_F(OlderExpansionPage, ManualExpandArrayPlansTheAddedSpace) {
  const nlohmann::json before = Pci0()["logical_drives"];
  ASSERT_TRUE(Pick("&Administration", kWizardCommand));
  CRaidSheet *sheet = Sheet();
  ASSERT_NE(sheet, nullptr);
  ExpectMethod(kIdExpandArray);
  ASSERT_TRUE(clienttest::PressId(*sheet->currentPage(), kManualButton));
  ASSERT_EQ(sheet->Mode(), kWizardExpandOld);
  auto *page = dynamic_cast<CDrvGroupPage *>(sheet->currentPage());
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(Pump([&] { return page->isVisible(); }));
  CConfigEditor &editor = *page->Editor();
  int array = -1;
  for (int i = 0; i < editor.GetDriveGroupCount(); ++i)
    if (editor.GetDriveGroup(i)->number == 1) array = i;
  ASSERT_GE(array, 0);
  std::vector<size_t> free_drives;
  for (size_t i = 0; i < editor.available.size(); ++i)
    if (editor.available[i]->channel == 1 && editor.available[i]->target != 0) free_drives.push_back(i);
  ASSERT_EQ(free_drives.size(), 2u);
  ClickUnused(page, free_drives[0], false);
  ClickUnused(page, free_drives[1], true);
  DragUnusedInto(page, free_drives[1], array);
  ASSERT_EQ(Members(page, array).size(), 4u);
  const ExpandArrayInfo &x = View()->Workspace().wizard->expand;
  ASSERT_EQ(x.target_array, 1);
  ASSERT_GT(x.expansion_capacity, 0u);

  ASSERT_TRUE(clienttest::PressId(*page, 383));
  auto *drives = dynamic_cast<CLogDrvConf *>(sheet->currentPage());
  ASSERT_NE(drives, nullptr);
  auto *add = Find<QPushButton>(drives, 1570), *remove = Find<QPushButton>(drives, 1662);
  // The grown array's own logical drive (the RAID 1 of logical drive 1),
  // with the space it takes on the array's two drives.
  const uint64_t mirrored = before[1]["blocks"].get<uint64_t>();
  EXPECT_EQ(Find<QLabel>(drives, 84)->text().toULongLong(), mirrored >> kSizeShift);
  EXPECT_EQ(Find<QLabel>(drives, 89)->text().toULongLong(), (2 * mirrored) >> kSizeShift);
  EXPECT_EQ(Find<QLabel>(drives, 1480)->text().toStdString(), "50%");
  EXPECT_EQ(Find<QLineEdit>(drives, 87)->text().toUInt(), x.expansion_capacity >> kSizeShift);
  EXPECT_FALSE(Find<QLineEdit>(drives, 85)->isEnabled()) << "the row takes all of the added space";
  EXPECT_TRUE(add->isEnabled());
  EXPECT_FALSE(remove->isEnabled()) << "no existing drive can be deleted";
  EXPECT_TRUE(Find<QPushButton>(drives, 483)->isEnabled()) << "the expansion has started";
  auto *raid = Find<QComboBox>(drives, 520);
  ChooseLevel(*raid, "RAID 5");
  EXPECT_TRUE(clienttest::Press(*add));
  EXPECT_EQ(x.expansion_row_added, 1u);
  EXPECT_EQ(x.raid & 0x7F, 5);
  EXPECT_FALSE(add->isEnabled());
  ASSERT_TRUE(remove->isEnabled());
  EXPECT_TRUE(clienttest::Press(*remove));
  EXPECT_EQ(x.expansion_row_added, 0u);
  // The page plans in the grown array's group: its drive stays, the row goes.
  EXPECT_TRUE(Find<QLabel>(drives, 518)->isVisibleTo(drives)) << "the grown array's drive stays planned";
  EXPECT_FALSE(Find<QLabel>(drives, 473)->isVisibleTo(drives));
  EXPECT_FALSE(remove->isEnabled());
  ASSERT_TRUE(add->isEnabled());
  EXPECT_TRUE(clienttest::Press(*add));
  sheet->repaint();
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "host", "CLogDrvConf-expand"));

  boxes.ExpectBox("Expand Array is not a reversible operation.\n\nDo you want to proceed?", plat::IDYES);
  ExpectWarning("yes");
  ASSERT_TRUE(clienttest::PressId(*drives, 483));
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; })) << ::testing::PrintToString(boxes.Dialogs());
  EXPECT_TRUE(boxes.AllExpectedShown());
  ExpectGrownWithNewDrive(before, 5);
}

} // namespace

namespace {

// Manual Add Logical Drives on firmware 6.00: back on the Disk Arrays page
// a new array takes the free drives 1:1 and 1:2 dragged into it (the older
// controller keeps it in its existing group); the Logical Drives page then
// offers its space, and Apply makes a logical drive on those two drives
// beside the two the controller holds.
TEST_F(OlderExpansionPage, ManualAddLogicalDrivesTakesDrivesDraggedIntoANewArray) {
  const nlohmann::json before = Pci0()["logical_drives"];
  ASSERT_EQ(before.size(), 2u);
  ASSERT_NE(OpenWizard(), nullptr);
  CRaidSheet *sheet = Sheet();
  ExpectMethod(kIdAddLogicalDrive);
  ASSERT_TRUE(clienttest::PressId(*sheet->currentPage(), kManualButton));
  ASSERT_EQ(sheet->Mode(), kWizardAddLogicalDrives);
  ASSERT_TRUE(PressOnPage("< Back"));
  auto *page = dynamic_cast<CDrvGroupPage *>(sheet->currentPage());
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(Pump([&] { return page->isVisible(); }));
  CConfigEditor &editor = *page->Editor();
  ASSERT_TRUE(clienttest::PressId(*page, 344));
  const int added = editor.GetDriveGroupCount() - 1;
  for (int target : {1, 2}) {
    size_t i = 0;
    while (i < editor.available.size() && !(editor.available[i]->channel == 1 && editor.available[i]->target == target))
      ++i;
    ASSERT_LT(i, editor.available.size());
    DragUnusedInto(page, i, added);
  }
  ASSERT_EQ(Members(page, added), (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}}));
  ASSERT_TRUE(clienttest::PressId(*page, 383));
  auto *drives = dynamic_cast<CLogDrvConf *>(sheet->currentPage());
  ASSERT_NE(drives, nullptr);
  EXPECT_GT(Find<QLineEdit>(drives, 87)->text().toULongLong(), 0u) << "the new array's space is offered";
  ASSERT_TRUE(clienttest::PressId(*drives, 1570));
  ExpectWarning("yes");
  ASSERT_TRUE(clienttest::PressId(*drives, 483));
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; }));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  const nlohmann::json after = Pci0()["logical_drives"];
  ASSERT_EQ(after.size(), 3u) << after.dump();
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(after[2]["members"], nlohmann::json::parse("[[1, 1, 0], [1, 2, 0]]")) << after.dump();
}

} // namespace
