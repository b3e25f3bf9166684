// A loopback relay to kivserv for one connection that counts the client's
// exchanges: the client waits for each reply before its next request, so
// every run of client bytes after a reply (or at the start) is one request.
// Client tests count an operation's exchanges with it; the client
// benchmarks learn from it how many bare exchanges set beside an
// operation, or which requests to send bare beside it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace kivtest {

class CountingRelay {
public:
  explicit CountingRelay(uint16_t server);
  ~CountingRelay();
  CountingRelay(const CountingRelay &) = delete;
  CountingRelay &operator=(const CountingRelay &) = delete;
  // The port to connect to, 0 when no socket could listen.
  uint16_t Start();
  // Requests seen since the last call (of either).
  int Take();
  // The requests themselves, as the client sent them, since the last call
  // (of either); a request still being sent is not among them.
  std::vector<std::vector<uint8_t>> TakeRequests();

private:
  void Relay();

  uint16_t server_, port_ = 0;
  int listen_ = -1;
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::vector<uint8_t>> requests_; // whole requests not yet taken
  std::vector<uint8_t> current_;               // the request being sent (relay thread only)
  int pending_ = 0;                            // requests begun and not yet taken
};

} // namespace kivtest
