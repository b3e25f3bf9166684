// A client's event listener on a loopback port, as the clients run it: per
// connection one receive, the received bytes echoed with bit 7 of the
// command byte set, then close. Each connection can be told to misbehave
// instead; after the scripted modes run out it echoes.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace evtest {

enum class ListenerMode {
  kEcho,          // echo the packet
  kWrongSequence, // echo it with the sequence number changed
  kWrongCommand,  // echo it with command 25 kept
  kShortEcho,     // echo its first 40 bytes
  kSilent,        // keep the connection, never answer
  kLateEcho,      // echo it after a pause of kLateEchoMs
  kCloseAtOnce,   // close without reading
};

inline constexpr int kLateEchoMs = 300;

class EchoListener {
public:
  EchoListener(); // listens on a free loopback port
  ~EchoListener();
  EchoListener(const EchoListener &) = delete;
  EchoListener &operator=(const EchoListener &) = delete;

  uint16_t port() const { return port_; }
  // Modes of the next connections, in order.
  void script(std::deque<ListenerMode> modes);
  // Every packet received (what one receive brought), in order.
  std::vector<std::vector<uint8_t>> packets() const;
  size_t connections() const { return connections_; }
  // When each connection was accepted (seconds since 1970, with fraction).
  std::vector<double> accept_times() const;
  // Waits until at least n packets arrived; false on time-out.
  bool wait_packets(size_t n, int timeout_ms = 5000) const;

private:
  void serve();
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> connections_{0};
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::deque<ListenerMode> modes_;
  std::vector<std::vector<uint8_t>> packets_;
  std::vector<double> accepted_;
  std::thread thread_;
};

} // namespace evtest
