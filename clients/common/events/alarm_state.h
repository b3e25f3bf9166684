// The process-wide alarm both clients keep: sound alerts raise it, the
// Reset Alarm Sound dialog shows its last event, the Stop Alarm command and
// the dialog's buttons clear it, and the Global Status view beeps while it
// is on. Alerts raise it from the event intake's thread, hence its lock.
#pragma once

#include <mutex>
#include <string>

namespace common {

// The last sound event's texts.
struct AlarmTexts {
  int user_event_id = 0;
  std::string server, source, description;
  bool operator==(const AlarmTexts &) const = default;
};

// The alarm lock: every access to the alarm state holds it.
using AlarmLock = std::mutex;

class AlarmState {
public:
  // A sound event: the alarm on, its texts replacing the last ones.
  void Raise(const AlarmTexts &texts);
  // Stop Alarm, Reset Sound, Close, the dialog's end: the alarm off; the
  // texts stay for the dialog.
  void Reset();
  bool IsOn() const;
  AlarmTexts Texts() const;

private:
  mutable AlarmLock lock_;
  bool on_ = false;
  AlarmTexts texts_;
};

// The process's alarm.
AlarmState &TheAlarm();

} // namespace common
