// The long-operation status dialog, opened from the View menu of the frame
// main() builds, against the simulated controller on stepped time: a rebuild followed to its end, a consistency check and
// its cancel (accepted and refused), Close in the middle, an expansion's
// title, and a poll that fails because kivserv went away.
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <arpa/inet.h>
#include <csignal>

#include "clients/host/app/window_makers.h"
#include "clients/host/admin/operation_status_dlg.h"
#include "clients/host/shell/server_list.h"
#include "protocol/kivs_hdr.h"
#include "tests/clients/host_windows_tests/windows_fixture.h"
#include "tests/clients/host_windows_tests/windows_program.h"
#include "tests/clients/support/user_path.h"

namespace hostwindows {
namespace {

using host::COperationStatusDlg;
using OpPoll = host::OperationStatusModel::Poll;

constexpr const char *kCancelCheckQuestion = "Consistency check will be cancelled.\n\nDo you want to proceed?";
// Shown after a Yes whose stop request failed, so the refused cancel expects it as a second box
// behind the question.
constexpr const char *kCancelFailed =
    "Failed to cancel a rebuild or consistency check.  Process will continue in the background.";

// The dialog as the user opens it: the View menu's status item of the
// operation the activity entry marks (as the operation's start event marks
// it, tested with the events), in the frame main() builds.
class OperationStatus : public WindowsProgram {
protected:
  // The mark records both the operation and whether its dialog is open. In these tests a rebuild
  // reads 4 with the dialog and 1 without, a check 5 and 2, an expansion 6 and 3, and 0 means
  // nothing is marked.
  uint8_t Activity() { return records.GetControllerActivity(0, 0).longOperation; }
  void SetActivity(uint8_t value) { records.SetControllerActivity(0, 0, value); }
  // Set the mark with SetActivity first, because it selects the menu command; a value that is
  // neither rebuild nor check falls through to the expansion item. It is read before the command
  // runs, since opening the dialog changes it. A dialog that never appears fails the expectation
  // but still returns null, so callers that go on to use the pointer depend on the opening having
  // worked.
  COperationStatusDlg *Open() {
    const uint8_t running = Activity();
    Choose(running == common::kLongOpRebuild                ? host::cmd::kRebuildStatus
           : running == common::kLongOpConsistencyCheck ? host::cmd::kCheckStatus
                                                        : host::cmd::kExpandStatus);
    EXPECT_TRUE(Pump([&] { return app->m_LongOpStatusDlg != nullptr; })) << ::testing::PrintToString(BoxTexts());
    return dynamic_cast<COperationStatusDlg *>(app->m_LongOpStatusDlg.data());
  }
  // The label must exist under this name, as the result of findChild is dereferenced unchecked.
  static QString Text(QWidget &w, const char *name) { return w.findChild<QLabel *>(name)->text(); }
  static QString Group(QWidget &w) { return w.findChild<QGroupBox *>("idc381")->title(); }
  static QPushButton *CancelButton(QWidget &w) { return w.findChild<QPushButton *>("idc64"); }
};

TEST_F(OperationStatus, ARebuildIsFollowedToItsEndAndTheDialogGoes) {
  std::string said;
  ASSERT_EQ(SimCtl({"fail", "pci0", "0", "0"}, &said), 0) << said; // the hot spare 1:0 takes over
  SetActivity(common::kLongOpRebuild);
  COperationStatusDlg *dialog = Open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(clienttest::SaveOpened(*dialog, "host", "COperationStatusDlg"));
  EXPECT_EQ(dialog->windowTitle(), "Rebuild Status (Controller-0)");
  EXPECT_EQ(Activity(), 4) << "a rebuild with its dialog open";
  EXPECT_TRUE(dialog->TimerRunning());
  EXPECT_TRUE(CancelButton(*dialog)->isEnabled()) << "an administrator";

  // The steps add up to 60, 100 and 220 simulated seconds: the first two must land inside the
  // rebuild and the last beyond its end. Polling by hand after each step ties the reading to that
  // moment.
  StepSimulatedTime(60000);
  ASSERT_EQ(dialog->Poll(), OpPoll::Running);
  EXPECT_EQ(Text(*dialog, "idc172"), "Current Logical Drive : 0");
  const int percent = dialog->Model().Shown().percent;
  EXPECT_GT(percent, 0);
  EXPECT_LT(percent, 100);
  // The number is padded to three places, so 7 percent would read "  7% Completed" with two
  // leading spaces.
  char expected[32];
  std::snprintf(expected, sizeof expected, "%3d%% Completed", percent);
  EXPECT_EQ(Group(*dialog).toStdString(), expected);
  clienttest::ExpectWhole(*dialog, "a rebuild under way");

  StepSimulatedTime(40000);
  ASSERT_EQ(dialog->Poll(), OpPoll::Running);
  EXPECT_GT(dialog->Model().Shown().percent, percent);
  // Taken while the dialog is alive, since a QPointer turns null when its object is destroyed and
  // the raw pointer cannot tell.
  QPointer<COperationStatusDlg> watch(dialog);
  StepSimulatedTime(120000);
  EXPECT_EQ(dialog->Poll(), OpPoll::Ended);
  EXPECT_EQ(Activity(), 0);
  EXPECT_EQ(app->m_LongOpStatusDlg.data(), nullptr);
  // Still readable because the ended dialog is only scheduled for deletion; the next line delivers
  // that deferred delete, and after it the raw pointer must not be used.
  EXPECT_TRUE(dialog->Closing());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watch.isNull()) << "deleted once";
  EXPECT_EQ(SimDeviceState(1, 0), "online");
}

TEST_F(OperationStatus, CloseInTheMiddleLeavesTheRebuildRunningWithoutItsDialog) {
  std::string said;
  ASSERT_EQ(SimCtl({"fail", "pci0", "0", "0"}, &said), 0) << said;
  SetActivity(common::kLongOpRebuild);
  COperationStatusDlg *dialog = Open();
  StepSimulatedTime(10000);
  ASSERT_EQ(dialog->Poll(), OpPoll::Running);
  EXPECT_TRUE(clienttest::Press(*dialog, "Close"));
  EXPECT_EQ(Activity(), 1);
  EXPECT_FALSE(dialog->TimerRunning());
  EXPECT_EQ(app->m_LongOpStatusDlg.data(), nullptr);
  // The dialog object outlives its Close here, so a late poll has to be turned away rather than
  // touch the mark, which has already gone from 4 back to 1.
  EXPECT_EQ(dialog->Poll(), OpPoll::Skipped) << "nothing more after the close";
  EXPECT_EQ(SimDeviceState(1, 0), "rebuild");
}

TEST_F(OperationStatus, ACheckIsCancelledWhenTheUserSaysYes) {
  // The check runs on drive 1 rather than 0, so the drive number found by the poll differs from a
  // zero starting value.
  ASSERT_EQ(link.DoConsistencyCheck(0, 1, false), 0);
  SetActivity(common::kLongOpConsistencyCheck);
  COperationStatusDlg *dialog = Open();
  EXPECT_EQ(dialog->windowTitle(), "Consistency Check Status (Controller-0)");
  StepSimulatedTime(5000);
  ASSERT_EQ(dialog->Poll(), OpPoll::Running);
  EXPECT_EQ(dialog->Model().LastDrive(), 1) << "the next poll searches from the drive found";
  EXPECT_EQ(Text(*dialog, "idc172"), "Current Logical Drive : 1");

  // No is answered first, on the same dialog, so the Yes below also shows that a declined question
  // leaves Cancel usable.
  boxes.ExpectBox(kCancelCheckQuestion, plat::IDNO);
  EXPECT_TRUE(clienttest::Press(*CancelButton(*dialog)));
  EXPECT_FALSE(dialog->Closing()) << "No keeps the dialog";
  EXPECT_EQ(Activity(), 5);
  EXPECT_EQ(boxes.Boxes().back().caption, "Cancel Consistency Check");
  EXPECT_EQ(boxes.Boxes().back().default_button, 1) << "No is the default";

  boxes.ExpectBox(kCancelCheckQuestion, plat::IDYES);
  EXPECT_TRUE(clienttest::Press(*CancelButton(*dialog)));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_TRUE(dialog->Closing());
  EXPECT_EQ(Activity(), 0);
  // The same status request serves rebuilds and checks: it returns 0 while one runs, and nonzero
  // here because the check has stopped.
  EXPECT_NE(link.GetRebuildStatus(0, 0), 0) << "nothing runs any more";
  // Cancel was pressed twice but only one stop was sent, so the press answered with No sent none.
  EXPECT_EQ(BlocksWith(141).size(), 1u) << "one check stop";
}

TEST_F(OperationStatus, ARefusedCancelTellsSoAndTheCheckRunsOnWithoutTheDialog) {
  ASSERT_EQ(link.DoConsistencyCheck(0, 1, false), 0);
  SetActivity(common::kLongOpConsistencyCheck);
  COperationStatusDlg *dialog = Open();
  ASSERT_EQ(dialog->Poll(), OpPoll::Running);
  std::string said;
  // Only the stop request, 141, is made to fail, and only once, so the status request at the end
  // still gets through and can show the check running.
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "141", "--transport", "--count", "1"}, &said), 0) << said;
  boxes.ExpectBox(kCancelCheckQuestion, plat::IDYES);
  boxes.ExpectBox(kCancelFailed, plat::IDOK);
  EXPECT_TRUE(clienttest::Press(*CancelButton(*dialog)));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_TRUE(dialog->Closing());
  EXPECT_EQ(Activity(), 2) << "a check running without its dialog, not 'dialog open'";
  StepSimulatedTime(5000);
  EXPECT_EQ(link.GetRebuildStatus(0, 0), 0) << "the check goes on";
}

// No expansion is started; the mark alone selects the title and hides the button, so this test
// does not poll.
TEST_F(OperationStatus, AnExpansionCannotBeCancelled) {
  SetActivity(common::kLongOpOther);
  COperationStatusDlg *dialog = Open();
  EXPECT_EQ(dialog->windowTitle(), "Expand Capacity/Online RAID Expansion Status (Controller-0)");
  EXPECT_TRUE(CancelButton(*dialog)->isHidden());
  EXPECT_EQ(Activity(), 6);
  EXPECT_TRUE(clienttest::Press(*dialog, "Close"));
  EXPECT_EQ(Activity(), 3);
}

// An ordinary account signed on: the cancel stays grey.
class OperationStatusForAUser : public OperationStatus {
protected:
  const char *Account() override { return kUser; }
};

TEST_F(OperationStatusForAUser, CannotCancel) {
  // Confirms the sign-on gave no administrator rights, without which the grey button below would
  // prove nothing.
  ASSERT_EQ(app->m_Administrator, 0);
  SetActivity(common::kLongOpRebuild);
  COperationStatusDlg *dialog = Open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(clienttest::IsGrey(*dialog, CancelButton(*dialog)->text()));
  EXPECT_TRUE(clienttest::Press(*dialog, "Close"));
}

// A lost connection says nothing about the operation: the rebuild is
// still running, so its mark stays (as a rebuild without its dialog).
TEST_F(OperationStatus, APollThatCannotReachTheServerClosesWithoutEndingTheOperation) {
  std::string said;
  ASSERT_EQ(SimCtl({"fail", "pci0", "0", "0"}, &said), 0) << said;
  SetActivity(common::kLongOpRebuild);
  COperationStatusDlg *dialog = Open();
  // A successful poll first, so that the Lost below can only come from stopping the servers.
  ASSERT_EQ(dialog->Poll(), OpPoll::Running);
  for (pid_t server : Servers()) ::kill(server, SIGTERM);
  EXPECT_EQ(dialog->Poll(), OpPoll::Lost);
  // An ended rebuild would have cleared the mark to 0; here it drops from 4 to 1, as after Close.
  EXPECT_EQ(Activity(), 1);
  EXPECT_TRUE(dialog->Closing());
}

} // namespace
} // namespace hostwindows
