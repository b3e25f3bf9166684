// The Reset Alarm Sound dialog in rukcl: the Global Status view's 0x404
// opens the one dialog (the one kiv2cl shows too) and refreshes it after.
#include <QLabel>
#include <QPushButton>

#include "clients/common/shell/reset_alarm_dialog.h"
#include "clients/san/app/window_makers.h"
#include "clients/san/client_messages.h"
#include "clients/san/shell/global_status.h"
#include "tests/clients/san_shell_tests/shell_fixture.h"
#include "tests/clients/support/user_path.h"

namespace {

// Drives the Global Status view by posting the message that asks for the alarm dialog, then checks
// the result through the app's m_pAlarmDlg slot. The alarm is shared state from
// common::TheAlarm(): the test raises it first, the dialog's labels show it and its buttons
// silence it. Text reads labels through the same slot, so the dialog must be open before it is
// called.
class AlarmDialog : public santest::ShellTest {
protected:
  void InstallWindows(san::CClientApp &a) override { san::InstallWindowMakers(a); }
  std::string Text(int id) {
    auto *label = app->m_pAlarmDlg->findChild<QLabel *>(QString("idc%1").arg(id));
    // A label that is not there gives a text no check expects, so the comparison fails instead of
    // a null pointer being read.
    return label ? label->text().toStdString() : "<missing>";
  }
  void Post() {
    // The message is only queued here; the view acts on it once events are processed.
    plat::PostWindowMessage(app->m_pGlobalStatus.data(), san::WM_SHOW_ALARM_DIALOG);
    QCoreApplication::processEvents();
  }
};

TEST_F(AlarmDialog, ShowAlarmMessageOpensOneDialogThenRefreshesIt) {
  Seed("");
  StartUp();
  common::AlarmState &alarm = common::TheAlarm();
  alarm.Raise({14, "alpha", "ctl: 0 chn: 1 tgt: 2 ", "A physical disk has failed."});
  Post();
  ASSERT_TRUE(Pump([&] { return app->m_pAlarmDlg != nullptr; }));
  auto *dialog = dynamic_cast<common::CResetAlarmSoundDlg *>(app->m_pAlarmDlg.data());
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->isModal());
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Reset Alarm Sound");
  EXPECT_EQ(Text(1908), "alpha");
  EXPECT_EQ(Text(1910), "ctl: 0 chn: 1 tgt: 2 ");
  EXPECT_EQ(Text(1911), "14");
  EXPECT_EQ(Text(1845), "A physical disk has failed.");
  EXPECT_TRUE(clienttest::SaveOpened(*dialog, "san", "CResetAlarmSoundDlg"));

  // No Pump follows this time: the single processEvents in Post must be enough to refresh the open
  // dialog.
  alarm.Raise({-3, "beta", "ctl: 1 ", "Another alarm."});
  Post();
  EXPECT_EQ(app->m_pAlarmDlg.data(), dialog) << "refreshed, not a second one";
  EXPECT_EQ(app->m_pGlobalStatus->findChildren<common::CResetAlarmSoundDlg *>().size(), 1u);
  EXPECT_EQ(Text(1908), "beta");
  EXPECT_EQ(Text(1911), "-3");

  clienttest::PressId(*dialog, 1928);
  clienttest::PressId(*dialog, 1928);
  EXPECT_FALSE(alarm.IsOn()) << "Reset Sound, twice, is harmless";
  EXPECT_NE(app->m_pAlarmDlg, nullptr);
  alarm.Raise({15, "gamma", "ctl: 2 ", "Raised while open."});
  clienttest::PressId(*dialog, 2);
  EXPECT_FALSE(alarm.IsOn()) << "closing silences the alarm raised meanwhile";
  // Deferred deletions happen only when their events are delivered, so each round sends them
  // before it looks at the slot.
  ASSERT_TRUE(Pump([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return app->m_pAlarmDlg == nullptr;
  })) << "the slot is cleared when the dialog goes";
}

} // namespace
