// kivevlog's loop: it follows the driver's event ring from the oldest event
// still held, waiting inside kivdrvd for each next one, and writes every
// event as a text entry to the log stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "events/driver_link.h"
#include "protocol/ring_records.h"

namespace kivev {

inline constexpr unsigned kLoggerRetrySeconds = 7; // after a transport failure
inline constexpr int kExitLoggerFailed = 1;

struct LoggerEnv {
  DriverLink driver;
  Clock clock;
  FILE *log = stdout;  // the event log
  FILE *err = stderr;  // the failure that ends the logger
};

class EventLogger {
public:
  explicit EventLogger(LoggerEnv env);
  EventLogger(const EventLogger &) = delete;
  EventLogger &operator=(const EventLogger &) = delete;

  // Connection, bus scan and driver start time; the next event is number 0.
  void begin();
  // Waits for the next event and logs it. Returns an exit status when the
  // logger must end (kExitLoggerFailed after a driver status it cannot go
  // on from, with "kivevlog: vxl_getevent failed with return code 0x%x"
  // on the error stream), else nullopt: an event was logged, none came in
  // the daemon's wait (0xF082, 0xF084), or the connection failed and the
  // logger waited kLoggerRetrySeconds before trying again.
  std::optional<int> turn();
  // mainLoop: begin(), then turns until one ends the logger.
  int run();

  uint32_t next_event() const { return ev_.ei_SeqNo; }

private:
  uint32_t request(int fd, uint32_t code, void *record);
  int fd_ = -1;
  LoggerEnv env_;
  proto::EventInfo ev_{};
};

// Writes one entry: "SeqNo=... Event=%4X:<name>", the event and logging
// times, and for codes 28 and 702 the sense key, code and qualifier from
// the detail word. `event_time` is the event's ctime text without its
// newline; `now` is the time of writing. The stream is flushed.
void logevent(FILE *log, const proto::EventInfo &ev, const std::string &event_time, uint32_t now);

} // namespace kivev
