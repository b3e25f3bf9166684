// A RAID 10 planned in the manual wizard of the program as main() builds
// it, with Logical Drive Spanning on: Edit Configuration, two new disk
// arrays of two drives each, RAID 1 over all their space, Apply on the
// mapping page; the controller then holds a logical drive spanned over
// both arrays, on the older and the newer Logical Drives page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <set>

#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/lun_map_image.h"
#include "clients/san/link/lun_map.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/wizard/drive_windows.h"
#include "clients/san/wizard/drv_group.h"
#include "clients/san/wizard/log_drv_conf.h"
#include "clients/san/wizard/log_drv_conf_rnd.h"
#include "clients/san/wizard/raid_sheet.h"
#include "clients/san/wizard/wizard_page.h"
#include "tests/clients/san_admin_tests/drive_dialogs_fixture.h"

namespace wizardtest {
namespace {

using san::WizardPage;

class SpannedWizard : public admintest::DriveDialogs {
protected:
  // The FSI controller at firmware 1861 of levels.json, with logical drive
  // 0 on three of its drives, and four free drives on channel 1.
  std::string ScenarioPath() override {
    const std::string path = OneController("levels.json", "fsi1861");
    nlohmann::json scenario = nlohmann::json::parse(std::ifstream(path));
    for (int target = 0; target < 4; ++target)
      scenario["controllers"][0]["devices"].push_back(
          {{"channel", 1}, {"target", target}, {"vendor", "KIVSYS"}, {"product", "SIMDISK 2G"}, {"blocks", 4194304}});
    std::ofstream(path) << scenario.dump(2);
    return path;
  }
  void SetUp() override {
    settings_extra = "ENABLE_SYSTEM_DRIVE_SPAN=1\n";
    DriveDialogs::SetUp();
  }
  // Drags the unused drive channel:target onto the array at row.
  static void DragToArray(san::CDrvGroup &page, int channel, int target, int row) {
    san::DiskArraysLogic &l = page.Logic();
    int index = -1;
    for (size_t i = 0; i < l.unused.items.size(); ++i)
      if (l.unused.items[i].channel == channel && l.unused.items[i].target == target) index = int(i);
    ASSERT_GE(index, 0) << channel << ":" << target;
    int x = 0, y = 0;
    ASSERT_TRUE(l.unused.ItemOrigin(index, x, y));
    clienttest::Drag(page, page.unusedWnd->mapTo(&page, QPoint(x + 5, y + 5)),
                     page.arrayWnd->mapTo(&page, QPoint(60, l.arrays.RowHeight() * row + 5)));
  }
  static void Click(QWidget &parent, int id) { ASSERT_TRUE(clienttest::PressId(parent, id)) << id; }

  // The program's window on the controller, Edit Configuration from the
  // wizard command, and two new arrays of two drives each dragged from
  // the unused drives: the sheet, or nullptr.
  san::CRaidSheet *EditWithTwoNewArrays() {
    OpenWindow();
    if (HasFatalFailure()) return nullptr;
    // Logical drives 0-2 at LUNs 0-2 on C0P0 (the controller keeps the
    // map of drives it does not have yet): the mapping page finds the new
    // drives mapped.
    san::LunMapImage map{};
    for (int drive = 0; drive < 3; ++drive) {
      map[san::LunMapEntryOffset(drive, 0)] = 0x90;
      map[san::LunMapEntryOffset(drive, 0) + 2] = uint8_t(drive);
    }
    EXPECT_EQ(san::TransferLunMap(app->Connection(), san::kLunMapWrite, map, san::kWizardNone), 1);
    boxes.ExpectDialog("CConfigMethodDlg", [](QDialog &d) {
      clienttest::PressId(d, 1842);
      return d.result();
    });
    Choose(san::cmd::kConfigurationWizard);
    san::CRaidSheet *sheet = san::OpenWizard();
    if (!sheet) return nullptr;
    EXPECT_TRUE(sheet->isVisible()) << "the command shows the sheet";
    Click(*sheet->Page(WizardPage::kWelcome), 397);
    EXPECT_EQ(sheet->Active(), WizardPage::kDrvGroup);
    auto &arrays = *static_cast<san::CDrvGroup *>(sheet->Page(WizardPage::kDrvGroup));
    san::DiskArraysLogic &l = arrays.Logic();
    EXPECT_EQ(l.arrays.Count(), 1) << "logical drive 0's array";
    Click(arrays, 344);
    DragToArray(arrays, 1, 0, 1);
    DragToArray(arrays, 1, 1, 1);
    Click(arrays, 344);
    DragToArray(arrays, 1, 2, 2);
    DragToArray(arrays, 1, 3, 2);
    const bool built = l.arrays.Count() == 3 && l.arrays.arrays[1].member_count == 2 && l.arrays.arrays[2].member_count == 2;
    EXPECT_TRUE(built) << l.arrays.Count() << " arrays";
    return built && !HasFailure() ? sheet : nullptr;
  }
  // On a Logical Drives page: RAID 1 chosen, over all of the free space
  // offered (both new arrays), and Add Drive.
  static void AddRaid1OverBothArrays(QWidget &page) {
    auto *raid = page.findChild<QComboBox *>("idc520");
    ASSERT_NE(raid, nullptr);
    const int raid1 = raid->findText("RAID 1");
    ASSERT_GE(raid1, 0) << "RAID 1 offered";
    EXPECT_TRUE(clienttest::ChooseComboItem(*raid, raid1));
    const uint64_t physical_mb = page.findChild<QLineEdit *>("idc87")->text().toULongLong();
    EXPECT_GE(physical_mb, 4u * 2000) << "the space of both arrays";
    Click(page, 1570);
  }
  // Apply on the mapping page; the controller then holds `drives` logical
  // drives, the last a RAID 1 over the two new arrays, read back by the
  // client as one logical drive of two spans.
  void ApplyAndExpectRaid10(san::CRaidSheet &sheet, size_t count) {
    Click(*sheet.Page(sheet.Active()), 383); // Next >
    san::CWizardPage &mapping = *sheet.Page(sheet.Active());
    boxes.ExpectDialog("CWarningDlg", [](QDialog &d) {
      EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("idc1841"), "YES"));
      clienttest::PressId(d, 1);
      return d.result();
    });
    boxes.on_unexpected = [](const std::string &) {};
    Click(mapping, 1); // the mapping page's own Apply
    std::vector<std::string> shown;
    for (const auto &b : boxes.Boxes()) shown.push_back(b.text);
    std::vector<std::string> why;
    const nlohmann::json journal = Control({{"cmd", "journal"}, {"last", 400}});
    for (const nlohmann::json &e : journal["entries"])
      if (e.contains("why")) why.push_back(e["why"]);
    EXPECT_TRUE(why.empty()) << "refused: " << testing::PrintToString(why);

    const nlohmann::json drives = Control({{"cmd", "status"}})["units"][0]["logical_drives"];
    ASSERT_EQ(drives.size(), count) << testing::PrintToString(shown);
    const nlohmann::json &last = drives[count - 1];
    EXPECT_EQ(last["raid"], 1);
    // Span by span: the first new array's drives, then the second's.
    const nlohmann::json &members = last["members"];
    ASSERT_EQ(members.size(), 4u);
    std::vector<std::set<std::string>> spans(2);
    for (size_t m = 0; m < 4; ++m) spans[m / 2].insert(members[m].dump());
    EXPECT_EQ(spans, (std::vector<std::set<std::string>>{{"[1,0,0]", "[1,1,0]"}, {"[1,2,0]", "[1,3,0]"}}));
    ASSERT_EQ(app->Connection().ReadConfiguration(Controller()), 0);
    EXPECT_EQ(app->Connection().m_LogicalDrives[last["number"].get<size_t>()].span_count, 2);
  }
};

TEST_F(SpannedWizard, ARaid10PlanIsCommittedAndReadBack) {
  san::CRaidSheet *sheet = EditWithTwoNewArrays();
  ASSERT_NE(sheet, nullptr);
  // The rest of logical drive 0's array first (the older page offers the
  // free spaces in array order), then RAID 1 over both new arrays.
  Click(*sheet->Page(sheet->Active()), 383); // Next >
  ASSERT_EQ(sheet->Active(), WizardPage::kLogDrvConf);
  auto &page = *static_cast<san::CLogDrvConf *>(sheet->Page(WizardPage::kLogDrvConf));
  ASSERT_EQ(page.Logic().count, 1);
  Click(page, 1570);
  ASSERT_EQ(page.Logic().count, 2);
  ASSERT_NO_FATAL_FAILURE(AddRaid1OverBothArrays(page));
  ASSERT_EQ(page.Logic().count, 3);
  ApplyAndExpectRaid10(*sheet, 3);
}

// The same on firmware 2068, whose Logical Drives page lists each stretch
// of free space: the two new arrays joined are one, chosen by its button.
class SpannedWizardAt2068 : public SpannedWizard {
protected:
  std::string ScenarioPath() override {
    const std::string path = SpannedWizard::ScenarioPath();
    nlohmann::json scenario = nlohmann::json::parse(std::ifstream(path));
    scenario["controllers"][0]["firmware"] = {8, 20, 0, 0};
    std::ofstream(path) << scenario.dump(2);
    return path;
  }
};

TEST_F(SpannedWizardAt2068, ARaid10PlanIsCommittedAndReadBack) {
  san::CRaidSheet *sheet = EditWithTwoNewArrays();
  ASSERT_NE(sheet, nullptr);
  Click(*sheet->Page(sheet->Active()), 383); // Next >
  ASSERT_EQ(sheet->Active(), WizardPage::kLogDrvConfRnd);
  auto &page = *static_cast<san::CLogDrvConfRnd *>(sheet->Page(WizardPage::kLogDrvConfRnd));
  // The free space row of the two arrays joined, chosen by its button.
  int joined = -1;
  for (int r = 0; r < 8; ++r) {
    const san::LogDrvConfRndLogic::RowView v = page.Logic().Row(r);
    if (v.shown && !v.drive && v.physical_mb >= 4u * 2000) joined = r;
  }
  ASSERT_GE(joined, 0) << "a free space over both new arrays";
  clienttest::Click(*page.rows[size_t(joined)].button, {5, 5});
  ASSERT_TRUE(page.rows[size_t(joined)].button->selected);
  ASSERT_NO_FATAL_FAILURE(AddRaid1OverBothArrays(page));
  ASSERT_EQ(page.Logic().count, 2);
  ApplyAndExpectRaid10(*sheet, 2);
}

} // namespace
} // namespace wizardtest
