// One kivevent child: it follows the driver's event ring on a connection of
// its own and delivers each new event (and, when asked, a keep-alive) to
// one listener host and port, over a fresh TCP connection per attempt,
// until the listener echoes the packet back.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "events/driver_link.h"
#include "events/host_lookup.h"
#include "protocol/kivs_event_info.h"

namespace kivev {

inline constexpr unsigned kDefaultRetrySeconds = 7;
inline constexpr unsigned kPollSeconds = 7;        // the longest wait for an event, and the pause after a failure
inline constexpr unsigned kEchoWaitIntervals = 10; // the echo is waited for this many retry intervals
// The longest retry interval -s takes: ten of them still fit 32-bit seconds.
inline constexpr unsigned kMaxRetrySeconds = UINT32_MAX / kEchoWaitIntervals;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitHostUnknown = 3;

struct ChildSettings {
  std::string host;
  uint16_t port = 0;
  unsigned retry_seconds = kDefaultRetrySeconds; // 0 is taken as 7
  unsigned keepalive_seconds = 0;                // 0: no keep-alive
  bool verbose = false;
  // How long the listener's echo is waited for; 0: kEchoWaitIntervals
  // times the retry interval.
  std::chrono::milliseconds echo_wait{0};
};

struct ChildEnv {
  DriverLink driver;
  Clock clock;
  HostLookup lookup = system_lookup;
  FILE *out = stdout; // verbose lines
  FILE *err = stderr; // the child's failure messages
};

class EventChild {
public:
  EventChild(ChildSettings settings, ChildEnv env);
  EventChild(const EventChild &) = delete;
  EventChild &operator=(const EventChild &) = delete;

  // Opens the child's connection to kivdrvd and starts at the driver's
  // event count (0 when it cannot be read): older events are not sent.
  void begin();
  // One turn of the loop: a due keep-alive, or a wait for the next event
  // inside kivdrvd (QRCIOC_GETEVENTWAIT) and, when it brought one, its
  // delivery. The turn waits at most a poll interval, and never past a due
  // keep-alive; a wait with no answer yet goes on at the next turn. Returns
  // an exit status when the child must end (kExitHostUnknown), else nullopt.
  std::optional<int> turn();
  // begin(), then turns until one ends the child; returns its exit status.
  int run();

  uint32_t next_event() const { return next_; }
  int driver_fd() const { return fd_; }

private:
  // A request on the child's connection; a child that has none (kivdrvd
  // was down when it tried) opens one first.
  uint32_t request(uint32_t code, proto::EventInfo &ev);
  // The next event (number next_) from the wait in kivdrvd, begun on the
  // first call and read on this or a later one: nullopt while none came,
  // else the request's result with the event in ev.
  std::optional<uint32_t> wait_for_event(uint32_t now, proto::EventInfo &ev);
  void after_failed_wait(uint32_t status);
  // Delivers the packet, attempt after attempt a retry interval apart;
  // returns an exit status when the child must end.
  std::optional<int> deliver(const proto::KivsEventInfo &packet);
  enum class Attempt { kDelivered, kFailed, kHostUnknown };
  Attempt attempt(const proto::KivsEventInfo &packet);
  // The TCP connection to the listener; -1 on failure (a temporary look-up
  // failure among them), kNoSuchHost when the host does not exist.
  static constexpr int kNoSuchHost = -2;
  int tcpipconnect();
  bool readevent(int sock, uint8_t (&echo)[proto::kKivsEventInfoSize]);
  void verbose(const char *format, ...) __attribute__((format(printf, 2, 3)));

  ChildSettings settings_;
  ChildEnv env_;
  int fd_ = -1;
  uint32_t next_ = 0;
  uint32_t next_keepalive_ = 0;
  bool waiting_ = false; // a wait for event next_ is in progress in kivdrvd
  std::array<uint8_t, proto::EventInfo::kSize> wait_record_{};
};

// Whether a child can run with these settings: a host and a port not 0.
bool child_settings_usable(const ChildSettings &settings);

// start_event_thread: a child for (host, port). Settings that are not
// usable print the usage with "no host or invalid port address" and give
// kExitUsage; otherwise runs the child (it ends only with kExitHostUnknown,
// also told to the system log).
int start_event_thread(const ChildSettings &settings, ChildEnv env, uint16_t ipc_port);

} // namespace kivev
