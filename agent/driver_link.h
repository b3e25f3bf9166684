// The agent's IPC link to kivdrvd, shared by the main thread (attribute
// requests) and the poll thread (open, refresh, events).
//
// One lifelong link lock guards the "link open" check, every exchange and
// the close, so a close never overlaps the other thread's exchange and no
// lock is ever destroyed under a waiter. Connection attempts run outside it:
// a GET arriving meanwhile finds the link closed and fails at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace agent {

// What ipc_request answers when the link is closed, or was closed by a
// transport failure of this very exchange.
constexpr uint32_t kLinkFailed = 0xFFFFFFFF;

// The door to the driver daemon. Collectors and the poll thread see only
// this, so the command layer and the groups do not care how it is carried.
class DriverLink {
public:
  virtual ~DriverLink() = default;
  // One request with its record (of the size the code carries) and, for
  // the data-carrying requests, the data buffer. Returns 0, the daemon's
  // status, or kLinkFailed (link closed, or a transport failure closed it).
  virtual uint32_t ipc_request(uint32_t code, void *record, void *data = nullptr, size_t data_size = 0) = 0;
};

// Ends waits early: the poll thread's sleeps and the pauses between
// connection attempts.
class StopSignal {
public:
  void request();
  bool requested() const { return stop_.load(); }
  void reset();
  // Waits up to ms milliseconds or until stop is requested; true when it was.
  bool wait_for_ms(uint32_t ms);

private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
};

class IpcLink : public DriverLink {
public:
  // lost runs (outside the link lock) after a transport failure closed the
  // link: the cache is cleared there.
  explicit IpcLink(std::function<void()> lost = {});
  ~IpcLink() override;

  // ipc_request of the controller cache's design: link closed gives
  // kLinkFailed at once; a transport failure (0xF1E6-0xF1EB, or the
  // connection ending mid-message, 0xF092) closes the link, runs lost and
  // gives kLinkFailed; anything else is the exchange's result.
  uint32_t ipc_request(uint32_t code, void *record, void *data = nullptr, size_t data_size = 0) override;

  bool is_open() const;

  // Connects with the IPC library (vxl_ipcport, up to 62 attempts a second
  // apart; the pauses end at once when stop is requested). True once the
  // link is open; false when every attempt failed or stop was requested.
  // Runs outside the link lock.
  bool open(StopSignal &stop);

  // Closes the link if open (under the link lock).
  void close();

private:
  mutable std::mutex lock_;
  int fd_ = -1;
  std::function<void()> lost_;
};

// True for the statuses of a failed transport rather than a daemon answer.
bool is_link_failure(uint32_t status);

} // namespace agent
