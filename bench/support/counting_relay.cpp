/*
 * Passes bytes both ways between one client and a local server, counting the client's turns. Start
 * runs Relay on its own thread, which shares only the atomic count with the thread that calls
 * Take.
 */
#include "bench/support/counting_relay.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/framing.h"
#include "tests/support/ports.h"

namespace kivbench {

CountingRelay::CountingRelay(uint16_t server) : server_(server) { listen_ = kivtest::listen_loopback(port_, 1); }

CountingRelay::~CountingRelay() {
  // Relay returns once its connection has ended, so the client must be closed before this object
  // is destroyed.
  if (thread_.joinable()) thread_.join();
  if (listen_ >= 0) close(listen_);
}

uint16_t CountingRelay::Start() {
  if (listen_ < 0) return 0;
  thread_ = std::thread([this] { Relay(); });
  return port_;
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
    if (n <= 0 || proto::send_all(fds[1 - from].fd, chunk, size_t(n)) != n) break;
    // A request arriving in two reads counts once, since only server bytes set replied again.
    if (from == 0 && replied) ++requests_;
    replied = from == 1;
  }
  if (client >= 0) close(client);
  if (server >= 0) close(server);
}

} // namespace kivbench
