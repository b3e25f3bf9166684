// A relay on loopback between a client of kivdrvd and the daemon: it
// passes every byte on, counts the requests, and on the test's word holds
// one request back or answers it by resetting its connection, so the client
// meets a slow or broken link while the daemon itself runs on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace agent_test {

class IpcRelay {
public:
  // Listens on a free loopback port; each connection it accepts gets one of
  // its own to 127.0.0.1:daemon_port.
  explicit IpcRelay(uint16_t daemon_port);
  ~IpcRelay();
  IpcRelay(const IpcRelay &) = delete;
  IpcRelay &operator=(const IpcRelay &) = delete;

  uint16_t port() const { return port_; }
  // Requests passed on to the daemon so far; connections accepted so far.
  uint64_t requests() const { return requests_; }
  int connections() const { return connections_; }

  // The next request with this driver request code waits until release();
  // wait_held is true once one waits (false on time-out).
  void hold(uint32_t code);
  bool wait_held(std::chrono::milliseconds timeout);
  void release();

  // The next request (any code) is not passed on: its connection is reset,
  // so the client's receive fails. wait_reset is true once that happened.
  void reset_next();
  bool wait_reset(std::chrono::milliseconds timeout);

private:
  struct Pair;
  void accept_loop();
  void serve(Pair &pair);
  // Waits while a request with this code is to be held. False when it is
  // to be reset instead.
  bool pass(uint32_t code);

  uint16_t daemon_port_;
  uint16_t port_ = 0;
  int listen_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> requests_{0};
  std::atomic<int> connections_{0};

  std::mutex lock_;
  std::condition_variable changed_;
  bool hold_armed_ = false, holding_ = false, reset_armed_ = false;
  uint32_t hold_code_ = 0;
  int resets_ = 0, reset_target_ = 0;
  std::list<std::unique_ptr<Pair>> pairs_;
  std::thread acceptor_;
};

} // namespace agent_test
