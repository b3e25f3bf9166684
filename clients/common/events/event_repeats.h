// The forwarder resends a packet whose echo did not come in time, and an
// alert can outlast that wait; a resend must be echoed but not logged or
// alerted again. This remembers the last 64 packets a client handled by
// sender, sequence number, code and time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>

namespace common {

class RecentEventFilter {
public:
  static constexpr size_t kRemembered = 64;

  // True when packet (a kivs_event_info_s of at least 44 bytes, which the
  // caller has checked) from sender (none: unknown) equals one of the last
  // 64 handled; otherwise remembers it and returns false. Thread-safe.
  bool Repeated(const sockaddr_in *sender, const uint8_t *packet);

private:
  struct Key {
    uint32_t sender = 0, sequence = 0, code = 0, time = 0;
    bool used = false;
    bool operator==(const Key &) const = default;
  };
  std::mutex lock_;
  std::array<Key, kRemembered> keys_{};
  size_t next_ = 0;
};

} // namespace common
