// The "Patrol Read Status" and "PFA Information" dialogs, opened from the
// frame main() builds over the simulated controller: status, start and stop, progress on stepped time,
// one dialog at a time, the mended poll under an open box, and the
// predictive-failure sense of a drive.
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QPointer>
#include <set>

#include "clients/host/admin/patrol_read_dlg.h"
#include "tests/clients/host_windows_tests/windows_fixture.h"
#include "tests/clients/host_windows_tests/windows_program.h"
#include "tests/clients/support/user_path.h"

namespace hostwindows {
namespace {

using host::CPatrolReadStatusDlg;
using host::CPfaInfoDlg;

QString Text(QWidget &w, const char *name) { return w.findChild<QLabel *>(name)->text(); }

// The status window as the user opens it: the View menu's Patrol Read
// Status in the frame main() builds; its timer's ticks stand for time
// passing.
class PatrolRead : public WindowsProgram {
protected:
  void SetUp() override {
    WindowsProgram::SetUp();
    if (HasFatalFailure()) return;
    app->m_Interaction = &stepping;
  }
  void TearDown() override {
    if (app) app->m_Interaction = &boxes;
    WindowsProgram::TearDown();
  }
  CPatrolReadStatusDlg *OpenPatrolRead() {
    Choose(host::cmd::kPatrolReadStatus);
    EXPECT_TRUE(Pump([&] { return app->m_PatrolStatusDlg != nullptr; })) << ::testing::PrintToString(BoxTexts());
    return dynamic_cast<CPatrolReadStatusDlg *>(app->m_PatrolStatusDlg.data());
  }
  std::vector<int> PatrolActions() {
    std::vector<int> actions;
    for (const std::vector<uint8_t> &b : BlocksWith(154)) actions.push_back(b[22]);
    return actions;
  }

  BoxesWithStep stepping{boxes};
};

TEST_F(PatrolRead, StartShowsStopAndTheIterationRunsToItsEndOnSteppedTime) {
  CPatrolReadStatusDlg *dialog = OpenPatrolRead();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(clienttest::SaveOpened(*dialog, "host", "CPatrolReadStatusDlg"));
  QPushButton *button = dialog->findChild<QPushButton *>("idc2024");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "Start");
  EXPECT_FALSE(dialog->findChild<QLabel *>("idc2537")->isEnabled()) << "greyed while stopped";
  EXPECT_FALSE(dialog->findChild<QLabel *>("idc2538")->isEnabled());
  EXPECT_TRUE(dialog->TimerRunning());
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), host::cmd::kPatrolReadStatus)) << "the window is open";

  const size_t before = PatrolActions().size();
  EXPECT_TRUE(clienttest::Press(*button));
  EXPECT_EQ(button->text(), "Stop");
  EXPECT_EQ(dialog->Running(), 1);
  EXPECT_TRUE(dialog->findChild<QLabel *>("idc2538")->isEnabled());
  StepSimulatedTime(30000);
  ASSERT_TRUE(dialog->Refresh());
  EXPECT_EQ(Text(*dialog, "idc2538"), "50");
  EXPECT_EQ(Text(*dialog, "idc2537"), "0");
  StepSimulatedTime(30000);
  ASSERT_TRUE(dialog->Refresh());
  EXPECT_EQ(Text(*dialog, "idc2537"), "1") << "one iteration done";
  EXPECT_EQ(Text(*dialog, "idc2538"), "0");

  EXPECT_TRUE(clienttest::Press(*button));
  EXPECT_EQ(button->text(), "Start");
  EXPECT_EQ(Text(*dialog, "idc2537"), "1");
  const std::vector<int> all = PatrolActions();
  const std::vector<int> actions(all.begin() + std::ptrdiff_t(before), all.end());
  EXPECT_EQ(actions, (std::vector<int>{0, 2, 2, 2, 1, 2})) << "start, status ..., stop, status";
}

TEST_F(PatrolRead, TheWindowGoesWithTheView) {
  QPointer<CPatrolReadStatusDlg> watch(OpenPatrolRead());
  ASSERT_FALSE(watch.isNull());
  // The controller view closed from its window's menu.
  auto *sub = qobject_cast<QMdiSubWindow *>(Card().parentWidget());
  ASSERT_NE(sub, nullptr);
  sub->close();
  ASSERT_TRUE(PumpGone([&] { return watch.isNull(); }));
  EXPECT_EQ(app->m_PatrolStatusDlg.data(), nullptr);
}

// A failing status request shows its box once however many ticks come
// while it is open, and the failed poll shows 0, 0 % and stopped.
TEST_F(PatrolRead, AFailedPollShowsOneBoxWhileTicksPass) {
  CPatrolReadStatusDlg *dialog = OpenPatrolRead();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(clienttest::PressId(*dialog, 2024));
  StepSimulatedTime(6000);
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
  clienttest::ExpectWhole(*dialog, "after the failed poll");
}

// The PFA dialog as the user opens it: the PFA Info... button of the
// Device Information dialog of a drive that predicts its failure.
class PfaInformation : public WindowsProgram {
protected:
  void SetUp() override {
    WindowsProgram::SetUp();
    if (HasFatalFailure()) return;
    std::string said;
    // Sense key 1, ASC 0x5D, ASCQ 0x03 in fixed-format sense (SCSI SPC).
    ASSERT_EQ(SimCtl({"event", "pci0", "4", "0", "2", "0", "--sense", "700001000000000a000000005d03"}, &said), 0)
        << said;
  }
  // The PFA dialog of drive 0:2 with steps run while it is open (before it
  // opens, first); Close on both dialogs after.
  void WithPfa(const std::function<void(QDialog &)> &steps, const std::function<void()> &first = nullptr) {
    boxes.ExpectDialog("CDeviceInfoDlg", [&](QDialog &info) {
      if (first) first();
      boxes.ExpectDialog("CPfaInfoDlg", [&](QDialog &d) {
        steps(d);
        EXPECT_TRUE(clienttest::Press(d, "Close"));
        return d.result();
      });
      EXPECT_TRUE(clienttest::Press(info, "PFA Info..."));
      EXPECT_TRUE(clienttest::Press(info, "Close"));
      return info.result();
    });
    DoubleClickDevice(0, 2);
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts())
                                          << ::testing::PrintToString(boxes.Dialogs());
  }
};

TEST_F(PfaInformation, ShowsTheSenseOfTheDrivesNotice) {
  WithPfa([](QDialog &dialog) {
    EXPECT_TRUE(clienttest::SaveOpened(dialog, "host", "CPfaInfoDlg"));
    EXPECT_EQ(Text(dialog, "idc2541"), "0x1");
    EXPECT_EQ(Text(dialog, "idc2543"), "0x5d");
    EXPECT_EQ(Text(dialog, "idc2542"), "0x03");
  });
}

TEST_F(PfaInformation, AFailedReadKeepsTheTemplatesTexts) {
  WithPfa(
      [](QDialog &dialog) {
        EXPECT_EQ(Text(dialog, "idc2541"), "4");
        EXPECT_EQ(Text(dialog, "idc2543"), "20");
        EXPECT_EQ(Text(dialog, "idc2542"), "54");
      },
      [&] {
        std::string said;
        ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "5", "0x8109", "--count", "1"}, &said), 0) << said;
        boxes.on_unexpected = [](const std::string &) {};
      });
}

} // namespace
} // namespace hostwindows
