// The alarm sound: what a sound alert sets and posts, the Reset Alarm Sound
// dialog and the beep of the view's timer.
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include "clients/host/shell/alarm_sound.h"
#include "clients/host/engine/client_messages.h"
#include "tests/clients/host_events_tests/host_events_support.h"
#include "tests/clients/support/user_path.h"

using namespace host;
using namespace hostevents;

namespace {

// The dialog's labels carry object names such as idc1908. A label that isn't there gives
// "<missing>", so a wrong id fails the comparison instead of dereferencing null.
std::string Text(QWidget &w, int id) {
  auto *label = w.findChild<QLabel *>(QString("idc%1").arg(id));
  return label ? label->text().toStdString() : "<missing>";
}

} // namespace

TEST(AlarmSound, SoundAlertSetsTheAlarmAndTheDialogShowsIt) {
  // TheAlarm() is shared by the whole process, so a state left by an earlier test has to be
  // cleared first.
  TheAlarm().Reset();
  ApplyBrand(kBrandTable[0], std::nullopt);
  StatusList status;
  CClientApp app;
  app.m_GlobalStatus = &status;
  app.DispatchAlerts(1u << 5, 12, 'C', "alpha", "ctl: 0 chn: 1 tgt: 2 ", "A physical disk has failed.");
  EXPECT_TRUE(TheAlarm().IsOn());
  // Dispatching opens no dialog itself; it sets the alarm and posts one message, which the view
  // answers with ShowAlarmDialog.
  EXPECT_EQ(status.window.Of(WM_SHOW_ALARM_DIALOG).size(), 1u);

  // The view's answer to the message: the dialog, then an update of it.
  QPointer<CResetAlarmSoundDlg> dialog;
  ShowAlarmDialog(dialog, nullptr);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->isModal());
  EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(Text(*dialog, 1908), "alpha");
  EXPECT_EQ(Text(*dialog, 1910), "ctl: 0 chn: 1 tgt: 2 ");
  EXPECT_EQ(Text(*dialog, 1911), "12");
  EXPECT_EQ(Text(*dialog, 1845), "A physical disk has failed.");
  EXPECT_TRUE(clienttest::SaveOpened(*dialog, "host", "CResetAlarmSoundDlg"));
  app.DispatchAlerts(1u << 5, 13, 'S', "beta", "ctl: 1 ", "Another.");
  // With a dialog already up, the same object is refilled from the newest alert rather than a
  // second one opened.
  CResetAlarmSoundDlg *same = ShowAlarmDialog(dialog, nullptr);
  EXPECT_EQ(same, dialog.data());
  EXPECT_EQ(Text(*dialog, 1908), "beta");

  EXPECT_TRUE(clienttest::Press(*dialog, "Reset Sound"));
  EXPECT_FALSE(TheAlarm().IsOn());
  EXPECT_TRUE(dialog); // still shown
  // Raised again so that Close has an alarm to turn off; otherwise the check after it would pass
  // on the earlier reset alone.
  app.DispatchAlerts(1u << 5, 13, 'S', "beta", "ctl: 1 ", "Another.");
  EXPECT_TRUE(clienttest::Press(*dialog, "Close"));
  EXPECT_FALSE(TheAlarm().IsOn());
  // Close only schedules the deletion. Outside a running event loop deferred deletes must be sent
  // explicitly, after which the QPointer reads null.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(dialog); // deleted, the field cleared
}

TEST(AlarmSound, OneBeepInFiveTicksWhileOn) {
  AlarmState alarm;
  int beeps = 0;
  AlarmBeepTicker ticker(alarm, [&] { ++beeps; });
  for (int i = 0; i < 5; ++i) ticker.Tick();
  EXPECT_EQ(beeps, 0); // off
  alarm.Raise({1, "s", "d", "m"});
  // Ticks come in multiples of five, so the counts hold wherever the ticker's cycle stands: 5
  // ticks give 1 beep, 10 more give 2, 3 in total.
  for (int i = 0; i < 5; ++i) ticker.Tick();
  EXPECT_EQ(beeps, 1);
  for (int i = 0; i < 10; ++i) ticker.Tick();
  EXPECT_EQ(beeps, 3);
  alarm.Reset();
  for (int i = 0; i < 10; ++i) ticker.Tick();
  EXPECT_EQ(beeps, 3);
}
