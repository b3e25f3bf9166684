// The long-operation status dialogs: the state texts and percentages on
// their own, then both dialogs in the program's frame following a
// consistency check that runs on the simulated controller while the test
// steps its clock.
#include <QGroupBox>
#include <QProgressBar>

#include "clients/san/shell/command_ids.h"
#include "clients/san/admin/operation_status_dlg.h"
#include "clients/san/card/dialog_openers.h"
#include "clients/san/client_messages.h"
#include "protocol/bytes.h"
#include "protocol/kivs_status.h"
#include "tests/clients/san_admin_tests/drive_dialogs_fixture.h"
#include "tests/clients/support/help_browser.h"
#include "tests/clients/support/user_path.h"

namespace admintest {
namespace {

// Checks the wording and percentages of long operations as plain functions, then drives two
// dialogs against a live consistency check. The dialog tests share one path: the check is started
// over the connection, the controller is marked busy in the window, the simulated clock is
// stepped, and a dialog is polled or opened to read the progress. One dialog follows a single
// operation and is held in m_pLongOpStatusDlg; the other is a list run to its end inside a
// scripted callback. Where a test cancels, the server is asked as well, so a dialog that merely
// closes does not pass.
TEST(LongOpTexts, StatusCodesByKind) {
  struct Case {
    int kind;
    uint16_t code;
    const char *text;
  };
  // The same code can read differently by kind: 2 is "Logical Drive not ready" for a foreground
  // initialization but "Failed due to drive failure" for an expansion. Several codes can share a
  // text, as 16 and 0x100 do, and the unlisted 0x4242 falls back to "In progress...".
  const Case cases[] = {
      {san::kOpCheck, 0, "In progress..."},
      {san::kOpBackgroundInit, 1, "BG Init has failed"},
      {san::kOpForegroundInit, 1, "Irrecoverable data errors"},
      {san::kOpForegroundInit, 2, "Logical Drive not ready"},
      {san::kOpExpand, 2, "Failed due to drive failure"},
      {san::kOpRebuild, 3, "Bad Blocks found"},
      {san::kOpCheck, 3, "Logical Drive is inconsistent"},
      {san::kOpRebuild, 4, "The new disk drive failed"},
      {san::kOpExpand, 4, "Migration phase"},
      {san::kOpCheck, 5, "Initialization phase"},
      {san::kOpRebuild, 16, "Completed successfully"},
      {san::kOpRebuild, 0x100, "Completed successfully"},
      {san::kOpCheck, 21, "Not in progress"},
      {san::kOpCheck, 0x105, "Not in progress"},
      {san::kOpBackgroundInit, 0x102, "BG Init is paused"},
      {san::kOpExpand, 0x107, "Terminated by command"},
      {san::kOpRebuild, 0x4242, "In progress..."},
  };
  for (const Case &c : cases) EXPECT_EQ(san::LongOpStatusText(c.kind, c.code), c.text) << c.kind << " " << c.code;
}

TEST(LongOpTexts, PercentagesOfLargeAndEmptyDrives) {
  // A 100 GB drive (209,715,200 blocks) three quarters done: the product
  // of blocks and 100 does not fit in 32 bits.
  EXPECT_DOUBLE_EQ(san::ProgressPercent(157286400, 209715200), 75.0);
  // This function takes the blocks remaining, not those done: 209,715,200 - 52,428,800 leaves
  // 157,286,400 done, the same 75 percent as above.
  EXPECT_EQ(san::FollowProgressOf(209715200, 52428800, 1).percent, 75);
  EXPECT_DOUBLE_EQ(san::ProgressPercent(10, 0), 0.0) << "a size of 0 shows 0";
  EXPECT_DOUBLE_EQ(san::ProgressPercent(300, 200), 100.0) << "capped";
  EXPECT_EQ(san::FollowProgressOf(0, 0, 1).percent, 0);
  // Subtracted as unsigned 32-bit numbers, 100 - 200 would wrap to over four billion blocks done,
  // so this case must give 0 and not a capped 100.
  EXPECT_EQ(san::FollowProgressOf(100, 200, 1).percent, 0) << "more remaining than the size";

  // The number is padded to three columns, hence the leading blanks, and the operation code picks
  // the wording after it. With 990 of 1000 blocks remaining, 10 are done, which gives "  1%".
  const struct {
    uint32_t size, remaining;
    uint8_t operation;
    const char *caption;
  } captions[] = {{1000, 250, 1, " 75% Completed"},
                  {1000, 0, 3, "100% Completed"},
                  {1000, 990, 4, "  1% Data migration completed"},
                  {1000, 500, 5, " 50% Initialization completed"}};
  for (const auto &c : captions) EXPECT_EQ(san::FollowProgressOf(c.size, c.remaining, c.operation).caption, c.caption);
}

class LongOps : public DriveDialogs {
protected:
  // A consistency check (without restore) of logical drive 0 started on the
  // server, as the logical drive's dialog starts it.
  void StartCheck() {
    app->m_nTarget = 0; // the logical drive pane's opener leaves the number there
    ASSERT_EQ(app->Connection().DoConsistencyCheck(Controller(), 0, false), 0);
    // The check was started directly on the connection, so the window has to be told separately. A
    // failed start returns before this line and leaves the controller unmarked.
    View().SetControllerActivity(app->m_nServer, Controller(), common::kLongOpConsistencyCheck);
  }
  // The server answers that no operation runs any more.
  bool CheckStopped() {
    san::CServerConnection &link = app->Connection();
    // Both halves are needed: a request can fail for other reasons, so the little-endian status at
    // bytes 12 and 13 of the reply must also say that no operation is active.
    return link.GetRebuildStatus(Controller(), 0) != 0 &&
           proto::get_u16le(&link.m_Buffer[12]) == proto::status::kNoOperationActive;
  }
};

TEST_F(LongOps, TheFollowerShowsACheckToItsEndAndThenCloses) {
  OpenWindow();
  StartCheck();
  Choose(san::cmd::kConsistencyCheckStatus);
  ASSERT_TRUE(Pump([&] { return app->m_pLongOpStatusDlg != nullptr; }));
  auto *dialog = dynamic_cast<san::COperationStatusDlg *>(app->m_pLongOpStatusDlg.data());
  ASSERT_NE(dialog, nullptr) << "the controller window opens the real dialog";
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Consistency Check Status (Controller-0)");
  EXPECT_EQ(Activity().longOperation, 5) << "shown";

  // Calling the timer handler directly polls at a chosen moment, so the figures depend on the
  // simulated clock and not on real time.
  dialog->OnTimer();
  EXPECT_EQ(LabelText(*dialog, 172), "Current Logical Drive : 0");
  EXPECT_EQ(dialog->findChild<QGroupBox *>("idc381")->title().toStdString(), "  0% Completed");
  Step(500); // 800,000 of the drive's 1,048,576 blocks a second
  dialog->OnTimer();
  // Half a second at 800,000 blocks a second is 400,000 of 1,048,576 blocks, or 38.1 percent,
  // shown as 38.
  const int percent = dialog->Model().Shown().percent;
  EXPECT_EQ(percent, 38);
  EXPECT_EQ(dialog->findChild<QGroupBox *>("idc381")->title().toStdString(), " 38% Completed");
  EXPECT_TRUE(clienttest::SaveOpened(*dialog, "san", "COperationStatusDlg"));

  // By now 5.5 simulated seconds have passed, while the whole drive needs about 1.3, so the next
  // poll finds no check running.
  Step(5000);
  dialog->OnTimer();
  EXPECT_TRUE(PumpGone([&] { return app->m_pLongOpStatusDlg == nullptr; })) << "the failed poll closes it";
  EXPECT_EQ(Activity().longOperation, 0);
}

TEST_F(LongOps, TheFollowersCloseLeavesTheOperationRunningAndItsCancelAsks) {
  OpenWindow();
  StartCheck();
  Choose(san::cmd::kConsistencyCheckStatus);
  ASSERT_TRUE(Pump([&] { return app->m_pLongOpStatusDlg != nullptr; }));
  viewtest::Press(*static_cast<QDialog *>(app->m_pLongOpStatusDlg.data()), 2); // Close
  EXPECT_EQ(Activity().longOperation, 2) << "running, no dialog";
  // The old dialog must be gone before the command is chosen again; otherwise the next wait for a
  // non-null pointer would be met at once by the dialog just closed.
  ASSERT_TRUE(PumpGone([&] { return app->m_pLongOpStatusDlg == nullptr; }));

  Choose(san::cmd::kConsistencyCheckStatus);
  ASSERT_TRUE(Pump([&] { return app->m_pLongOpStatusDlg != nullptr; }));
  boxes.ExpectBox("Consistency check will be cancelled.\n\nDo you want to proceed?", plat::IDNO);
  viewtest::Press(*static_cast<QDialog *>(app->m_pLongOpStatusDlg.data()), 64);
  // Answering No must leave the dialog open, since the second press below goes to the same one.
  EXPECT_NE(app->m_pLongOpStatusDlg, nullptr) << "No keeps it";
  boxes.ExpectBox("Consistency check will be cancelled.\n\nDo you want to proceed?", plat::IDYES);
  viewtest::Press(*static_cast<QDialog *>(app->m_pLongOpStatusDlg.data()), 64);
  ASSERT_TRUE(PumpGone([&] { return app->m_pLongOpStatusDlg == nullptr; }));
  EXPECT_EQ(Activity().longOperation, 0);
  EXPECT_TRUE(CheckStopped());
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].caption, "Cancel Consistency Check");
}

TEST_F(LongOps, TheListShowsTheRunningCheckAndCancelsIt) {
  OpenWindow();
  StartCheck();
  Step(500);
  // The expectations sit inside the callback, so without this flag a list that never opened would
  // pass unnoticed.
  bool ran = false;
  boxes.ExpectDialog("CLongOpStatusDlg", [&](QDialog &d) {
    ran = true;
    EXPECT_EQ(LabelText(d, 2655), "Consistency Check");
    EXPECT_EQ(LabelText(d, 2663), "0 - In progress...");
    EXPECT_EQ(LabelText(d, 2671), "38%"); // 400,000 of 1,048,576 blocks, in whole percent
    EXPECT_TRUE(d.findChild<QProgressBar *>("idc2639")->isVisible());
    // Only one operation runs, so the second row keeps its bar hidden and its text empty, and the
    // cancel button beside the first stays the only one enabled of those checked.
    EXPECT_FALSE(d.findChild<QProgressBar *>("idc2647")->isVisible());
    EXPECT_EQ(LabelText(d, 2656), "");
    EXPECT_EQ(ButtonText(d, 2688), "Cancel Check");
    EXPECT_TRUE(Enabled(d, 2688));
    EXPECT_FALSE(Enabled(d, 2689));
    EXPECT_FALSE(Enabled(d, 383));
    EXPECT_FALSE(Enabled(d, 2654));
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CLongOpStatusDlg"));
    // The cancel goes out while the list is still open; button 8 then closes it, and the server is
    // asked only after the dialog has returned.
    viewtest::Press(d, 2688);
    viewtest::Press(d, 8);
    return d.result();
  });
  san::Openers().RunLongOpStatus(Window());
  EXPECT_TRUE(ran);
  EXPECT_TRUE(CheckStopped());
}

// Neither dialog lists its controls for help: F1 on a button of either
// opens the contents.
TEST_F(LongOps, F1InBothDialogsOpensTheContents) {
  clienttest::HelpBrowser browser(data, dir.path());
  OpenWindow();
  StartCheck();
  boxes.ExpectDialog("CLongOpStatusDlg", [](QDialog &d) {
    clienttest::PressF1On(d.findChild<QWidget *>("idc8"));
    viewtest::Press(d, 8);
    return d.result();
  });
  san::Openers().RunLongOpStatus(Window());
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(browser.SortedPagesOnce(1), std::vector<std::string>{browser.PageOf(0)});

  Choose(san::cmd::kConsistencyCheckStatus);
  ASSERT_TRUE(Pump([&] { return app->m_pLongOpStatusDlg != nullptr; }));
  auto *follower = static_cast<QDialog *>(app->m_pLongOpStatusDlg.data());
  clienttest::PressF1On(follower->findChild<QWidget *>("idc2"));
  // The browser's record is cumulative: the page opened from the list is still in it, so the
  // follower's F1 must add a second contents page.
  EXPECT_EQ(browser.SortedPagesOnce(2), (std::vector<std::string>{browser.PageOf(0), browser.PageOf(0)}));
  viewtest::Press(*follower, 2);
}

} // namespace
} // namespace admintest
