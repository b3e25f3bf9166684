#include "tests/support/ports.h"

#include <arpa/inet.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <random>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kivtest {

namespace {

sockaddr_in loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

int try_connect(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a = loopback(port);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

} // namespace

int listen_loopback(uint16_t &port, int backlog) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a = loopback(0);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(a.sin_port);
  return fd;
}

namespace {

// Low end of net.ipv4.ip_local_port_range; Linux's default when unreadable.
int ephemeral_low() {
  std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 0;
  return in >> low && low > 1024 ? low : 32768;
}

// Whether port can be bound on every local address right now. No
// SO_REUSEADDR: a port with a connection in TIME_WAIT counts as taken.
bool bindable_any(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// Claims port for the rest of this process among every test process on the
// machine: a lock on a file named after it, in a folder they all share. A
// drawn port is bound later, by a daemon or a tool this process starts; until
// then another test process could draw it too and one of the two would end
// up talking to the other's server. The lock goes with the process. False
// when another process holds the port; true when the folder cannot be had
// (the draw then goes on unclaimed, as before).
bool claim(uint16_t port) {
  static const std::string folder = [] {
    const char *tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/kivtest-ports";
    ::mkdir(path.c_str(), 01777);
    return path;
  }();
  const std::string file = folder + "/" + std::to_string(port);
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  return true; // fd stays open: the claim lasts as long as this process
}

uint16_t kernel_chosen_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a = loopback(0);
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

} // namespace

uint16_t free_loopback_port() {
  // Ports in [low - 12000, low) below the ephemeral range, never under 10000.
  const int high = ephemeral_low();
  const int low = std::max(10000, high - 12000);
  if (high - low >= 100) {
    static std::mutex lock;
    static std::mt19937 pick{std::random_device{}() ^ static_cast<unsigned>(::getpid())};
    std::uniform_int_distribution<int> range(low, high - 1);
    for (int attempt = 0; attempt < 200; ++attempt) {
      uint16_t port;
      {
        std::lock_guard<std::mutex> hold(lock);
        port = static_cast<uint16_t>(range(pick));
      }
      if (bindable_any(port) && claim(port)) return port;
    }
  }
  return kernel_chosen_port();
}

int connect_loopback(uint16_t port, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int fd = try_connect(port);
    if (fd >= 0 || std::chrono::steady_clock::now() >= deadline) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool port_accepts(uint16_t port) {
  int fd = try_connect(port);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

} // namespace kivtest
