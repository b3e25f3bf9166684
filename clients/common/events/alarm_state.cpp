/*
 * Guards the alarm flag and its texts with one lock, so Raise changes both in one step.
 */
#include "clients/common/events/alarm_state.h"

namespace common {

void AlarmState::Raise(const AlarmTexts &texts) {
  std::lock_guard<AlarmLock> hold(lock_);
  on_ = true;
  texts_ = texts;
}

void AlarmState::Reset() {
  std::lock_guard<AlarmLock> hold(lock_);
  on_ = false;
}

bool AlarmState::IsOn() const {
  std::lock_guard<AlarmLock> hold(lock_);
  return on_;
}

AlarmTexts AlarmState::Texts() const {
  std::lock_guard<AlarmLock> hold(lock_);
  return texts_;
}

AlarmState &TheAlarm() {
  // Built on the first call, once even if several threads race to it.
  static AlarmState alarm;
  return alarm;
}

} // namespace common
