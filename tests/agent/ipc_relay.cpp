/*
 * Carries each client's traffic on two threads: serve reads whole requests and sends them to the
 * daemon, while copy_down streams the replies back. Between reading and sending, serve asks pass,
 * where the test's orders to hold or reset take effect. Orders, counts of resets and the list of
 * pairs share one lock, and one condition variable wakes both the waiting test and a held request.
 * An order has to be given before the request it is meant for arrives.
 */
#include "tests/agent/ipc_relay.h"

#include <algorithm>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/framing.h"
#include "protocol/ioctl_header.h"
#include "tests/support/ports.h"

namespace agent_test {

struct IpcRelay::Pair {
  int client = -1;
  int daemon = -1;
  bool closed = false; // under the relay's lock: the numbers are no longer ours
  std::thread thread;
};

namespace {

// Copies the daemon's bytes to the client until either side ends.
void copy_down(int from, int to, const std::atomic<bool> &resetting) {
  std::vector<uint8_t> buf(proto::kIoctlBufferSize);
  for (;;) {
    ssize_t n = recv(from, buf.data(), buf.size(), 0);
    // End of stream and errors leave here first, so send_all does not get a negative length turned
    // into a huge one.
    if (n <= 0 || proto::send_all(to, buf.data(), size_t(n)) < 0) break;
  }
  // A normal end is passed on as an end of stream. Before a reset it must not be, or the client
  // would see an orderly close first.
  if (!resetting) shutdown(to, SHUT_WR);
}

} // namespace

IpcRelay::IpcRelay(uint16_t daemon_port) : daemon_port_(daemon_port) {
  listen_fd_ = kivtest::listen_loopback(port_, 16);
  if (listen_fd_ < 0) throw std::runtime_error("the relay cannot listen on loopback");
  acceptor_ = std::thread([this] { accept_loop(); });
}

IpcRelay::~IpcRelay() {
  // Set before the lock is taken and the waiters are notified, so a request held in pass either
  // sees it or is woken to look again.
  stop_ = true;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto &p : pairs_) {
      if (p->closed) continue;
      shutdown(p->client, SHUT_RDWR);
      shutdown(p->daemon, SHUT_RDWR);
    }
  }
  changed_.notify_all();
  // With the acceptor gone the list no longer grows and can be walked without the lock. Holding
  // the lock while joining would deadlock, as serve takes it on its way out.
  acceptor_.join();
  for (auto &p : pairs_) p->thread.join();
  close(listen_fd_);
}

void IpcRelay::accept_loop() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 50 ms limit lets the loop notice stop_ when no client connects.
    if (poll(&p, 1, 50) <= 0) continue;
    int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    ++connections_;
    int daemon = kivtest::connect_loopback(daemon_port_, 0);
    if (daemon < 0) { // as a daemon that is down: the client finds its link closed
      close(client);
      continue;
    }
    std::lock_guard<std::mutex> hold(lock_);
    auto pair = std::make_unique<Pair>();
    pair->client = client;
    pair->daemon = daemon;
    // The Pair stays at its heap address when the pointer moves into the list, so the thread can
    // keep this reference.
    Pair &p_ref = *pair;
    pairs_.push_back(std::move(pair));
    p_ref.thread = std::thread([this, &p_ref] { serve(p_ref); });
  }
}

// Passes the client's messages on whole (header, then the payload it
// announces), so a held or reset request is always one request.
void IpcRelay::serve(Pair &pair) {
  std::atomic<bool> resetting{false};
  std::thread down(copy_down, pair.daemon, pair.client, std::cref(resetting));
  std::vector<uint8_t> msg(proto::kIoctlBufferSize);
  for (;;) {
    if (proto::recv_exact(pair.client, msg.data(), proto::kIoctlHeaderSize) != ssize_t(proto::kIoctlHeaderSize))
      break;
    // The announced length comes from the client, so it is capped before it sizes the read into
    // msg.
    const size_t payload = std::min<size_t>(proto::get_u32le(&msg[12]), proto::kIoctlMaxPayload);
    if (payload && proto::recv_exact(pair.client, &msg[proto::kIoctlHeaderSize], payload) != ssize_t(payload))
      break;
    if (!pass(proto::get_u32le(&msg[4]))) {
      // Must be set before the shutdown below ends copy_down, which reads it to decide how to
      // leave the client's side.
      resetting = true;
      break;
    }
    // Counted before it goes, so a client that has its reply finds it counted.
    ++requests_;
    if (proto::send_all(pair.daemon, msg.data(), proto::kIoctlHeaderSize + payload) < 0) break;
  }
  shutdown(pair.daemon, SHUT_RDWR);
  down.join();
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (resetting) {
      linger now{1, 0}; // closing sends a reset
      setsockopt(pair.client, SOL_SOCKET, SO_LINGER, &now, sizeof now);
      // wait_reset cannot see the new count until the lock is free, and by then the socket is
      // closed.
      ++resets_;
    }
    close(pair.client);
    close(pair.daemon);
    pair.closed = true;
  }
  changed_.notify_all();
}

bool IpcRelay::pass(uint32_t code) {
  std::unique_lock<std::mutex> hold(lock_);
  // A reset goes before a hold and leaves the hold armed for a later request.
  if (reset_armed_) {
    reset_armed_ = false;
    return false;
  }
  if (hold_armed_ && code == hold_code_) {
    // Disarmed before waiting, so only one request is caught and others with the same code pass.
    hold_armed_ = false;
    holding_ = true;
    changed_.notify_all();
    changed_.wait(hold, [this] { return !holding_ || stop_; });
  }
  return true;
}

void IpcRelay::hold(uint32_t code) {
  std::lock_guard<std::mutex> hold(lock_);
  hold_code_ = code;
  hold_armed_ = true;
}

bool IpcRelay::wait_held(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, timeout, [this] { return holding_; });
}

void IpcRelay::release() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    holding_ = false;
  }
  changed_.notify_all();
}

void IpcRelay::reset_next() {
  std::lock_guard<std::mutex> hold(lock_);
  reset_armed_ = true;
  // Counting from the resets so far keeps an earlier one from satisfying the wait: after two, the
  // target is 3.
  reset_target_ = resets_ + 1;
}

bool IpcRelay::wait_reset(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, timeout, [this] { return resets_ >= reset_target_; });
}

} // namespace agent_test
