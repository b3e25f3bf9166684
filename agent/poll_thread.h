// The poll thread: keeps the IPC link to kivdrvd open, refreshes the
// controller cache on the refresh interval and turns new driver events
// into traps, one pass about every four seconds.
//
// It ends on a stop flag: its sleeps and the pauses between connection
// attempts are timed waits that the flag cuts short, so stop returns within
// about a second (the exchange under way, if any, finishes first).
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>

#include "agent/agent_services.h"
#include "agent/controller_cache.h"
#include "agent/driver_link.h"

namespace agent {

// A pass sleeps `slices` times `slice_ms` (four one-second sleeps).
struct PollTiming {
  uint32_t slice_ms = 1000;
  uint32_t slices = 4;
};

// Events turned into traps in one pass, at most (the newest ones).
constexpr uint32_t kTrapsPerPass = 4;

class PollThread {
public:
  PollThread(IpcLink &link, ControllerCache &cache, uint32_t enterprise, uint32_t refresh_seconds,
             PollTiming timing = {});
  ~PollThread();

  // Starts the thread when none runs; its traps go out through traps.
  void start(TrapSender &traps);
  // Asks the thread to end and waits for it (nothing when none runs).
  void stop();

  // One pass's steps, callable without the thread (the thread runs them).
  // PollKiv: opens the link when it is closed (bus scan, driver start
  // time, version texts, cache refresh). 0 when the link is open, 1 when it
  // cannot be opened.
  int poll_kiv();
  // Sends the traps of the events new since the last pass (the newest four
  // at most). The numbering starts over only after a pass whose open failed,
  // or when the daemon's count went backwards (it started again).
  void event_pass(TrapSender &traps);
  uint32_t next_event() const { return next_event_; }

private:
  void run(TrapSender *traps);

  IpcLink &link_;
  ControllerCache &cache_;
  Oid a9_prefix_;
  uint32_t refresh_ms_;
  PollTiming timing_;
  StopSignal stop_;
  std::thread thread_;
  std::mutex start_stop_;
  uint32_t next_event_ = 0;
};

} // namespace agent
