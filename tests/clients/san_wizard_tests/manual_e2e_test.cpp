// The manual pages end to end on simulated controllers at firmware numbers
// 2068 and 2067 (new interface) and 1634 and 1635: which Logical Drives
// page each gets, the array cells they show, and an edit at 2068 that
// deletes logical drive 5, turns a hot spare back and switches a write
// cache, with what reached the controller from the simulated host's journal.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>

#include "clients/san/wizard/drive_windows.h"
#include "clients/san/wizard/drv_group.h"
#include "clients/san/wizard/log_drv_conf.h"
#include "clients/san/wizard/log_drv_conf_rnd.h"
#include "tests/clients/san_wizard_tests/wizard_program.h"

namespace wizardtest {
namespace {

using san::WizardPage;

// The scenario's controllers, in order.
enum : uint8_t { k2068, k2067, k1634, k1635 };

class Manual : public WizardProgram {
protected:
  void SetUp() override {
    WizardProgram::Start(kivtest::source_dir() + "/etc/scenarios/manual.json");
    ASSERT_FALSE(HasFatalFailure());
  }
  san::CRaidSheet *Start(uint8_t controller) { return WizardProgram::Manual(controller, "Edit Configuration"); }
  // The unused drive at channel:target clicked (with keys held).
  static void ClickUnused(san::CDrvGroup &page, int channel, int target, Qt::KeyboardModifiers keys = {}) {
    const san::DiskArraysLogic &l = page.Logic();
    for (size_t i = 0; i < l.unused.items.size(); ++i)
      if (l.unused.items[i].channel == channel && l.unused.items[i].target == target) {
        int x = 0, y = 0;
        ASSERT_TRUE(l.unused.ItemOrigin(int(i), x, y));
        clienttest::Click(page, page.unusedWnd->mapTo(&page, QPoint(x + 5, y + 5)), keys);
        return;
      }
    ADD_FAILURE() << "no unused drive " << channel << ":" << target;
  }
  void CloseSheet(san::CRaidSheet &sheet) {
    ASSERT_TRUE(PressOnPage(sheet, "Cancel"));
    ASSERT_TRUE(PumpGone([&] { return app->m_pWizard == nullptr; }));
  }
};

TEST_F(Manual, ThePagesFollowTheFirmwareAndTheDrivesPerArray) {
  struct Case {
    uint8_t controller;
    WizardPage logical;
    int drives_per_array;
  };
  for (const Case &c : {Case{k2068, WizardPage::kLogDrvConfRnd, 16}, Case{k2067, WizardPage::kLogDrvConf, 16},
                        Case{k1634, WizardPage::kLogDrvConf, 8}, Case{k1635, WizardPage::kLogDrvConf, 16}}) {
    SCOPED_TRACE(int(c.controller));
    san::CRaidSheet *sheet = Start(c.controller);
    ASSERT_NE(sheet, nullptr);
    auto &arrays = *static_cast<san::CDrvGroup *>(sheet->Page(WizardPage::kDrvGroup));
    EXPECT_EQ(arrays.Logic().arrays.MaxDrives(), c.drives_per_array);
    EXPECT_EQ(arrays.Logic().arrays.Count(), 3);
    EXPECT_EQ(arrays.Logic().logical.count, 3);
    EXPECT_EQ(sheet->Shown()[2], c.logical);
    CloseSheet(*sheet);
  }
}

TEST_F(Manual, AnEditAt2068DeletesTheChosenDriveAndSpareAndSwitchesTheWriteCache) {
  san::CRaidSheet *sheet = Start(k2068);
  ASSERT_NE(sheet, nullptr);
  auto &arrays = *static_cast<san::CDrvGroup *>(sheet->Page(WizardPage::kDrvGroup));
  // The spare 0:4 turned back into an unconfigured drive.
  ClickUnused(arrays, 0, 4);
  ASSERT_TRUE(clienttest::Press(arrays, "Remove Spare"));
  ASSERT_EQ(Engine().Wizard().RemovedSpares.size(), 1u);

  ASSERT_TRUE(PressOnPage(*sheet, "Next >"));
  ASSERT_EQ(sheet->Active(), WizardPage::kLogDrvConfRnd);
  auto &page = *static_cast<san::CLogDrvConfRnd *>(sheet->Page(WizardPage::kLogDrvConfRnd));
  san::LogDrvConfRndLogic &rnd = page.Logic();
  EXPECT_EQ(rnd.count, 3);
  int row5 = -1, row0 = -1;
  for (int r = 0; r < 8; ++r) {
    const auto v = rnd.Row(r);
    if (v.shown && v.drive && v.number == 5) row5 = r;
    if (v.shown && v.drive && v.number == 0) row0 = r;
  }
  ASSERT_GE(row5, 0);
  ASSERT_GE(row0, 0);
  // Write cache on for drive 0, then drive 5 selected and deleted.
  ASSERT_TRUE(clienttest::Press(*page.rows[size_t(row0)].write_cache));
  EXPECT_EQ(Engine().Wizard().WriteCacheChanged, 1);
  clienttest::Click(*page.rows[size_t(row5)].button, {5, 5});
  EXPECT_TRUE(page.rows[size_t(row5)].button->selected);
  EXPECT_TRUE(clienttest::SaveOpened(page, "san", "CLogDrvConfRnd"));
  EXPECT_TRUE(clienttest::SaveOpened(*page.rows[size_t(row5)].button, "san", "CLogDrvRowBtn"));
  ASSERT_TRUE(clienttest::PressId(page, 1662));
  EXPECT_EQ(rnd.count, 2);
  EXPECT_EQ(Engine().Wizard().DeletedLogicalDrives, std::vector<uint32_t>{5});
  EXPECT_EQ(arrays.Logic().logical.count, 2);

  // The mapping page comes next; its Apply is the commit.
  ASSERT_TRUE(PressOnPage(*sheet, "Next >"));
  ASSERT_TRUE(PressOnPage(*sheet, "Set Sequential")) << "LUN 0 mapped";
  const size_t mark = server.JournalMark();
  boxes.ExpectBox("Use of write back cache may result in loss of data if power is interrupted before data in the "
                  "cache has been written to disk.\n\nDo you want to proceed?",
                  plat::IDYES);
  ExpectTyped("YES");
  ASSERT_TRUE(PressOnPage(*sheet, "Apply"));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  // The controller's commands in order (new-interface opcodes in byte 2):
  // logical drive 5 deleted (193), its drive freed through a spare, the
  // write policy of the kept drives 0 and 2 rewritten (206, 207), the
  // spare 0:4 deleted; no other drive deleted, nothing created.
  std::vector<std::string> sent;
  for (const nlohmann::json &e : server.Journal())
    if (e["seq"].get<size_t>() > mark && e["where"] == "/dev/sg0" && e["kind"] == "cdb")
      sent.push_back(e["bytes"].get<std::string>().substr(6, 8));
  auto count = [&](const std::string &prefix) {
    return std::count_if(sent.begin(), sent.end(), [&](const std::string &c) { return c.rfind(prefix, 0) == 0; });
  };
  EXPECT_EQ(count("c1 00 05"), 1) << testing::PrintToString(sent);
  EXPECT_EQ(count("c1 00"), 1) << "only logical drive 5 deleted";
  EXPECT_EQ(count("cf 00 00"), 1);
  EXPECT_EQ(count("cf 00 02"), 1);
  EXPECT_EQ(count("cf 00 05"), 0);
  EXPECT_EQ(count("c1 c0 04"), 1) << "the spare 0:4";
  EXPECT_EQ(count("c1 c0 05"), 0) << "the other spare stays";
  EXPECT_EQ(count("c4"), 0) << "nothing created";
  const auto at = [&](const std::string &prefix) {
    return std::find_if(sent.begin(), sent.end(), [&](const std::string &c) { return c.rfind(prefix, 0) == 0; }) -
           sent.begin();
  };
  EXPECT_LT(at("c1 00 05"), at("cf 00 00"));
  EXPECT_LT(at("cf 00 02"), at("c1 c0 04"));
  EXPECT_EQ(Description().ControllerLogicalDriveCount, 2);
}

// At 2068, an edit without deletions and then Add Logical Drive: a new
// logical drive in the free space of the array that holds drive 2 (on 1:3),
// then of the one that holds drive 5 (on 1:4), goes into that array's
// group, not into the group of logical drive 0 (on 1:0-1:2), which would
// refuse it for naming a disk it does not hold.
TEST_F(Manual, ANewLogicalDriveGoesToTheGroupOfTheChosenArray) {
  int expected = 3;
  for (const auto &[choice, neighbour] :
       {std::pair<QString, uint32_t>{"Edit Configuration", 2}, std::pair<QString, uint32_t>{"Add Logical Drive", 5}}) {
    SCOPED_TRACE(choice.toStdString());
    san::CRaidSheet *sheet = WizardProgram::Manual(k2068, choice);
    ASSERT_NE(sheet, nullptr);
    // An edit shows the arrays first.
    if (sheet->Active() != WizardPage::kLogDrvConfRnd) {
      ASSERT_TRUE(PressOnPage(*sheet, "Next >"));
    }
    ASSERT_EQ(sheet->Active(), WizardPage::kLogDrvConfRnd);
    auto &page = *static_cast<san::CLogDrvConfRnd *>(sheet->Page(WizardPage::kLogDrvConfRnd));
    san::LogDrvConfRndLogic &rnd = page.Logic();
    // The neighbour's array, then its free row.
    uint32_t array = UINT32_MAX;
    for (int r = 0; r < 8; ++r)
      if (const auto v = rnd.Row(r); v.shown && v.drive && v.number == neighbour) array = v.array_number;
    ASSERT_NE(array, UINT32_MAX);
    int free_row = -1;
    for (int r = 0; r < 8; ++r)
      if (const auto v = rnd.Row(r); v.shown && !v.drive && v.array_number == array) free_row = r;
    ASSERT_GE(free_row, 0) << "the drive leaves space on its disk";
    clienttest::Click(*page.rows[size_t(free_row)].button, {5, 5});
    ASSERT_TRUE(rnd.SelectedIsFree());
    ASSERT_TRUE(clienttest::PressId(page, 1570));
    ASSERT_EQ(rnd.count, expected + 1);

    ASSERT_TRUE(PressOnPage(*sheet, "Next >"));
    ASSERT_TRUE(PressOnPage(*sheet, "Set Sequential")) << "LUN 0 mapped";
    const size_t mark = server.JournalMark();
    ExpectTyped("YES");
    ASSERT_TRUE(PressOnPage(*sheet, "Apply")); // the mapping page's own Apply
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    // Added to what the controller holds (ADDNEWCONF, 0xc4), nothing
    // cleared (0xca), and taken.
    std::vector<std::string> sent;
    for (const nlohmann::json &e : server.Journal())
      if (e["seq"].get<size_t>() > mark && e["where"] == "/dev/sg0" && e["kind"] == "cdb")
        sent.push_back(e["bytes"].get<std::string>().substr(6, 2));
    EXPECT_NE(std::find(sent.begin(), sent.end(), "c4"), sent.end());
    EXPECT_EQ(std::find(sent.begin(), sent.end(), "ca"), sent.end());
    EXPECT_EQ(Description().ControllerLogicalDriveCount, ++expected);
    // The sheet, when the commit left it open, closed for the next method.
    if (san::OpenWizard() && san::OpenWizard()->currentPage()) CloseSheet(*san::OpenWizard());
    ASSERT_TRUE(PumpGone([&] { return app->m_pWizard == nullptr; }));
  }
}

// Edit at 2067: the hot spare 0:4 becomes a new disk array (Remove Spare,
// then Insert), the older Logical Drives page plans 100 MB on it, and the
// mapping page's Apply commits: the spare deleted, the drive created on
// the new array.
TEST_F(Manual, ANewArrayFromASpareGetsItsLogicalDriveAt2067) {
  san::CRaidSheet *sheet = Start(k2067);
  ASSERT_NE(sheet, nullptr);
  auto &arrays = *static_cast<san::CDrvGroup *>(sheet->Page(WizardPage::kDrvGroup));
  san::DiskArraysLogic &l = arrays.Logic();
  ClickUnused(arrays, 0, 4);
  ASSERT_TRUE(clienttest::Press(arrays, "Remove Spare"));
  ClickUnused(arrays, 0, 4);
  clienttest::PressKey(*arrays.unusedWnd, Qt::Key_Insert);
  ASSERT_EQ(l.arrays.Count(), 4);
  EXPECT_EQ(l.arrays.arrays[3].member_count, 1u);
  EXPECT_EQ(Engine().Wizard().LdPageRefresh, 6);
  ASSERT_TRUE(PressOnPage(*sheet, "Next >"));
  ASSERT_EQ(sheet->Active(), WizardPage::kLogDrvConf);
  auto &page = *static_cast<san::CLogDrvConf *>(sheet->Page(WizardPage::kLogDrvConf));
  EXPECT_EQ(page.Logic().count, 3);
  ASSERT_TRUE(clienttest::TypeInto(*page.findChild<QLineEdit *>("idc85"), "100"));
  ASSERT_TRUE(clienttest::Press(page, "Add Drive"));
  ASSERT_EQ(page.Logic().count, 4);
  // The mapping page's Apply is the commit.
  ASSERT_TRUE(PressOnPage(*sheet, "Next >"));
  ASSERT_TRUE(PressOnPage(*sheet, "Set Sequential")) << "LUN 0 mapped";
  const size_t mark = server.JournalMark();
  ExpectTyped("YES");
  ASSERT_TRUE(PressOnPage(*sheet, "Apply"));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  std::vector<std::string> sent;
  for (const nlohmann::json &e : server.Journal())
    if (e["seq"].get<size_t>() > mark && e["where"] == "/dev/sg1" && e["kind"] == "cdb")
      sent.push_back(e["bytes"].get<std::string>().substr(6, 8));
  auto count = [&](const std::string &prefix) {
    return std::count_if(sent.begin(), sent.end(), [&](const std::string &c) { return c.rfind(prefix, 0) == 0; });
  };
  EXPECT_EQ(count("c4"), 1) << testing::PrintToString(sent);
  EXPECT_EQ(Description().ControllerLogicalDriveCount, 4);
}

} // namespace
} // namespace wizardtest

namespace wizardtest {
namespace {

// New Configuration empties the plan: every disk of the controller in
// working order is unused in it, the existing arrays' members and the hot
// spares among them, on both interfaces; a drive dragged into the empty
// array joins it.
TEST_F(Manual, ANewConfigurationOffersEveryDisk) {
  for (const uint8_t controller : {k2068, k1634}) {
    SCOPED_TRACE(int(controller));
    san::CRaidSheet *sheet = WizardProgram::Manual(controller, "New Configuration");
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->Active(), WizardPage::kDrvGroup);
    auto &arrays = *static_cast<san::CDrvGroup *>(sheet->Page(WizardPage::kDrvGroup));
    san::DiskArraysLogic &l = arrays.Logic();
    EXPECT_EQ(l.unused.items.size(), 10u) << "the scenario's ten disks";
    ASSERT_EQ(l.arrays.Count(), 1);
    EXPECT_EQ(l.arrays.arrays[0].member_count, 0u);
    int x = 0, y = 0;
    ASSERT_TRUE(l.unused.ItemOrigin(0, x, y));
    clienttest::Drag(arrays, arrays.unusedWnd->mapTo(&arrays, QPoint(x + 5, y + 5)),
                     arrays.arrayWnd->mapTo(&arrays, QPoint(arrays.arrayWnd->width() - 30, 15)));
    EXPECT_EQ(l.arrays.arrays[0].member_count, 1u);
    EXPECT_EQ(l.unused.items.size(), 9u);
    CloseSheet(*sheet);
  }
}

} // namespace
} // namespace wizardtest
