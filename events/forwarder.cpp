#include "events/forwarder.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

#include "events/forwarder_options.h"
#include "protocol/framing.h"
#include "protocol/qrc_codes.h"
#include "protocol/status.h"
#include "vxllib/vxl_debug.h"

namespace kivev {

namespace st = proto::status;

namespace {

constexpr uint32_t kRingSize = 256; // entries the driver's event ring holds

// A listener connection, closed on every way out.
class Socket {
public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket &) = delete;
  Socket &operator=(const Socket &) = delete;
  int fd() const { return fd_; }

private:
  int fd_;
};

} // namespace

EventChild::EventChild(ChildSettings settings, ChildEnv env) : settings_(std::move(settings)), env_(std::move(env)) {
  if (settings_.retry_seconds == 0) settings_.retry_seconds = kDefaultRetrySeconds;
  if (settings_.echo_wait.count() <= 0)
    settings_.echo_wait = std::chrono::seconds(uint64_t(kEchoWaitIntervals) * settings_.retry_seconds);
}

void EventChild::verbose(const char *format, ...) {
  if (!settings_.verbose || !env_.out) return;
  va_list ap;
  va_start(ap, format);
  vfprintf(env_.out, format, ap);
  va_end(ap);
  fflush(env_.out);
}

void EventChild::begin() {
  next_keepalive_ = env_.clock.now() + settings_.keepalive_seconds;
  fd_ = env_.driver.open();
  vxl::dbg_pr("(%d) event: devopen=%d, errno=%d\n", int(getpid()), fd_, errno);
  // Without a connection the count cannot be read: start at 0, and the
  // next request opens a connection first.
  proto::EventInfo ev{};
  next_ = fd_ >= 0 && request(proto::QRCIOC_GETEVENTCOUNT, ev) == 0 ? ev.ei_SeqNo : 0;
  verbose("%11s: p=%3d. e=%u. -- beginning event num\n", settings_.host.c_str(), settings_.port, next_);
}

int EventChild::run() {
  begin();
  for (;;)
    if (auto status = turn()) return *status;
}

uint32_t EventChild::request(uint32_t code, proto::EventInfo &ev) {
  if (fd_ < 0) {
    fd_ = env_.driver.open();
    vxl::dbg_pr("(%d) event: devopen=%d, errno=%d\n", int(getpid()), fd_, errno);
  }
  std::array<uint8_t, proto::EventInfo::kSize> bytes{};
  ev.ei_Status = 0;
  proto::encode_fields(ev, std::span<uint8_t>(bytes));
  uint32_t rc = env_.driver.request(fd_, code, bytes.data());
  proto::decode_fields(std::span<const uint8_t>(bytes), ev);
  return rc;
}

std::optional<int> EventChild::turn() {
  const uint32_t now = env_.clock.now();
  if (settings_.keepalive_seconds != 0 && now >= next_keepalive_) {
    // A wait in progress stays in progress: its reply is read on a later turn.
    next_keepalive_ = now + settings_.keepalive_seconds;
    verbose("%11s: p=%3d. -- timeout\n", settings_.host.c_str(), settings_.port);
    return deliver(proto::keepalive_packet(now));
  }

  proto::EventInfo ev{};
  std::optional<uint32_t> rc = wait_for_event(now, ev);
  if (!rc) return std::nullopt; // no event yet: the wait goes on next turn
  if (*rc != 0) {
    after_failed_wait(*rc);
    return std::nullopt;
  }
  ++next_;
  return deliver(proto::event_packet(ev, vxl::vxl_drvtime(ev.ei_Time)));
}

std::optional<uint32_t> EventChild::wait_for_event(uint32_t now, proto::EventInfo &ev) {
  if (!waiting_) {
    if (fd_ < 0) {
      fd_ = env_.driver.open();
      vxl::dbg_pr("(%d) event: devopen=%d, errno=%d\n", int(getpid()), fd_, errno);
    }
    proto::EventInfo asked{};
    asked.ei_SeqNo = next_;
    proto::encode_fields(asked, std::span<uint8_t>(wait_record_));
    if (uint32_t rc = env_.driver.begin(fd_, proto::QRCIOC_GETEVENTWAIT, wait_record_.data())) return rc;
    waiting_ = true;
  }
  // The child waits at most a poll interval at a time, and never past a
  // keep-alive that falls due.
  uint32_t wait_seconds = kPollSeconds;
  if (settings_.keepalive_seconds != 0) wait_seconds = std::min(wait_seconds, next_keepalive_ - now);
  std::optional<uint32_t> rc =
      env_.driver.finish(fd_, proto::QRCIOC_GETEVENTWAIT, wait_record_.data(), std::chrono::seconds(wait_seconds));
  if (!rc) return std::nullopt;
  waiting_ = false;
  proto::decode_fields(std::span<const uint8_t>(wait_record_), ev);
  return rc;
}

void EventChild::after_failed_wait(uint32_t status) {
  // The daemon's wait ended without the event, or the event has left the
  // ring: the count tells which. Any other failure is waited out a poll
  // interval before the same event is asked for again.
  if (status != st::kEntryNotHeld && status != st::kEventWaitFailed) {
    env_.clock.sleep(kPollSeconds);
    return;
  }
  proto::EventInfo ev{};
  if (request(proto::QRCIOC_GETEVENTCOUNT, ev) != 0) {
    verbose("event thread get event count failed\n");
    env_.clock.sleep(kPollSeconds);
    return;
  }
  const uint32_t count = ev.ei_SeqNo;
  if (count < next_) {
    // kivdrvd started again and counts from 0.
    verbose("event thread event # mismatch\n");
    next_ = count;
  } else if (count > kRingSize && next_ < count - kRingSize) {
    // The events from next_ on have left the ring: go on with the oldest
    // one still held rather than creeping one number per poll.
    verbose("event is not in the buffer, skip events %u to %u, event count %u\n", next_, count - kRingSize - 1,
            count);
    next_ = count - kRingSize;
  }
}

std::optional<int> EventChild::deliver(const proto::KivsEventInfo &packet) {
  for (;;) {
    switch (attempt(packet)) {
    case Attempt::kDelivered: return std::nullopt;
    case Attempt::kHostUnknown: return kExitHostUnknown;
    case Attempt::kFailed: break;
    }
    env_.clock.sleep(settings_.retry_seconds); // the listener's connection is closed meanwhile
  }
}

EventChild::Attempt EventChild::attempt(const proto::KivsEventInfo &packet) {
  const char *host = settings_.host.c_str();
  const int port = settings_.port;
  Socket sock(tcpipconnect());
  if (sock.fd() == kNoSuchHost) return Attempt::kHostUnknown;
  if (sock.fd() < 0) {
    verbose("%11s: p=%3d. -- connect failure fd=%d.\n", host, port, sock.fd());
    return Attempt::kFailed;
  }
  verbose("%11s: p=%3d. e=%u. -- c#=%d. chn=%d. tgt=%3d. lun=%2d. typ=%2x seq=%4u. code=%3u.\n", host, port, next_,
          packet.hdr.ctl, packet.hdr.chn, packet.hdr.tgt, packet.hdr.lun, packet.detail[1], packet.seq_no,
          packet.event_code);
  const auto bytes = proto::encode_fields(packet);
  uint8_t echo[proto::kKivsEventInfoSize];
  if (proto::send_all(sock.fd(), bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
    verbose("%11s: p=%3d. -- send failure\n", host, port);
  } else if (!readevent(sock.fd(), echo)) {
    verbose("%11s: p=%3d. -- read failure\n", host, port);
  } else if (proto::echo_matches(packet, echo)) {
    return Attempt::kDelivered;
  } else {
    verbose("%11s: p=%3d. -- compare failure\n", host, port);
  }
  return Attempt::kFailed;
}

int EventChild::tcpipconnect() {
  uint32_t address = dotted_address(settings_.host);
  if (address == 0) {
    LookupResult found = env_.lookup(settings_.host);
    if (found.kind == LookupResult::kNoSuchHost) {
      if (env_.err) {
        fprintf(env_.err, "kivevent: host '%s' not present\n", settings_.host.c_str());
        fflush(env_.err);
      }
      // The child ends: the system log keeps why, whoever reads its output.
      syslog(LOG_ERR, "host '%s' not present: its child for port %u ends", settings_.host.c_str(),
             unsigned(settings_.port));
      return kNoSuchHost;
    }
    if (found.kind != LookupResult::kFound) return -1; // the look-up may work on the next attempt
    address = found.address;
  }
  int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) {
    if (env_.err) fprintf(env_.err, "kivevent: socket fail - errno %d\n", errno), fflush(env_.err);
    return -1;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(settings_.port);
  to.sin_addr.s_addr = htonl(address);
  if (connect(sock, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
    if (env_.err) fprintf(env_.err, "kivevent: connect fail - errno %d\n", errno), fflush(env_.err);
    close(sock);
    return -1;
  }
  return sock;
}

bool EventChild::readevent(int sock, uint8_t (&echo)[proto::kKivsEventInfoSize]) {
  // A listener that accepts and never answers must not hold the child:
  // the echo is waited for settings_.echo_wait at most.
  const auto deadline = std::chrono::steady_clock::now() + settings_.echo_wait;
  size_t got = 0;
  while (got < sizeof echo) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // poll takes an int of milliseconds: a longer wait goes on in further polls.
    pollfd p{sock, POLLIN, 0};
    int ready = poll(&p, 1, int(std::min<int64_t>(left.count(), INT_MAX)));
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    if (ready < 0) break;
    ssize_t n = recv(sock, echo + got, sizeof echo - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  if (got < sizeof echo || proto::get_u32le(echo) != proto::kKivsEventInfoSize) {
    vxl::dbg_pr("readevent - bad read/recv\n");
    return false;
  }
  return true;
}

bool child_settings_usable(const ChildSettings &settings) { return !settings.host.empty() && settings.port != 0; }

int start_event_thread(const ChildSettings &settings, ChildEnv env, uint16_t ipc_port) {
  if (!child_settings_usable(settings)) {
    usage(env.out, "no host or invalid port address", settings.keepalive_seconds, ipc_port);
    return kExitUsage;
  }
  EventChild child(settings, std::move(env));
  return child.run();
}

} // namespace kivev
