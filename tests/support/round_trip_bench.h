// Timing helpers for round-trip benchmarks: percentiles of many timed round
// trips, and a bare loopback TCP peer (TCP_NODELAY on both ends) whose
// round trip of the same sizes is the baseline a figure is set beside.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace kivtest {

struct Percentiles {
  double p50_us = 0;
  double p99_us = 0;
};

// Runs round_trip iterations / 10 times to warm up, then times it
// iterations times. nullopt as soon as one round trip returns false.
std::optional<Percentiles> time_round_trips(int iterations, const std::function<bool()> &round_trip);

// A peer on 127.0.0.1 that answers each request of request_size bytes with
// one send per entry of reply_sizes (for a driver exchange: 20, then the
// reply), and a connected client end.
class BareLoopbackPeer {
public:
  BareLoopbackPeer(size_t request_size, std::vector<size_t> reply_sizes);
  ~BareLoopbackPeer();
  BareLoopbackPeer(const BareLoopbackPeer &) = delete;
  BareLoopbackPeer &operator=(const BareLoopbackPeer &) = delete;

  // Sends one request and reads every reply; false when the link failed.
  bool round_trip();

private:
  size_t request_size_;
  std::vector<size_t> reply_sizes_;
  std::vector<uint8_t> buf_;
  int client_ = -1;
  std::thread server_;
};

} // namespace kivtest
