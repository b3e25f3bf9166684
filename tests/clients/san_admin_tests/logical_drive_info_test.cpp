// The Logical Drive Information dialog: the capacity bar's cells and the
// level table on their own, then the dialog opened from the controller
// window's logical-drive pane over the simulated controller: its texts,
// the write-cache switch, a consistency check with restore, and Force On
// Line bringing dead members back.
#include <QMessageBox>
#include <functional>

#include "clients/common/engine/logical_drive_facts.h"
#include "clients/san/admin/log_drv_info_dlg.h"
#include "clients/san/card/dialog_openers.h"
#include "clients/san/client_messages.h"
#include "protocol/kivs_passthru.h"
#include "tests/clients/san_admin_tests/drive_dialogs_fixture.h"
#include "tests/clients/support/real_box.h"
#include "tests/clients/support/user_path.h"

namespace admintest {
namespace {

// The bar is 300 wide, so three spans get 100 each and the second starts at 100. The used part is
// the column's width times used over total: 1000 of 1000 fills 100, and 20480 of 81920 blocks
// fills 25. With 512-byte blocks, 2048 of them make 1 MB, which gives the texts' 10 MB and 40 MB.
TEST(CapacityBar, ColumnsPerSpanAndTheirUsedParts) {
  const std::array<uint32_t, 3> arrays{0, 1, 2}, used{1000, 2048 * 10, 0};
  const std::map<uint32_t, uint32_t> totals{{0, 1000}, {1, 2048 * 40}, {2, 0}};
  const auto cells =
      common::LayoutUsageBar(3, arrays, used, 300, [&](uint32_t a) { return totals.at(a); });
  ASSERT_EQ(cells.size(), 3u) << "three equal columns";
  EXPECT_EQ(cells[1].left, 100);
  EXPECT_EQ(cells[0].filled, 100) << "a span using its whole array fills its column";
  EXPECT_EQ(cells[1].filled, 25);
  EXPECT_EQ(cells[2].filled, 0) << "an array of total 0 draws no used part";
  EXPECT_EQ(cells[1].used_text, "A1 (Used: 10 MB)");
  EXPECT_EQ(cells[1].total_text, "Total: 40 MB");
  // With no spans the result is an empty list, which a caller has to check before it takes a first
  // cell.
  EXPECT_TRUE(common::LayoutUsageBar(0, arrays, used, 300, [](uint32_t) { return 1u; }).empty());
}

// Each row pins the properties of one level byte. The bytes are codes, not always the level's
// usual name: 6 reads "0+1" and 7 "JBOD". In these rows a level is checkable exactly when it is
// fault tolerant, and the unknown level 2 has every property off.
TEST(CapacityBar, LevelTable) {
  struct Row {
    uint8_t raid;
    bool known, speed, capacity, fault_tolerant, checkable;
  } rows[] = {{0, true, true, true, false, false}, {1, true, false, false, true, true},
              {3, true, true, true, true, true},   {5, true, true, true, true, true},
              {6, true, true, false, true, true},  {7, true, false, true, false, false},
              {2, false, false, false, false, false}};
  for (const Row &r : rows) {
    const common::RaidProperties p = common::PropertiesOfRaidLevel(r.raid);
    EXPECT_EQ(p.known, r.known) << int(r.raid);
    EXPECT_EQ(p.speed, r.speed) << int(r.raid);
    EXPECT_EQ(p.capacity, r.capacity) << int(r.raid);
    EXPECT_EQ(p.fault_tolerant, r.fault_tolerant) << int(r.raid);
    EXPECT_EQ(p.checkable, r.checkable) << int(r.raid);
  }
  EXPECT_EQ(common::RaidLevelText(6), "0+1");
  EXPECT_EQ(common::RaidLevelText(7), "JBOD");
}

class LogicalDrives : public DriveDialogs {
protected:
  // Asks the simulator afresh on each call, so a test sees the drive's state after its last
  // action, not what the client has cached. The first drive with this number in any unit is taken.
  // When none matches, the test is marked failed but runs on: the empty value returned yields null
  // for a key such as "state", so the caller's comparison fails too instead of throwing.
  nlohmann::json Drive(int number) {
    const nlohmann::json status = Control({{"cmd", "status"}});
    for (const auto &unit : status["units"])
      for (const auto &d : unit["logical_drives"])
        if (d["number"] == number) return d;
    ADD_FAILURE() << "no logical drive " << number << " in " << status.dump().substr(0, 400);
    return {};
  }
};

TEST_F(LogicalDrives, TheDialogShowsTheDriveAndSwitchesItsWriteCache) {
  OpenWindow();
  // The expectations below sit in a callback that runs only if the dialog opens; without this flag
  // a double-click that opened nothing would skip them silently.
  bool ran = false;
  boxes.ExpectDialog("CLogDrvInfoDlg", [&](QDialog &d) {
    ran = true;
    EXPECT_EQ(d.windowTitle().toStdString(), "Logical Drive - 0 Information");
    EXPECT_EQ(LabelText(d, 132), "5");
    EXPECT_EQ(LabelText(d, 261), "Online");
    EXPECT_EQ(LabelText(d, 279), "1024 MB") << "two of three 512 MB members hold data";
    EXPECT_EQ(LabelText(d, 1740), "Yes");
    EXPECT_EQ(LabelText(d, 1741), "Yes");
    EXPECT_EQ(LabelText(d, 1742), "Yes");
    EXPECT_EQ(LabelText(d, 1545), "Disabled");
    EXPECT_EQ(ButtonText(d, 1705), "Enable Write Cache");
    EXPECT_TRUE(Enabled(d, 1705));
    EXPECT_TRUE(Enabled(d, 143));
    EXPECT_FALSE(Enabled(d, 2531)) << "Force On Line is for offline drives";
    EXPECT_FALSE(Enabled(d, 1942)) << "no bad-block view";
    const auto cells = static_cast<san::CLogDrvInfoDlg &>(d).Model().CapacityCells(300);
    EXPECT_EQ(cells.size(), 1u) << "one span";
    // EXPECT does not stop the callback, and ASSERT cannot be used in a lambda that returns a
    // value, so an empty list has to leave here before cells[0] is read.
    if (cells.empty()) return int(QDialog::Rejected);
    EXPECT_GT(cells[0].capacity_blocks, 0u) << "the array's total is known";
    EXPECT_GT(cells[0].filled, 0);
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CLogDrvInfoDlg"));

    // The answer is queued before the press, because the question comes up while the press is
    // still being handled.
    boxes.ExpectBox("Use of write back cache may result in loss of data if power is interrupted before data in the "
                    "cache has been written to disk.\n\nDo you want to proceed?",
                    plat::IDYES);
    viewtest::Press(d, 1705);
    EXPECT_EQ(LabelText(d, 1545), "Enabled");
    san::CServerConnection &link = app->Connection();
    // Reads the setting back over the link, so the switch is proved by the controller's reply and
    // not just by the dialog's label. The reply lies in m_Buffer from kNcmdData on; mask 0x38
    // keeps bits 3-5, where 0x10 is the value 2 and 0 means the cache is off.
    EXPECT_EQ(link.GetLogDevParameter(Controller(), 0), 0);
    EXPECT_EQ(link.m_Buffer[proto::kNcmdData + 7] & 0x38, 0x10) << "write-back in bits 3-5 of byte 7";
    EXPECT_EQ(ButtonText(d, 1705), "Disable Write Cache");
    viewtest::Press(d, 1705); // off again: no question
    EXPECT_EQ(LabelText(d, 1545), "Disabled");
    viewtest::Press(d, 1);
    return d.result();
  });
  DoubleClickLogicalDrive(0);
  EXPECT_TRUE(ran) << testing::PrintToString(boxes.Dialogs());
  EXPECT_EQ(app->m_nTarget, 0) << "the opener leaves the number in the current-target field";
  san::CServerConnection &link = app->Connection();
  ASSERT_EQ(link.GetLogDevParameter(Controller(), 0), 0);
  EXPECT_EQ(link.m_Buffer[proto::kNcmdData + 7] & 0x38, 0) << "switched off again";
}

// A stripe size the scenario gives is the one the dialog reads.
class StripeOfTheScenario : public LogicalDrives {
protected:
  // Changes the scenario file in place and returns the same path. Both streams are temporaries
  // that close at the end of their statements: the reader is done before the writer truncates the
  // file, and the new text is flushed before the path is returned.
  std::string ScenarioPath() override {
    const std::string path = OneController("units.json", "units");
    nlohmann::json scenario = nlohmann::json::parse(std::ifstream(path));
    scenario["controllers"][0]["configuration"]["logical_drives"][0]["stripe_kb"] = 16;
    std::ofstream(path) << scenario.dump(2);
    return path;
  }
};

TEST_F(StripeOfTheScenario, TheDialogShowsIt) {
  OpenWindow();
  // Stays empty if the dialog never opens, so the comparison at the end fails in that case as
  // well.
  std::string stripe;
  boxes.ExpectDialog("CLogDrvInfoDlg", [&](QDialog &d) {
    stripe = LabelText(d, 1738);
    viewtest::Press(d, 1);
    return d.result();
  });
  DoubleClickLogicalDrive(0);
  EXPECT_EQ(stripe, "16 KB");
}

TEST_F(LogicalDrives, ACheckWithRestoreStartsAndItsStatusFollows) {
  OpenWindow();
  boxes.ExpectDialog("CLogDrvInfoDlg", [&](QDialog &d) {
    boxes.ExpectBox("Restore consistency if errors are found during the consistency check?", plat::IDYES);
    viewtest::Press(d, 143);
    return d.result();
  });
  // This answer is used only when the start is followed by the modal status list; otherwise the
  // status comes as the controller window's own dialog. The journal of dialogs shown tells below
  // which way it went.
  boxes.ExpectDialog("CLongOpStatusDlg", [&](QDialog &d) { return d.result(); });
  DoubleClickLogicalDrive(0);
  EXPECT_EQ(Drive(0)["operation"], "check");
  const auto dialogs = boxes.Dialogs();
  const bool list = std::find(dialogs.begin(), dialogs.end(), "CLongOpStatusDlg") != dialogs.end();
  if (!list) {
    // Older firmware: the controller window's follower.
    EXPECT_TRUE(Pump([&] { return app->m_pLongOpStatusDlg != nullptr; }));
  }
  // The activity holds either the plain operation code or the same code plus kLongOpShownOffset,
  // and both count as a running check.
  EXPECT_TRUE(Activity().longOperation == common::kLongOpConsistencyCheck ||
              Activity().longOperation == common::kLongOpConsistencyCheck + common::kLongOpShownOffset);
}

// The restore question left by Escape or by its close button (the real
// box main() shows) starts nothing: the dialog stays, no check runs.
TEST_F(LogicalDrives, LeavingTheRestoreQuestionStartsNoCheck) {
  OpenWindow();
  plat::QtInteraction real;
  const std::pair<const char *, std::function<void(QMessageBox &)>> leaves[] = {
      {"Escape", [](QMessageBox &box) { clienttest::PressKey(box, Qt::Key_Escape); }},
      {"the close button", [](QMessageBox &box) { box.close(); }},
  };
  for (const auto &[how, leave] : leaves) {
    SCOPED_TRACE(how);
    // Declared inside the loop, so the second way of leaving cannot pass on the text or flag left
    // by the first.
    std::string asked;
    bool stays = false;
    // The copy `leave = leave` is needed because C++17 does not let a lambda capture a structured
    // binding directly.
    boxes.ExpectDialog("CLogDrvInfoDlg", [&, leave = leave](QDialog &d) {
      // Only the restore question goes to the real box; the dialog around it is still run by the
      // scripted one. The pointer is put back right after the press, since the next round's dialog
      // is expected through `boxes` and `real` lives only as long as this test.
      context.interaction = &real;
      // Must exist before the press: the real box runs its own event loop inside the press, which
      // returns only once something has closed the box.
      clienttest::RealBoxAnswerer answer([&](QMessageBox &box) {
        asked = box.text().toStdString();
        leave(box);
        return true;
      });
      viewtest::Press(d, 143);
      context.interaction = &boxes;
      // Read before reject(), which hides the dialog whatever the question led to.
      stays = d.isVisible();
      d.reject();
      return d.result();
    });
    DoubleClickLogicalDrive(0);
    EXPECT_EQ(asked, "Restore consistency if errors are found during the consistency check?");
    EXPECT_TRUE(stays) << "nothing started: the dialog stays";
    EXPECT_EQ(Drive(0)["operation"], "none");
    EXPECT_EQ(Activity().longOperation, 0);
  }
}

TEST_F(LogicalDrives, ForceOnLineBringsDeadMembersOnline) {
  OpenWindow();
  // Fails the devices at addresses 1:0 and 1:1. The drive is RAID 5 over three members and
  // survives the loss of one, so it takes both to bring it offline.
  SimCtl({"fail", "units", "1", "0"});
  SimCtl({"fail", "units", "1", "1"});
  ASSERT_EQ(Drive(0)["state"], "offline");
  ASSERT_EQ(app->Connection().ScanSysDevs(), 0) << "the driver's table follows the failures";
  bool ran = false;
  boxes.ExpectDialog("CLogDrvInfoDlg", [&](QDialog &d) {
    ran = true;
    EXPECT_EQ(LabelText(d, 261), "Offline");
    EXPECT_TRUE(Enabled(d, 2531));
    EXPECT_FALSE(Enabled(d, 143));
    boxes.ExpectBox("Forcing a Logical Drive On Line should only be done in a power failure recovery situation.\n"
                    "Doing so at any other time may result in Data Loss!\n\n"
                    "Do you want to force the Logical Drive to the On Line state?",
                    plat::IDYES);
    viewtest::Press(d, 2531);
    return d.result();
  });
  DoubleClickLogicalDrive(0);
  EXPECT_TRUE(ran);
  const nlohmann::json status = Control({{"cmd", "status"}});
  // Looks at addresses 1:0 to 1:2, so the device that was never failed must still be online beside
  // the two brought back.
  for (const auto &device : status["units"].back()["devices"]) {
    if (device["address"][0] == 1 && device["address"][1].get<int>() <= 2) {
      EXPECT_EQ(device["state"], "online") << device.dump();
    }
  }
  // The single box is the question itself; a member that could not be forced would add another.
  EXPECT_EQ(boxes.Boxes().size(), 1u) << "no member refused";
}

TEST_F(LogicalDrives, AUserSeesNothingThatChangesTheDrive) {
  OpenWindow();
  // The mode is a global shared by the whole test process, so it is set back to 1 at the end. Keep
  // ASSERT out of the lines between: its early return would leave the tests that follow in user
  // mode.
  san::g_bAdminMode = 0;
  boxes.ExpectDialog("CLogDrvInfoDlg", [&](QDialog &d) {
    EXPECT_FALSE(Enabled(d, 143));
    EXPECT_FALSE(Enabled(d, 2531));
    EXPECT_FALSE(Enabled(d, 1705));
    return d.result();
  });
  DoubleClickLogicalDrive(2);
  san::g_bAdminMode = 1;
}

} // namespace
} // namespace admintest
