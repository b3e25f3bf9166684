// A hostile server: it accepts every connection on a loopback port, reads
// what comes and never answers. The connections stay open until it goes.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace clienttest {

// The constructor is already listening when it starts the thread, so a client may connect as soon
// as the object exists. From then on only the thread touches the connection list, until the
// destructor has joined it. Other threads may read the count of accepted connections at any time.
class SilentServer {
public:
  // On address (network order; 127.0.0.1 by default) and port (0: any).
  explicit SilentServer(uint32_t address = htonl(INADDR_LOOPBACK), uint16_t port = 0) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(port);
    socklen_t size = sizeof a;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        ::listen(listen_fd_, SOMAXCONN) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr *>(&a), &size) != 0)
      throw std::runtime_error("silent server: no loopback socket");
    // With port 0 the system picks the port, and getsockname has put it in a.
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SilentServer() {
    // The flag comes first, so that the thread sees it when shutdown wakes its poll. Descriptors
    // are closed only after the join, since the thread may still be using them.
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    ::close(listen_fd_);
    for (int fd : connections_) ::close(fd);
  }
  SilentServer(const SilentServer &) = delete;
  SilentServer &operator=(const SilentServer &) = delete;

  uint16_t port() const { return port_; }
  int Accepted() const { return accepted_.load(); }

private:
  void Serve() {
    std::vector<pollfd> polled{{listen_fd_, POLLIN, 0}};
    while (!stopping_) {
      // The 100 ms limit makes the loop look at the flag again even if nothing wakes it.
      if (::poll(polled.data(), polled.size(), 100) <= 0) continue;
      if (polled[0].revents) {
        const int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        connections_.push_back(c);
        polled.push_back({c, POLLIN, 0});
        ++accepted_;
      }
      char sink[512];
      // The data read is dropped. At end of stream or on an error the entry stops asking for
      // input, as a closed peer would otherwise keep poll returning at once. Its descriptor stays
      // open until the destructor.
      for (size_t i = 1; i < polled.size(); ++i)
        if (polled[i].revents && ::recv(polled[i].fd, sink, sizeof sink, MSG_DONTWAIT) <= 0) polled[i].events = 0;
      for (pollfd &p : polled) p.revents = 0;
    }
  }

  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::vector<int> connections_; // the server thread's until it ends
  std::thread thread_;
};

} // namespace clienttest
