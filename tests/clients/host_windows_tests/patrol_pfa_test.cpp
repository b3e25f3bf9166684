// The "Patrol Read Status" and "PFA Information" dialogs against the
// simulated controller: status, start and stop, progress on stepped time,
// one dialog at a time, the mended poll under an open box, and the
// predictive-failure sense of a drive.
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <set>

#include "clients/host/admin/patrol_read_dlg.h"
#include "tests/clients/host_windows_tests/windows_fixture.h"

namespace hostwindows {
namespace {

using host::CPatrolReadStatusDlg;
using host::CPfaInfoDlg;

QString Text(QWidget &w, const char *name) { return w.findChild<QLabel *>(name)->text(); }

class PatrolRead : public WindowsTest {
protected:
  QWidget view; // stands for the controller view, the dialog's parent
};

TEST_F(PatrolRead, StartShowsStopAndTheIterationRunsToItsEndOnSteppedTime) {
  CPatrolReadStatusDlg *dialog = host::OpenPatrolReadStatus(app, &view);
  QPushButton *button = dialog->findChild<QPushButton *>("idc2024");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "Start");
  EXPECT_FALSE(dialog->findChild<QLabel *>("idc2537")->isEnabled()) << "greyed while stopped";
  EXPECT_FALSE(dialog->findChild<QLabel *>("idc2538")->isEnabled());
  EXPECT_TRUE(dialog->TimerRunning());

  button->click();
  EXPECT_EQ(button->text(), "Stop");
  EXPECT_EQ(dialog->Running(), 1);
  EXPECT_TRUE(dialog->findChild<QLabel *>("idc2538")->isEnabled());
  Step(30000);
  ASSERT_TRUE(dialog->Refresh());
  EXPECT_EQ(Text(*dialog, "idc2538"), "50");
  EXPECT_EQ(Text(*dialog, "idc2537"), "0");
  Step(30000);
  ASSERT_TRUE(dialog->Refresh());
  EXPECT_EQ(Text(*dialog, "idc2537"), "1") << "one iteration done";
  EXPECT_EQ(Text(*dialog, "idc2538"), "0");

  button->click();
  EXPECT_EQ(button->text(), "Start");
  EXPECT_EQ(Text(*dialog, "idc2537"), "1");
  const std::vector<int> actions = Actions(154);
  EXPECT_EQ(actions, (std::vector<int>{2, 0, 2, 2, 2, 1, 2})) << "status, start, status ..., stop, status";
  delete dialog;
}

TEST_F(PatrolRead, TheCommandTwiceMakesOneDialogThatGoesWithTheView) {
  auto *view_window = new QWidget;
  CPatrolReadStatusDlg *first = host::OpenPatrolReadStatus(app, view_window);
  EXPECT_EQ(host::OpenPatrolReadStatus(app, view_window), first);
  EXPECT_EQ(Actions(154).size(), 1u) << "the second command polled nothing";
  QPointer<CPatrolReadStatusDlg> watch(first);
  delete view_window; // closing the controller view
  EXPECT_TRUE(watch.isNull());
  EXPECT_EQ(app.m_PatrolStatusDlg.data(), nullptr);
}

// A failing status request shows its box once however many ticks come
// while it is open, and the failed poll shows 0, 0 % and stopped.
TEST_F(PatrolRead, AFailedPollShowsOneBoxWhileTicksPass) {
  CPatrolReadStatusDlg *dialog = host::OpenPatrolReadStatus(app, &view);
  dialog->findChild<QPushButton *>("idc2024")->click();
  Step(6000);
  std::string said;
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "154", "--transport", "--count", "1"}, &said), 0) << said;
  int skipped = 0;
  stepping.inside_box = [&] {
    for (int tick = 0; tick < 3; ++tick) skipped += dialog->Refresh() ? 0 : 1;
  };
  boxes.on_unexpected = [](const std::string &) {};
  ASSERT_TRUE(dialog->Refresh());
  // The failure's boxes (the server's error, then the communication
  // error), each once: no tick under them polled again.
  const std::vector<std::string> texts = BoxTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), texts.size()) << "no box twice";
  EXPECT_LE(texts.size(), 2u);
  EXPECT_EQ(skipped, 3 * int(texts.size())) << "the ticks under the boxes polled nothing";
  EXPECT_EQ(Text(*dialog, "idc2537"), "0");
  EXPECT_EQ(Text(*dialog, "idc2538"), "0");
  EXPECT_EQ(dialog->findChild<QPushButton *>("idc2024")->text(), "Start");
  stepping.inside_box = nullptr;
  ASSERT_TRUE(dialog->Refresh());
  EXPECT_EQ(dialog->findChild<QPushButton *>("idc2024")->text(), "Stop") << "polling goes on";
  EXPECT_TRUE(clienttest::SaveScreen(*dialog, "host", "CPatrolReadStatusDlg"));
  delete dialog;
}

class PfaInformation : public WindowsTest {};

TEST_F(PfaInformation, ShowsTheSenseOfTheDrivesNotice) {
  std::string said;
  // Sense key 1, ASC 0x5D, ASCQ 0x03 in fixed-format sense (SCSI SPC).
  ASSERT_EQ(SimCtl({"event", "pci0", "4", "0", "2", "0", "--sense", "700001000000000a000000005d03"}, &said), 0) << said;
  CPfaInfoDlg dialog(0, 2, nullptr, app);
  EXPECT_EQ(Text(dialog, "idc2541"), "0x1");
  EXPECT_EQ(Text(dialog, "idc2543"), "0x5d");
  EXPECT_EQ(Text(dialog, "idc2542"), "0x03");
  EXPECT_TRUE(clienttest::SaveScreen(dialog, "host", "CPfaInfoDlg"));
  CPfaInfoDlg quiet(0, 1, nullptr, app);
  EXPECT_EQ(Text(quiet, "idc2541"), "0x0") << "a drive without a notice";
  EXPECT_EQ(Text(quiet, "idc2542"), "0x00");
}

TEST_F(PfaInformation, AFailedReadKeepsTheTemplatesTexts) {
  std::string said;
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "5", "0x8109", "--count", "1"}, &said), 0) << said;
  boxes.on_unexpected = [](const std::string &) {};
  CPfaInfoDlg dialog(0, 2, nullptr, app);
  EXPECT_EQ(Text(dialog, "idc2541"), "4");
  EXPECT_EQ(Text(dialog, "idc2543"), "20");
  EXPECT_EQ(Text(dialog, "idc2542"), "54");
}

} // namespace
} // namespace hostwindows
