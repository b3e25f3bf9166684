// Event delivery and logging on the simulated host: kivdrvd (monitor tick
// 1 s), kivevent pushing to a bench listener and kivevlog writing a log.
//   delivery per event: a burst of N raised events, first to last packet at
//     the listener, beside N bare loopback connect / 44-byte write / 44-byte
//     echo / close rounds;
//   logging per event: the same burst, first to last entry in the log,
//     beside N bare 52-byte round trips on a kept loopback connection;
//   latency: one event from the control tool to the listener and to the
//     log, beside the bound of one monitor interval plus the forwarder's
//     7-second idle poll.
// Prints "skipped: <why>" while kivdrvd cannot deliver raised events yet.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "protocol/framing.h"
#include "tests/events/daemon_process.h"
#include "tests/events/echo_listener.h"
#include "tests/events/sim_rig.h"
#include "tests/support/process.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A loopback listener that echoes whatever each message brings.
class Echo {
public:
  explicit Echo(size_t size, bool per_connection) : size_(size), per_connection_(per_connection) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
    listen(listener_, 16);
    getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len);
    port_ = ntohs(a.sin_port);
    server_ = std::thread([this] { serve(); });
  }
  ~Echo() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    server_.join();
  }
  uint16_t port() const { return port_; }

private:
  void serve() {
    std::vector<uint8_t> buf(size_);
    while (!stop_) {
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      while (proto::recv_exact(fd, buf.data(), size_) == ssize_t(size_)) {
        proto::send_all(fd, buf.data(), size_);
        if (per_connection_) break;
      }
      close(fd);
    }
  }
  size_t size_;
  bool per_connection_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread server_;
};

int connect_to(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// N connect / 44-byte write / 44-byte echo / close rounds: seconds per round.
double bare_deliveries(int n) {
  Echo echo(44, true);
  uint8_t buf[44] = {44};
  auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) {
    int fd = connect_to(echo.port());
    proto::send_all(fd, buf, sizeof buf);
    proto::recv_exact(fd, buf, sizeof buf);
    close(fd);
  }
  return seconds_since(t0) / n;
}

// N 52-byte round trips on a kept connection: seconds per round trip.
double bare_round_trips(int n) {
  Echo echo(52, false);
  uint8_t buf[52] = {};
  int fd = connect_to(echo.port());
  auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) {
    proto::send_all(fd, buf, sizeof buf);
    proto::recv_exact(fd, buf, sizeof buf);
  }
  double per = seconds_since(t0) / n;
  close(fd);
  return per;
}

size_t entries(const std::string &log) {
  size_t n = 0;
  for (size_t at = 0; (at = log.find("SeqNo=", at)) != std::string::npos; ++at) ++n;
  return n;
}

void print_ratio(const char *what, double per_event, double baseline, const char *baseline_what) {
  printf("%-34s %10.1f us/event   %-44s %8.1f us   ratio %7.1f\n", what, per_event * 1e6, baseline_what,
         baseline * 1e6, baseline > 0 ? per_event / baseline : 0.0);
}

} // namespace

int main(int argc, char *argv[]) {
  const int n = argc > 1 ? atoi(argv[1]) : 100;
  setenv("TZ", "UTC", 1);
  evtest::SimRig rig;
  std::string why = rig.start();
  if (!why.empty()) {
    printf("the simulated host did not start: %s\n", why.c_str());
    return 1;
  }
  kivtest::TempDir dir("kivevent-bench-");
  evtest::EchoListener san, host;
  evtest::ProgramGroup forwarder("kivevent",
                                 {"-g", std::to_string(rig.port()), "-s", "1", "-z", "1", "-e", std::to_string(san.port()),
                                  "-i", std::to_string(host.port()), "-h", "127.0.0.1"},
                                 dir.path());
  const std::string log = dir.file("events.log");
  evtest::ProgramGroup logger("kivevlog", {"-i", std::to_string(rig.port()), "-f", log}, dir.path());
  forwarder.wait_exit(10s);
  kivtest::wait_until([&] { return forwarder.out().find("-- beginning event num") != std::string::npos; }, 20s);
  // Let the logger catch up with what the ring held before.
  kivtest::wait_until([&] { return entries(kivtest::read_file(log)) >= rig.event_count(); }, 30s);

  // One event: latency to the listener and to the log.
  const size_t packets0 = san.packets().size(), entries0 = entries(kivtest::read_file(log));
  auto t0 = Clock::now();
  rig.raise("pci0", 0x19E);
  double to_listener = -1, to_log = -1;
  while (seconds_since(t0) < 30 && (to_listener < 0 || to_log < 0)) {
    if (to_listener < 0 && san.packets().size() > packets0) to_listener = seconds_since(t0);
    if (to_log < 0 && entries(kivtest::read_file(log)) > entries0) to_log = seconds_since(t0);
    std::this_thread::sleep_for(5ms);
  }
  printf("one event: control tool to listener %.2f s, to log %.2f s; bound: monitor interval 1 s + idle poll 7 s = 8 s\n",
         to_listener, to_log);

  // A burst of n events.
  const size_t p1 = san.packets().size(), e1 = entries(kivtest::read_file(log));
  // All n at once in the controller's log (one control request), so the
  // monitor's next tick brings them into the ring together.
  if (!rig.control(R"({"cmd": "events", "controller": "pci0", "code": 414, "count": )" + std::to_string(n) + "}")) {
    printf("the simulated host could not log %d events at once\n", n);
    return 1;
  }
  Clock::time_point first_packet{}, last_packet{}, first_entry{}, last_entry{};
  auto burst = Clock::now();
  while (seconds_since(burst) < 60) {
    const size_t p = san.packets().size() - p1, e = entries(kivtest::read_file(log)) - e1;
    if (p >= 1 && first_packet == Clock::time_point{}) first_packet = Clock::now();
    if (e >= 1 && first_entry == Clock::time_point{}) first_entry = Clock::now();
    if (p >= size_t(n) && last_packet == Clock::time_point{}) last_packet = Clock::now();
    if (e >= size_t(n) && last_entry == Clock::time_point{}) last_entry = Clock::now();
    if (last_packet != Clock::time_point{} && last_entry != Clock::time_point{}) break;
    std::this_thread::sleep_for(1ms);
  }
  forwarder.stop();
  logger.stop();
  if (last_packet == Clock::time_point{} || last_entry == Clock::time_point{}) {
    printf("the burst of %d events did not arrive within 60 s (listener %zu, log %zu)\n", n, san.packets().size() - p1,
           entries(kivtest::read_file(log)) - e1);
    return 1;
  }
  const double delivery = std::chrono::duration<double>(last_packet - first_packet).count() / std::max(1, n - 1);
  const double logging = std::chrono::duration<double>(last_entry - first_entry).count() / std::max(1, n - 1);
  printf("burst of %d events\n", n);
  print_ratio("delivery (first to last packet)", delivery, bare_deliveries(n), "bare connect/write/echo/close");
  print_ratio("logging (first to last entry)", logging, bare_round_trips(n), "bare 52-byte round trip, kept connection");
  return 0;
}
