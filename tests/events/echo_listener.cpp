/*
 * Accepts loopback connections on a thread of its own and answers each one by the next scripted
 * mode. serve() handles one connection at a time, so a later client waits in the listen queue
 * until the current one is closed. The test's thread sets modes and reads packets and times under
 * lock_, while changed_ wakes wait_packets() after each stored packet. The polls for a new
 * connection and for a peer's close last 50 ms, so that stop_ is noticed between them.
 */
#include "tests/events/echo_listener.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/ports.h"

namespace evtest {

namespace {

constexpr size_t kReceiveMax = 4096; // the clients' packet buffer

// Waits for the peer to close (or the stop flag), polling so the listener
// can be stopped.
void hold_until_closed(int fd, const std::atomic<bool> &stop) {
  char sink[64];
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    // Bytes that still arrive are dropped; a recv result of 0 (the peer closed) or below (an
    // error) ends the wait.
    if (poll(&p, 1, 50) > 0 && recv(fd, sink, sizeof sink, 0) <= 0) return;
  }
}

} // namespace

EchoListener::EchoListener() {
  listen_fd_ = kivtest::listen_loopback(port_, 5);
  if (listen_fd_ < 0) throw std::runtime_error("cannot listen on loopback");
  thread_ = std::thread([this] { serve(); });
}

EchoListener::~EchoListener() {
  // The order matters: serve() polls listen_fd_ until it sees stop_, so the descriptor may be
  // closed only after the join.
  stop_ = true;
  thread_.join();
  close(listen_fd_);
}

void EchoListener::script(std::deque<ListenerMode> modes) {
  std::lock_guard<std::mutex> hold(lock_);
  modes_ = std::move(modes);
}

std::vector<std::vector<uint8_t>> EchoListener::packets() const {
  std::lock_guard<std::mutex> hold(lock_);
  return packets_;
}

std::vector<double> EchoListener::accept_times() const {
  std::lock_guard<std::mutex> hold(lock_);
  return accepted_;
}

bool EchoListener::wait_packets(size_t n, int timeout_ms) const {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] { return packets_.size() >= n; });
}

void EchoListener::serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    {
      std::lock_guard<std::mutex> hold(lock_);
      accepted_.push_back(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    }
    ++connections_;
    ListenerMode mode = ListenerMode::kEcho;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!modes_.empty()) {
        mode = modes_.front();
        modes_.pop_front();
      }
    }
    // Such a connection is counted and uses up its mode, but adds no packet, so connections() can
    // exceed the size of packets().
    if (mode == ListenerMode::kCloseAtOnce) {
      close(fd);
      continue;
    }
    std::vector<uint8_t> buf(kReceiveMax);
    pollfd in{fd, POLLIN, 0};
    ssize_t n = poll(&in, 1, 5000) > 0 ? recv(fd, buf.data(), buf.size(), 0) : -1;
    if (n > 0) {
      buf.resize(size_t(n));
      {
        std::lock_guard<std::mutex> hold(lock_);
        packets_.push_back(buf);
      }
      changed_.notify_all();
      std::vector<uint8_t> echo = buf;
      // Command 25 (0x19) normally goes back as 0x99; kWrongCommand restores 0x19. The XOR with
      // 0x5A changes byte 16 whatever its value. The size checks keep short packets from being
      // indexed past their end.
      if (echo.size() > 4) echo[4] |= 0x80;
      if (mode == ListenerMode::kWrongCommand && echo.size() > 4) echo[4] = buf[4];
      if (mode == ListenerMode::kWrongSequence && echo.size() > 16) echo[16] ^= 0x5A;
      if (mode == ListenerMode::kShortEcho && echo.size() > 40) echo.resize(40);
      if (mode == ListenerMode::kSilent) {
        hold_until_closed(fd, stop_);
      } else {
        if (mode == ListenerMode::kLateEcho) std::this_thread::sleep_for(std::chrono::milliseconds(kLateEchoMs));
        send(fd, echo.data(), echo.size(), MSG_NOSIGNAL);
        // The connection stays open after the 40 bytes, so the client meets a reply that stops
        // short, not one ended by a close.
        if (mode == ListenerMode::kShortEcho) hold_until_closed(fd, stop_);
      }
    }
    close(fd);
  }
}

} // namespace evtest
