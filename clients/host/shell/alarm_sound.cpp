/*
 * Sounds a beep while the alarm is on, reading its state only at countdown zero, so a new alarm
 * may wait five ticks.
 */
#include "clients/host/shell/alarm_sound.h"

#include "clients/platform/sound.h"

namespace host {

AlarmBeepTicker::AlarmBeepTicker(AlarmState &alarm, std::function<void()> beep)
    : alarm_(alarm), beep_(std::move(beep)) {
  if (!beep_) beep_ = [] { plat::PlaySoundFile({}, ""); };
}

void AlarmBeepTicker::Tick() {
  if (countdown_ > 0) {
    --countdown_;
    return;
  }
  if (alarm_.IsOn()) beep_();
  countdown_ = 4;
}

} // namespace host
