// kiv2cl's alarm sound over the process-wide alarm (clients/common): the
// modeless "Reset Alarm Sound" dialog (dialog 650, shared with rukcl) that
// shows the last sound event, and the beep that the Global Status view's
// 250 ms timer sounds every fifth tick while the alarm is on.
#pragma once

#include <functional>

#include "clients/common/events/alarm_state.h"
#include "clients/common/shell/reset_alarm_dialog.h"

namespace host {

using common::AlarmState;
using common::AlarmTexts;
using common::TheAlarm;

// The dialog and its opener are both clients' (clients/common).
using common::CResetAlarmSoundDlg;
using common::ShowAlarmDialog;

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
