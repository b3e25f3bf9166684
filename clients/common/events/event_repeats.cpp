/*
 * Recognizes resent event packets by comparing four header values with a ring of recent keys.
 * Lookup and insertion share one lock, so two threads cannot both take the same packet as new.
 */
#include "clients/common/events/event_repeats.h"

#include <algorithm>

#include "clients/common/events/event_listener.h"
#include "protocol/bytes.h"

namespace common {

bool RecentEventFilter::Repeated(const sockaddr_in *sender, const uint8_t *packet) {
  Key key;
  key.sender = sender ? sender->sin_addr.s_addr : 0;
  key.sequence = proto::get_u32le(packet + 16);
  key.code = proto::get_u32le(packet + kEventCodeOffset);
  key.time = proto::get_u32le(packet + kEventTimeOffset);
  // Keeps an unfilled slot from matching a packet whose four values are all 0.
  key.used = true;
  std::lock_guard<std::mutex> hold(lock_);
  if (std::find(keys_.begin(), keys_.end(), key) != keys_.end()) return true;
  keys_[next_] = key;
  // After slot 63 comes slot 0, so the 65th new packet replaces the first.
  next_ = (next_ + 1) % kRemembered;
  return false;
}

} // namespace common
