// Many programs connecting to the daemon at the same moment: every one of
// them is taken into the accept queue at once and answered.
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "daemon_test_util.h"

using namespace drvtest;
using namespace kivtest;

namespace {

constexpr int kConnections = 64;

// Starts a non-blocking connect to 127.0.0.1:port; -1 when it failed at once.
int start_connect(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  return fd;
}

// Waits until every socket has finished its connect, or the deadline; how
// many did so without an error.
int wait_connected(const std::vector<int> &fds, std::chrono::seconds limit) {
  std::vector<bool> done(fds.size(), false);
  int connected = 0, pending = int(fds.size());
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (pending > 0 && std::chrono::steady_clock::now() < deadline) {
    std::vector<pollfd> p;
    std::vector<size_t> which;
    for (size_t i = 0; i < fds.size(); ++i)
      if (!done[i]) p.push_back({fds[i], POLLOUT, 0}), which.push_back(i);
    if (poll(p.data(), p.size(), 200) <= 0) continue;
    for (size_t k = 0; k < p.size(); ++k) {
      if (p[k].revents == 0) continue;
      int error = 0;
      socklen_t size = sizeof error;
      getsockopt(p[k].fd, SOL_SOCKET, SO_ERROR, &error, &size);
      done[which[k]] = true;
      --pending;
      if (error == 0) ++connected;
    }
  }
  return connected;
}

} // namespace

TEST(DaemonBurst, SixtyFourSimultaneousConnectionsAreAllAnswered) {
  DriverDaemon daemon;
  ASSERT_TRUE(daemon.start()) << daemon.describe();
  // While the daemon is stopped only the kernel takes connections, so each
  // one that completes has found room in the accept queue; one that did not
  // would wait for the kernel's retry of its connection a second later.
  ASSERT_EQ(kill(daemon.pid(), SIGSTOP), 0);
  struct Resume {
    pid_t pid;
    ~Resume() { kill(pid, SIGCONT); }
  } resume{daemon.pid()};

  std::vector<int> fds;
  for (int i = 0; i < kConnections; ++i) {
    int fd = start_connect(daemon.port());
    ASSERT_GE(fd, 0) << "connection " << i;
    fds.push_back(fd);
  }
  struct CloseAll {
    std::vector<int> &fds;
    ~CloseAll() {
      for (int fd : fds) close(fd);
    }
  } close_all{fds};
  ASSERT_EQ(wait_connected(fds, std::chrono::seconds(20)), kConnections);

  // Every connection sends its request before the daemon runs again, then
  // each gets its acknowledgement and reply.
  for (int fd : fds) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ASSERT_TRUE(send_frame(fd, proto::make_request_header(proto::QRCIOC_GET_DRIVER_VERSION, 0), {}));
  }
  ASSERT_EQ(kill(daemon.pid(), SIGCONT), 0);
  int answered = 0;
  for (int fd : fds) {
    auto ack = read_message(fd, 30000);
    auto reply = read_message(fd, 30000);
    if (ack && ack->header.is_ack() && reply && reply->header.cmd == proto::QRCIOC_GET_DRIVER_VERSION &&
        (reply->header.flags & 0x02))
      ++answered;
  }
  EXPECT_EQ(answered, kConnections);
  EXPECT_EQ(daemon.stop(), 0);
}
