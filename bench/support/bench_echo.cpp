// kiv_bench_echo: the bare peer of the round-trip benchmarks. Listens on
// 127.0.0.1 at a port the kernel chooses and prints it on a line of its
// own; each connection gets a thread that sends every read straight back
// (TCP_NODELAY), as bare as a server of the same shape as kivdrvd gets.
// The benchmark that started it stops it.
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "protocol/framing.h"

namespace {

void serve(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::vector<char> buf(65536);
  for (;;) {
    ssize_t n = recv(fd, buf.data(), buf.size(), 0);
    if (n <= 0 || proto::send_all(fd, buf.data(), size_t(n)) != n) break;
  }
  close(fd);
}

} // namespace

int main() {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(listener, 64) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
    perror("kiv_bench_echo");
    return 1;
  }
  printf("%u\n", unsigned(ntohs(a.sin_port)));
  fflush(stdout);
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::thread(serve, fd).detach();
  }
}
