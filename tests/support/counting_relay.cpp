/*
 * Passes bytes between one client and a local server on its own thread, and splits them into
 * requests wherever the direction changes. Relay fills the count and the request list under the
 * lock; the take calls empty them from the test's thread. The destructor joins the thread, which
 * ends once either side closes or a send fails.
 */
#include "tests/support/counting_relay.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/framing.h"
#include "tests/support/ports.h"

namespace kivtest {

CountingRelay::CountingRelay(uint16_t server) : server_(server) { listen_ = listen_loopback(port_, 1); }

CountingRelay::~CountingRelay() {
  if (thread_.joinable()) thread_.join();
  if (listen_ >= 0) close(listen_);
}

uint16_t CountingRelay::Start() {
  if (listen_ < 0) return 0;
  thread_ = std::thread([this] { Relay(); });
  return port_;
}

int CountingRelay::Take() {
  std::lock_guard<std::mutex> hold(lock_);
  const int n = pending_;
  pending_ = 0;
  requests_.clear();
  return n;
}

std::vector<std::vector<uint8_t>> CountingRelay::TakeRequests() {
  std::lock_guard<std::mutex> hold(lock_);
  pending_ = 0;
  return std::move(requests_);
}

void CountingRelay::Relay() {
  const int client = accept(listen_, nullptr, nullptr);
  const int server = client < 0 ? -1 : kivtest::connect_loopback(server_);
  bool replied = true;
  pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
  uint8_t chunk[65536];
  while (client >= 0 && server >= 0 && poll(fds, 2, -1) > 0) {
    const int from = (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) ? 0 : 1;
    const ssize_t n = read(fds[from].fd, chunk, sizeof chunk);
    if (n <= 0) break;
    {
      // Noted before the bytes go on: once the client has its reply, the
      // request is among those taken.
      std::lock_guard<std::mutex> hold(lock_);
      if (from == 0) {
        // A request that arrives in two chunks counts once: replied is true for the first and
        // false for the second.
        if (replied) ++pending_;
        current_.insert(current_.end(), chunk, chunk + n);
      } else if (!current_.empty()) { // the reply ends the request
        // Only the first chunk of a reply gets here, as current_ is empty for the rest.
        requests_.push_back(std::move(current_));
        current_.clear();
      }
    }
    replied = from == 1;
    if (proto::send_all(fds[1 - from].fd, chunk, size_t(n)) != n) break;
  }
  if (client >= 0) close(client);
  if (server >= 0) close(server);
}

} // namespace kivtest
