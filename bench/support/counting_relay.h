// A loopback relay to kivserv for one connection that counts the client's
// exchanges: the client waits for each reply before its next request, so
// every run of client bytes after a reply (or at the start) is one request.
// The client benchmarks use it to learn how many bare exchanges set beside
// an operation.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace kivbench {

class CountingRelay {
public:
  explicit CountingRelay(uint16_t server);
  ~CountingRelay();
  CountingRelay(const CountingRelay &) = delete;
  CountingRelay &operator=(const CountingRelay &) = delete;
  // The port to connect to, 0 when no socket could listen.
  uint16_t Start();
  // Requests seen since the last call.
  int Take() { return requests_.exchange(0); }

private:
  void Relay();

  uint16_t server_, port_ = 0;
  int listen_ = -1;
  std::thread thread_;
  std::atomic<int> requests_{0};
};

} // namespace kivbench
