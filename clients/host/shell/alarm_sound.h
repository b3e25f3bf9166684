// kiv2cl's alarm sound over the process-wide alarm (clients/common): the
// modeless "Reset Alarm Sound" dialog (dialog 650) that shows the last
// sound event, and the beep that the Global Status view's 250 ms timer
// sounds every fifth tick while the alarm is on.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

#include "clients/common/alarm_state.h"

class QLabel;

namespace host {

using common::AlarmState;
using common::AlarmTexts;
using common::TheAlarm;

// The "Reset Alarm Sound" dialog: 1908 server name, 1910 device address,
// 1911 event id, 1845 alarm message, 1928 "Reset Sound", 2 "Close". It
// stays on top of the other windows; "Reset Sound" turns the alarm off,
// "Close" (or Escape) turns it off and deletes the dialog.
class CResetAlarmSoundDlg : public QDialog {
public:
  explicit CResetAlarmSoundDlg(QWidget *parent, AlarmState &alarm = TheAlarm());
  ~CResetAlarmSoundDlg() override; // the alarm off

  // UpdateAlarmText: the alarm's texts into the controls (under its lock).
  void UpdateAlarmText();

protected:
  void done(int result) override;

private:
  AlarmState &alarm_;
  QLabel *server_, *source_, *event_id_, *message_;
};

// The Global Status view's WM_SHOW_ALARM_DIALOG (0x404): refreshes the
// shown dialog, or creates it modeless under parent and keeps it in dialog.
// Returns the dialog.
CResetAlarmSoundDlg *ShowAlarmDialog(QPointer<CResetAlarmSoundDlg> &dialog, QWidget *parent,
                                     AlarmState &alarm = TheAlarm());

// The beep of the view's timer: a countdown from 4; a tick that finds it
// at 0 beeps when the alarm is on and starts it again at 4, so one tick in
// five beeps.
class AlarmBeepTicker {
public:
  // beep: the sound (plat::PlaySoundFile's beep when none).
  explicit AlarmBeepTicker(AlarmState &alarm = TheAlarm(), std::function<void()> beep = {});
  void Tick();

private:
  AlarmState &alarm_;
  std::function<void()> beep_;
  int countdown_ = 4;
};

} // namespace host
