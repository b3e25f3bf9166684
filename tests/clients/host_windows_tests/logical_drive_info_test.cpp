// The Logical Drive Information dialog and its Bad Data Blocks list,
// opened by a double click on the drive's row of the controller view in the
// frame main() builds over the simulated controller: the drive's texts and
// usage bar, the consistency check (with and without restore, followed to
// its end in the status window), the write cache under the lock, locate,
// and the drives the check is never offered for.
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <fstream>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "clients/host/app/window_makers.h"
#include "launcher/help_topics.h"
#include "clients/host/card/card_view.h"
#include "clients/host/admin/logical_drive_info_dlg.h"
#include "clients/host/admin/operation_status_dlg.h"
#include "tests/clients/host_view_tests/view_fixture.h"
#include "tests/clients/host_windows_tests/windows_fixture.h"
#include "tests/clients/host_windows_tests/windows_program.h"
#include "tests/clients/support/box_help.h"
#include "tests/clients/support/real_box.h"
#include "tests/clients/support/user_path.h"
#include "tests/support/process.h"

namespace hostwindows {
namespace {

using namespace host;

// The tests script the box by this exact text, so it has to match what the dialog asks word for
// word.
constexpr const char *kRestoreQuestion = "Restore consistency if errors are found during the consistency check?";

// The dialog as the user opens it: a double click on the drive's row of the
// controller view in the frame main() builds.
class LogicalDriveInfo : public WindowsProgram {
protected:
  // A failed ASSERT in the base SetUp only returns from that function, so the failure is checked
  // here before app is used. The app then talks to stepping, which lets a test run code while a
  // box is open.
  void SetUp() override {
    WindowsProgram::SetUp();
    if (HasFatalFailure()) return;
    app->m_Interaction = &stepping;
  }
  void TearDown() override {
    // The app goes back to the base's boxes before the base tears down, so nothing shown from then
    // on goes through stepping, a member of this class.
    app->m_Interaction = &boxes;
    WindowsProgram::TearDown();
  }
  // The information dialog of the drive on the view's row, with steps run
  // while it is open; the user then presses Close (unless a step closed it).
  void WithInfo(int row, const std::function<void(CLogDrvInfoDlg &)> &steps) {
    // The script is queued before the double click because the dialog opens, runs the steps and
    // closes inside that call. That is also why capturing the steps by reference works: they
    // outlive the script's run.
    boxes.ExpectDialog("CLogDrvInfoDlg", [&](QDialog &d) {
      steps(dynamic_cast<CLogDrvInfoDlg &>(d));
      // A started check has already closed the dialog, and then there is no Close left to press.
      if (d.isVisible()) {
        EXPECT_TRUE(clienttest::Press(d, "Close"));
      }
      return d.result();
    });
    DoubleClickLogicalDriveRow(row);
    // Without this check a dialog that never opened would skip every expectation in the steps and
    // the test would still pass.
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts())
                                          << ::testing::PrintToString(boxes.Dialogs());
  }
  static QString Text(QWidget &w, int id) { return w.findChild<QLabel *>(QString("idc%1").arg(id))->text(); }
  static QPushButton *ButtonOf(QWidget &w, int id) { return w.findChild<QPushButton *>(QString("idc%1").arg(id)); }
  static void Click(QWidget &w, int id) { EXPECT_TRUE(clienttest::PressId(w, id)) << id; }
  // Asks the simulator itself, so a test can compare what the client shows with the controller's
  // own state. An unknown number gives a null value, and a comparison on one of its fields then
  // fails.
  nlohmann::json SimDrive(int number) {
    const nlohmann::json status = SimRequest({{"cmd", "status"}});
    for (const auto &d : status["units"][0]["logical_drives"])
      if (d["number"] == number) return d;
    return nullptr;
  }
  // Takes byte 22 of each recorded command block with this sub-opcode, in the order BlocksWith
  // returns them. For 140, the check, it is 0 without and 1 with restoring; for 148, locate, it is
  // the kind of device. An empty result means no such command was sent.
  std::vector<int> Actions(uint8_t sub) {
    std::vector<int> actions;
    for (const std::vector<uint8_t> &b : BlocksWith(sub)) actions.push_back(b[22]);
    return actions;
  }
  common::CControllerActivity Activity() const { return records.GetControllerActivity(0, 0); }

  // Wraps boxes, so answers are still queued on boxes while stepping adds the inside_box hook.
  BoxesWithStep stepping{boxes};
};

// The drive number serves as the row to double click, the number in the title and the number of
// the array in the usage bar, so the scenario has to keep these equal. The write cache button
// names the opposite of the current state: an enabled cache offers Disable.
TEST_F(LogicalDriveInfo, ShowsTheRaid5AndRaid1DrivesAndTheirShareOfTheirArrays) {
  struct Case {
    int drive;
    const char *raid, *write_cache, *button, *speed, *capacity, *fault;
  };
  const Case cases[] = {
      {0, "5", "Enabled", "Disable Write Cache", "Yes", "Yes", "Yes"},
      {1, "1", "Disabled", "Enable Write Cache", "No", "No", "Yes"},
  };
  for (const Case &c : cases)
    WithInfo(c.drive, [&](CLogDrvInfoDlg &d) {
      SCOPED_TRACE(c.drive);
      if (c.drive == 0) {
        EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CLogDrvInfoDlg"));
      }
      EXPECT_EQ(d.windowTitle(), QString("Logical Drive - %1 Information").arg(c.drive));
      EXPECT_EQ(Text(d, 132), c.raid);
      // The expected size comes from the simulator, not from a constant. 2048 blocks make one MB
      // and the division drops the remainder, so 4194304 blocks would read 2048 MB.
      const uint32_t blocks = SimDrive(c.drive)["blocks"].get<uint32_t>();
      EXPECT_EQ(Text(d, 279), QString("%1 MB").arg(blocks / 2048));
      EXPECT_EQ(Text(d, 1545), c.write_cache);
      EXPECT_EQ(ButtonOf(d, 1705)->text(), c.button);
      EXPECT_TRUE(ButtonOf(d, 1705)->isEnabled());
      EXPECT_EQ(Text(d, 261), "On Line");
      EXPECT_EQ(Text(d, 1740), c.speed);
      EXPECT_EQ(Text(d, 1741), c.capacity);
      EXPECT_EQ(Text(d, 1742), c.fault);
      EXPECT_EQ(Text(d, 1738), "64 KB");
      EXPECT_TRUE(ButtonOf(d, 143)->isEnabled()) << "an initialised RAID 5 or 1 drive on 7.00";
      EXPECT_TRUE(clienttest::IsGrey(d, "Force On Line...")) << "Force On Line is never offered";
      EXPECT_FALSE(ButtonOf(d, 2526)->isHidden()) << "Locate on the new interface";
      const std::vector<UsageCell> cells = d.Bar()->Cells();
      // Stops the steps here if the bar has no cell, since the lines below read cells[0].
      ASSERT_EQ(cells.size(), 1u);
      EXPECT_EQ(cells[0].array, uint32_t(c.drive));
      EXPECT_EQ(cells[0].used_text,
                "A" + std::to_string(c.drive) + " (Used: " + std::to_string(cells[0].used_blocks / 2048) + " MB)");
      EXPECT_GT(cells[0].capacity_blocks, 0u);
      // A used array must show at least some fill, and the fill may not run past the cell's width.
      EXPECT_GT(cells[0].filled, 0);
      EXPECT_LE(cells[0].filled, cells[0].width);
    });
}

// Escape on the restore question (the real box main() shows) leaves it:
// no check starts and the dialog stays.
TEST_F(LogicalDriveInfo, EscapeOnTheRestoreQuestionStartsNoCheck) {
  // The real interaction stands in for the scripted one only around the click. It is declared
  // outside the steps so that it outlives the dialog, and stepping is back before WithInfo presses
  // Close.
  plat::QtInteraction real;
  std::string asked;
  WithInfo(1, [&](CLogDrvInfoDlg &d) {
    app->m_Interaction = &real;
    // The answerer has to exist before the click, because the click does not return until the box
    // has been answered.
    clienttest::RealBoxAnswerer escape([&](QMessageBox &box) {
      asked = box.text().toStdString();
      clienttest::PressKey(box, Qt::Key_Escape);
      return true;
    });
    Click(d, 143);
    app->m_Interaction = &stepping;
    EXPECT_TRUE(d.isVisible()) << "nothing started: the dialog stays";
  });
  EXPECT_EQ(asked, kRestoreQuestion);
  // Three places must agree that nothing began: the commands sent, the simulator's drive and the
  // activity entry.
  EXPECT_EQ(Actions(140), std::vector<int>{}) << "no check command sent";
  EXPECT_EQ(SimDrive(1)["operation"], "none");
  EXPECT_EQ(Activity().longOperation, 0);
}

// F1 in the restore question (the real box main() shows) opens the page of
// the dialog it stands over; the box stays until it is answered.
TEST_F(LogicalDriveInfo, F1InTheRestoreQuestionOpensTheDialogsPage) {
  clienttest::HelpBrowser browser(data, ShellTest::dir.path(), "kiv", launcher::kiv2cl_help_topics());
  const HelpFromThisApp wired(*app);
  plat::QtInteraction real;
  clienttest::F1InBox help(browser, kRestoreQuestion); // then Escape: Cancel
  WithInfo(1, [&](CLogDrvInfoDlg &d) {
    app->m_Interaction = &real;
    // The dialog is made the active window before the box opens, as the page expected below is
    // that of the window under the box.
    QApplication::setActiveWindow(&d);
    Click(d, 143);
    app->m_Interaction = &stepping;
  });
  // Shows that the box came up and got its key, so a missing page below can't be blamed on a
  // question that was never asked.
  EXPECT_TRUE(help.Pressed());
  EXPECT_EQ(browser.SortedPagesOnce(1), std::vector<std::string>{browser.WindowPageOf(0x00020087)});
}

// The stripe sizes the scenario gives are the ones the dialog reads.
class StripeOfTheScenario : public LogicalDriveInfo {
protected:
  // Reads the common host scenario and changes it in place through the reference, so both stripes
  // must be set before the controllers are written out. Neither value is the 64 KB the unchanged
  // scenario shows, which proves the dialog doesn't print a fixed size.
  std::string Scenario() override {
    nlohmann::json host = nlohmann::json::parse(std::ifstream(hostlink::HostScenario()));
    nlohmann::json &drives = host["controllers"][0]["configuration"]["logical_drives"];
    drives[0]["stripe_kb"] = 256;
    drives[1]["stripe_kb"] = 16;
    return WriteControllers(host["controllers"]);
  }
};

TEST_F(StripeOfTheScenario, TheDialogShowsIt) {
  // The drive and stripe are captured again by name because a structured binding can't be captured
  // directly by a lambda before C++20.
  for (auto [drive, stripe] : {std::pair{0, "256 KB"}, {1, "16 KB"}})
    WithInfo(drive, [&, drive = drive, stripe = stripe](CLogDrvInfoDlg &d) {
      EXPECT_EQ(Text(d, 1738).toStdString(), stripe) << drive;
    });
}

// Either answer starts the check; Yes asks for restoring (bit 7 of the
// request's drive byte, the controller's parameter 1). The status window
// follows the check to its end.
TEST_F(LogicalDriveInfo, ACheckStartsWithEitherAnswerAndRunsToItsEndInTheStatusWindow) {
  // Nobody presses Close in these steps: the started check closes the dialog itself, and WithInfo
  // sees that it is no longer visible.
  WithInfo(1, [&](CLogDrvInfoDlg &d) {
    boxes.ExpectBox(kRestoreQuestion, plat::IDNO);
    Click(d, 143);
    EXPECT_TRUE(boxes.AllExpectedShown());
    EXPECT_FALSE(d.isVisible()) << "a started check closes the dialog";
  });
  EXPECT_EQ(Actions(140), std::vector<int>{0}) << "started without restoring";
  EXPECT_EQ(Activity().longOperation, common::kLongOpConsistencyCheck);
  // The status window is opened by the controller view through the event loop, not by the click,
  // so events are pumped until the pointer is set.
  ASSERT_TRUE(Pump([&] { return app->m_LongOpStatusDlg != nullptr; })) << "the controller view opened the status window";
  auto *status = dynamic_cast<COperationStatusDlg *>(app->m_LongOpStatusDlg.data());
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->windowTitle(), "Consistency Check Status (Controller-0)");
  // Stepping the time moves only the simulator; the window learns of it through Poll. After 30000
  // the check is still running, and after 200000 more it has ended.
  StepSimulatedTime(30000);
  ASSERT_EQ(status->Poll(), OperationStatusModel::Poll::Running);
  EXPECT_GT(status->Model().Shown().percent, 0);
  // Opens the information dialog again on the drive under check: both the check and the write
  // cache must be unavailable until it ends.
  WithInfo(1, [](CLogDrvInfoDlg &d) {
    EXPECT_TRUE(clienttest::IsGrey(d, "Consistency Check...")) << "busy";
    EXPECT_FALSE(ButtonOf(d, 1705)->isEnabled()) << "busy";
  });
  StepSimulatedTime(200000);
  EXPECT_EQ(status->Poll(), OperationStatusModel::Poll::Ended);
  EXPECT_EQ(Activity().longOperation, 0);
  EXPECT_EQ(SimDrive(1)["operation"], "none");

  WithInfo(0, [&](CLogDrvInfoDlg &d) {
    boxes.ExpectBox(kRestoreQuestion, plat::IDYES);
    Click(d, 143);
  });
  // The recorded blocks add up over the test, so the first check's 0 is still in front of the
  // second's 1.
  EXPECT_EQ(Actions(140), (std::vector<int>{0, 1})) << "the second with restoring";
}

// One check command is made to fail in transport. The dialog must then report the error, stay open
// and leave neither an activity entry nor a status window behind.
TEST_F(LogicalDriveInfo, ARefusedCheckTellsTheServersErrorAndTheDialogStays) {
  WithInfo(1, [&](CLogDrvInfoDlg &d) {
    std::string said;
    ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "140", "--transport", "--count", "1"}, &said), 0) << said;
    boxes.ExpectBox(kRestoreQuestion, plat::IDNO);
    // The error box can't be queued by its full text because the code in it isn't fixed here. The
    // handler for unexpected boxes is therefore replaced by one that does nothing, and the text is
    // checked afterwards.
    boxes.on_unexpected = [](const std::string &) {};
    Click(d, 143);
    // Box 0 is the restore question and box 1 the error, so there must be two before index 1 is
    // read. The rfind from position 0 below is a test for the beginning of the text only.
    ASSERT_GE(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].text.rfind("Error returned by Kiv server. Error code : 0x", 0), 0u)
        << boxes.Boxes()[1].text;
    EXPECT_TRUE(d.isVisible()) << "the dialog stays";
  });
  EXPECT_EQ(Activity().longOperation, 0);
  EXPECT_EQ(app->m_LongOpStatusDlg.data(), nullptr);
}

// Drive 1 starts with its cache disabled. Only enabling raises the warning: two clicks to enable,
// answered No and Yes, make two boxes, and the third click disables without adding one.
TEST_F(LogicalDriveInfo, TheWriteCacheSwitchesBothWaysUnderTheLock) {
  WithInfo(1, [&](CLogDrvInfoDlg &d) {
    boxes.ExpectBox(kWriteCacheWarning, plat::IDNO);
    Click(d, 1705);
    EXPECT_EQ(Text(d, 1545), "Disabled") << "No changes nothing";
    boxes.ExpectBox(kWriteCacheWarning, plat::IDYES);
    Click(d, 1705);
    EXPECT_TRUE(boxes.AllExpectedShown());
    EXPECT_EQ(Text(d, 1545), "Enabled");
    EXPECT_EQ(ButtonOf(d, 1705)->text(), "Disable Write Cache");
    // Every wait cursor set during the change has been taken back.
    EXPECT_EQ(boxes.WaitCursorDepth(), 0);
    Click(d, 1705); // disabling asks nothing
    EXPECT_EQ(Text(d, 1545), "Disabled");
    EXPECT_EQ(boxes.Boxes().size(), 2u);
  });
}

TEST_F(LogicalDriveInfo, AnotherClientsLockLeavesTheWriteCacheAlone) {
  // Another administrator's client holds the controller's lock.
  CServerConnection other(*app);
  ASSERT_EQ(other.Login(kAdmin, password), 0);
  // These fields are filled in between the login and SetLockState, and the lock is taken last. It
  // must return 1, or the dialog below would meet no foreign lock.
  other.m_NewInterface = 1;
  other.m_ConfigKind = kConfigNew;
  other.m_FirmwareNumber = 0x700;
  other.SetLockState();
  ASSERT_EQ(other.LockController(1), 1);
  WithInfo(1, [&](CLogDrvInfoDlg &d) {
    // The warning comes first and the lock is tried only after Yes, so the boxes are queued in
    // that order.
    boxes.ExpectBox(kWriteCacheWarning, plat::IDYES);
    boxes.ExpectBox("Controller has been locked by another client program.", plat::IDOK);
    Click(d, 1705);
    EXPECT_TRUE(boxes.AllExpectedShown());
    EXPECT_EQ(Text(d, 1545), "Disabled");
  });
  // The lock is held until the dialog has closed, then released before the second connection ends.
  other.UnlockController(1);
  other.Disconnect();
}

// The three commands expected at the end are one from the click and one for each of the two timer
// ticks run inside the box.
TEST_F(LogicalDriveInfo, LocateRepeatsUntilTheBoxCloses) {
  bool locating_in_box = false;
  WithInfo(1, [&](CLogDrvInfoDlg &d) {
    // The box is modal: the dialog's timer ticks under it.
    stepping.inside_box = [&] {
      // Kept in a variable because locating has stopped by the time the click returns.
      locating_in_box = d.Locating();
      d.OnTimer();
      d.OnTimer();
    };
    boxes.ExpectBox(kLocateLogicalDriveBox, plat::IDOK);
    Click(d, 2526);
    // The hook holds references to the dialog and to locals of these steps, so it is removed
    // before they go.
    stepping.inside_box = nullptr;
    EXPECT_TRUE(boxes.AllExpectedShown());
    EXPECT_FALSE(d.Locating()) << "stopped with the box";
  });
  EXPECT_EQ(boxes.Boxes().back().caption, "Locate Device");
  EXPECT_TRUE(locating_in_box);
  EXPECT_EQ(Actions(148), (std::vector<int>{1, 1, 1})) << "kind 1, a logical drive, three times";
}

TEST_F(LogicalDriveInfo, BadDataBlocksShowTheLastFirst) {
  std::vector<std::vector<std::string>> seen;
  // Clears what an earlier opening left, so seen holds only the list read last.
  auto read_list = [&](QDialog &dialog) {
    seen.clear();
    auto *list = dialog.findChild<QTreeWidget *>("idc2157");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      seen.push_back({list->topLevelItem(i)->text(0).toStdString(), list->topLevelItem(i)->text(1).toStdString()});
    EXPECT_EQ(dialog.windowTitle(), "Logical Drive-1 Bad Data Blocks");
  };
  WithInfo(1, [&](CLogDrvInfoDlg &d) {
    boxes.ExpectDialog("CBadDataBlocksDlg", [&](QDialog &dialog) {
      read_list(dialog);
      EXPECT_TRUE(clienttest::Press(dialog, "Close"));
      return dialog.result();
    });
    Click(d, 1942);
    EXPECT_TRUE(seen.empty()) << "none recorded";
    std::string said;
    ASSERT_EQ(SimCtl({"bad-blocks", "pci0", "1", "0x10", "0x2000", "0xdeadbeef"}, &said), 0) << said;
    // The blocks were recorded after the first list closed, so a second opening is needed to read
    // them.
    boxes.ExpectDialog("CBadDataBlocksDlg", [&](QDialog &dialog) {
      EXPECT_TRUE(clienttest::SaveOpened(dialog, "host", "CBadDataBlocksDlg"));
      read_list(dialog);
      EXPECT_TRUE(clienttest::Press(dialog, "Close"));
      return dialog.result();
    });
    Click(d, 1942);
  });
  // Each row is the entry's index and its block number as eight hex digits without a prefix: 0x10,
  // recorded first, is index 0 and reads 00000010 at the bottom.
  EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"2", "deadbeef"}, {"1", "00002000"}, {"0", "00000010"}}));
}

// A drive whose level cannot be checked, or one the firmware has not
// initialised, never offers the check.
class CheckOffered : public LogicalDriveInfo {
protected:
  // Seven devices fill four drives: RAID 0, level 7 (shown as JBOD), an uninitialised RAID 5, and
  // a RAID 0 on target 6 alone, so that failing one device takes a whole drive offline.
  std::string Scenario() override {
    nlohmann::json c = hostview::InternalController("pci0", {7, 0, 0, 3}, 1, 16);
    for (int t = 0; t < 7; ++t)
      c["devices"].push_back({{"channel", 0}, {"target", t}, {"vendor", "KIVSYS"}, {"product", "SIMDISK"}, {"blocks", 4194304}});
    c["configuration"] = {{"logical_drives",
                           {{{"number", 0}, {"raid", 0}, {"members", {{0, 0}, {0, 1}}}},
                            {{"number", 1}, {"raid", 7}, {"members", {{0, 2}}}},
                            {{"number", 2}, {"raid", 5}, {"initialized", false}, {"members", {{0, 3}, {0, 4}, {0, 5}}}},
                            {{"number", 3}, {"raid", 0}, {"members", {{0, 6}}}}}}};
    return WriteControllers(nlohmann::json::array({c}));
  }
};

// Drive 2 separates the two reasons: its RAID 5 level could be checked, and only the missing
// initialisation greys the button. The write cache stays available on all three.
TEST_F(CheckOffered, NeverForRaid0JbodOrAnUninitialisedDrive) {
  struct Case {
    int drive;
    const char *raid, *speed, *capacity, *fault;
  };
  const Case cases[] = {{0, "0", "Yes", "Yes", "No"}, {1, "JBOD", "No", "Yes", "No"}, {2, "5", "Yes", "Yes", "Yes"}};
  for (const Case &c : cases)
    WithInfo(c.drive, [&](CLogDrvInfoDlg &d) {
      SCOPED_TRACE(c.drive);
      EXPECT_EQ(Text(d, 132), c.raid);
      EXPECT_EQ(Text(d, 1740), c.speed);
      EXPECT_EQ(Text(d, 1741), c.capacity);
      EXPECT_EQ(Text(d, 1742), c.fault);
      EXPECT_TRUE(clienttest::IsGrey(d, "Consistency Check..."));
      EXPECT_TRUE(ButtonOf(d, 1705)->isEnabled());
    });
}

TEST_F(CheckOffered, AnOfflineDriveReadsInCapitals) {
  std::string said;
  // Fails channel 0, target 6, the only member of drive 3. The scan that follows must come before
  // the dialog opens, or it would show the state from before the failure.
  ASSERT_EQ(SimCtl({"fail", "pci0", "0", "6"}, &said), 0) << said;
  ASSERT_EQ(link.ScanSysDevs(), 0) << "the driver's table follows";
  WithInfo(3, [](CLogDrvInfoDlg &d) {
    EXPECT_EQ(Text(d, 261), "OFFLINE");
    EXPECT_TRUE(clienttest::IsGrey(d, "Consistency Check..."));
  });
}

} // namespace
} // namespace hostwindows
