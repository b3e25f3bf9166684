// The client side of the driver exchange. Built twice: VXL_THREAD_SAFE=1
// (vxllib_mt) holds the library mutex for each whole exchange.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/bytes.h"
#include "protocol/framing.h"
#include "protocol/ioctl_header.h"
#include "protocol/qrc_codes.h"
#include "vxllib/vxl_debug.h"
#include "vxllib/vxl_exchange.h"
#include "vxllib/vxl_names.h"
#include "vxllib/vxl_socket.h"
#include "vxllib/vxl_support.h"

#ifndef VXL_THREAD_SAFE
#define VXL_THREAD_SAFE 0
#endif

namespace vxl {

uint16_t vxl_ipcport = kDefaultIpcPort;
std::atomic<uint16_t> vxl_errno{0};
std::atomic<uint32_t> vxl_lastcmd{0};

namespace st = proto::status;

namespace {

constexpr const char *kSource = "vxllib";
using Clock = std::chrono::steady_clock;
pid_t g_pid = 0;

void default_sleep(unsigned seconds) { vxl_sleep(seconds); }
std::atomic<SleepFn> g_open_sleep{default_sleep};

#if VXL_THREAD_SAFE
// Lives for the whole run, so an exchange on another thread never meets a
// destroyed lock.
pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
#endif

class ExchangeLock {
public:
  ExchangeLock() { vxl_lock(); }
  ~ExchangeLock() { vxl_unlock(); }
  ExchangeLock(const ExchangeLock &) = delete;
  ExchangeLock &operator=(const ExchangeLock &) = delete;
};

bool connection_broken(int err) { return err == EPIPE || err == ECONNRESET || err == ENOTCONN; }

// A new connection takes over the descriptor number fd, so other users of
// the number go on with the new connection. The old socket stays in place
// until the new one exists: after a failed attempt the next exchange finds
// the same broken socket and tries again.
bool reconnect(int fd) {
  int fresh = initclientsocket(INADDR_LOOPBACK, vxl_ipcport);
  if (fresh < 0) return false;
  bool ok = dup3(fresh, fd, O_CLOEXEC) == fd;
  close(fresh);
  return ok;
}

// The messages of one exchange as they arrive: an acknowledgement sent
// together with its reply comes in one read, and the reply is then taken
// from what came, where it lies. The buffer holds an acknowledgement and a
// whole reply.
struct Inbox {
  uint8_t *buf;
  size_t have = 0; // bytes received
  size_t at = 0;   // where the message read last begins
  size_t size = 0; // and its size
  uint8_t *message() const { return buf + at; }
};

// Waits until fd has something to read, up to the deadline (none: no
// limit). False when the time ran out first.
bool readable_by(int fd, std::optional<Clock::time_point> deadline) {
  if (!deadline) return true;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, int(std::clamp<int64_t>(left, 0, INT_MAX)));
    if (ready > 0) return true;
    if (ready == 0 && left <= INT_MAX) return false;
    if (ready < 0 && errno != EINTR) return true; // the read reports the error
  }
}

// Reads the next message to the front of the inbox's buffer: 0 with its
// header in h, or the status to return. Only the wait for a message's
// first byte has the deadline: nullopt when it passed (nothing taken).
std::optional<uint32_t> receive(int fd, Inbox &in, uint16_t on_error, proto::IoctlHeader &h,
                                std::optional<Clock::time_point> deadline) {
  in.at += in.size;
  in.size = 0;
  if (in.have == in.at && !readable_by(fd, deadline)) return std::nullopt;
  // Each message is read where it begins; there is room for an
  // acknowledgement and the largest reply behind it.
  uint8_t *const begin = in.message();
  const size_t capacity = kReceiveBuffer - in.at;
  size_t held = in.have - in.at;
  ssize_t n = proto::recv_at_least(fd, begin, held, proto::kIoctlHeaderSize, capacity);
  if (n >= ssize_t(proto::kIoctlHeaderSize)) {
    held = size_t(n);
    proto::decode_ioctl_header({begin, proto::kIoctlHeaderSize}, h);
    // The announced size is checked against the buffer before more is read.
    if (h.msgSize > proto::kIoctlMaxPayload || proto::kIoctlHeaderSize + h.msgSize > capacity) {
      dbg_pr("recvioctl FAILED: msgSize %u above %zu, connection shut\n", h.msgSize, proto::kIoctlMaxPayload);
      shutdown(fd, SHUT_RDWR);
      return st::kBadReply; // the next call reconnects
    }
    n = proto::recv_at_least(fd, begin, held, proto::kIoctlHeaderSize + h.msgSize, capacity);
  }
  if (n < 0) {
    dbg_pr("recvioctl(recv) FAILED: err %d, errno %d\n", -1, errno);
    return on_error;
  }
  held = size_t(n);
  in.have = in.at + held;
  const size_t whole = proto::kIoctlHeaderSize + (held < proto::kIoctlHeaderSize ? 0 : size_t(h.msgSize));
  if (held < whole) {
    dbg_pr("recvioctl() timed out; F:%s L%d\n", kSource, __LINE__);
    return st::kConnectionEnded;
  }
  in.size = whole;
  if (!h.sync_ok()) dbg_pr("Header from recvioctl does not checkout!; F:%s L%d\n", kSource, __LINE__);
  return 0u;
}

// What the reply half of an exchange needs of its request.
struct Sent {
  size_t rsize = 0;
  std::optional<proto::QrcDataField> field;
  uint32_t length = 0;  // data bytes sent
  uint32_t pointer = 0; // the caller's pointer field
  size_t buffer = 0;    // the caller's data buffer
};

// The request half: builds the message in msg and sends it (with the one
// reconnection). 0, or the status to return.
uint32_t send_request(int fd, uint32_t code, const uint8_t *record, const uint8_t *data, size_t data_size,
                      uint8_t *msg, Sent &out) {
  initheader(msg);
  proto::put_u32le(msg + 4, code);
  vxl_lastcmd = code;

  out.rsize = proto::qrc_record_size(code);
  out.field = proto::qrc_data_field(code);
  if (out.field) {
    out.length = proto::get_u32le(record + out.field->length_at);
    out.pointer = proto::get_u32le(record + out.field->pointer_at);
    dbg_pr(code == proto::QRCIOC_HBAIOCTL ? "cmd2=%p, *(%p)=%p, len=%X\n" : "cmd1=%p, *(%p)=%p, len=%x\n",
           static_cast<const void *>(record), static_cast<const void *>(record + out.field->pointer_at),
           reinterpret_cast<void *>(uintptr_t(out.pointer)), out.length);
  }
  if (dbg_on()) dbg_pr("cmd=%s\n", vxl_ioctlname(code));

  // Both limits are checked before record and data sizes are added, so a
  // length near 2^32 cannot wrap past them.
  out.buffer = data ? data_size : 0;
  if (out.length > proto::kIoctlMaxClientPayload - out.rsize || out.length > out.buffer) {
    dbg_pr("size=%llu\n too large", static_cast<unsigned long long>(out.rsize) + out.length);
    vxl_errno = st::kRequestTooBig;
    return st::kRequestTooBig;
  }
  const size_t payload = out.rsize + out.length;
  proto::put_u32le(msg + 12, uint32_t(payload));
  uint8_t *body = msg + proto::kIoctlHeaderSize;
  if (out.rsize) std::copy_n(record, out.rsize, body);
  if (out.field) proto::put_u32le(body + out.field->pointer_at, data ? (out.pointer ? out.pointer : 1) : 0);
  if (out.length) std::copy_n(data, out.length, body + out.rsize);

  const size_t total = proto::kIoctlHeaderSize + payload;
  if (ssize_t rc = sendioctl(fd, msg, total); rc < 0) {
    if (!connection_broken(int(-rc))) {
      dbg_pr("sendioctl() err'd out: %x F:%s L%d\n", unsigned(-rc), kSource, __LINE__);
      return st::kSendFailed;
    }
    dbg_pr("Remote socket closed...attempting to re-establish communications.\n");
    if (!reconnect(fd)) {
      dbg_pr("Reconnect failed.\n");
      return st::kReconnectFailed;
    }
    dbg_pr("2nd try to sendioctl()...\n");
    if (sendioctl(fd, msg, total) < 0) {
      dbg_pr("2nd try to sendioctl() failed.\n");
      return st::kResendFailed;
    }
    dbg_pr("Communcations to driver re-established.\n");
  }
  return 0;
}

// The reply half: reads the acknowledgement (when one comes) and the reply
// into msg and copies the record and data back. nullopt when the deadline
// passed before the reply began (a later call reads it).
std::optional<uint32_t> read_reply(int fd, uint32_t code, uint8_t *record, uint8_t *data, const Sent &sent,
                                   uint8_t *msg, std::optional<Clock::time_point> deadline) {
  proto::IoctlHeader h;
  Inbox in{msg};
  std::optional<uint32_t> rc = receive(fd, in, st::kRecvFailed, h, deadline);
  if (!rc || *rc) return rc;
  if (h.is_ack()) {
    rc = receive(fd, in, st::kRecvReplyFailed, h, deadline);
    if (!rc || *rc) return rc;
  }
  if (!h.is_reply()) {
    dbg_pr("Got unexpected state while receiving reply; F:%s L%d\n", kSource, __LINE__);
    return st::kBadReply;
  }
  // What arrived is checked against the record before anything is copied back.
  const size_t rsize = sent.rsize;
  const size_t got = std::min<size_t>(h.msgSize, proto::kIoctlMaxClientPayload);
  if (got < rsize) {
    dbg_pr("reply of %zu bytes is shorter than the record (%zu); F:%s L%d\n", got, rsize, kSource, __LINE__);
    return st::kBadReply;
  }
  const uint8_t *body = in.message() + proto::kIoctlHeaderSize;
  if (rsize) std::copy_n(body, rsize, record);

  size_t back = 0;
  if (code == proto::QRCIOC_HBAIOCTL) back = proto::get_u32le(record + 20);
  else if (proto::qrc_returns_trace_page(code)) back = proto::get_u32le(record + 4);
  else if (sent.field) back = sent.length;
  back = std::min({back, got - rsize, sent.buffer});
  if (dbg_on()) dbg_pr("cmd=%s, copyout len=%zx\n", vxl_ioctlname(code), back);
  if (back > 0) std::copy_n(body + rsize, back, data);
  // The field held only a has-data flag on the wire; the caller gets its own
  // value back whether or not data came.
  if (sent.field) proto::put_u32le(record + sent.field->pointer_at, sent.pointer);

  // A record too short for a status word leaves the daemon's answer in the
  // reply header alone.
  const uint32_t status = rsize >= 4 ? proto::get_u32le(record) : h.status;
  dbg_pr("(%d) msgrcv(%d) returning rval=%d\n", int(g_pid), fd, int(status));
  return status;
}

std::unique_ptr<uint8_t[]> message_buffer() { return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[kReceiveBuffer]); }

} // namespace

int kivdevopen() {
  g_pid = getpid();
  signal(SIGPIPE, SIG_IGN);
  int fd = -1;
  for (int attempt = 1;; ++attempt) {
    fd = initclientsocket(INADDR_LOOPBACK, vxl_ipcport);
    if (fd >= 0) break;
    if (attempt >= kOpenAttempts) {
      vxl_errno = st::kOpenGaveUp;
      dbg_pr("FAIL: devopen=%d, errno=%d\n", fd, errno);
      break;
    }
    g_open_sleep.load()(1);
  }
  vxl_lock_init();
  dbg_pr("devopen=%d, errno=%d\n", fd, errno);
  return fd;
}

void kivdevclose(int fd) {
  destroysckt(fd);
  vxl_lock_destroy();
}

uint32_t vxl_ioctl(int fd, uint32_t code, void *record, void *data, size_t data_size) {
  std::unique_ptr<uint8_t[]> msg = message_buffer();
  if (!msg) return st::kNoBuffer;
  ExchangeLock lock;
  auto *rec = static_cast<uint8_t *>(record);
  auto *buf = static_cast<uint8_t *>(data);
  Sent sent;
  if (uint32_t rc = send_request(fd, code, rec, buf, data_size, msg.get(), sent)) return rc;
  return *read_reply(fd, code, rec, buf, sent, msg.get(), std::nullopt);
}

uint32_t vxl_ioctl_begin(int fd, uint32_t code, const void *record) {
  if (proto::qrc_data_field(code)) return st::kRequestTooBig; // record-only requests
  std::unique_ptr<uint8_t[]> msg = message_buffer();
  if (!msg) return st::kNoBuffer;
  ExchangeLock lock;
  Sent sent;
  return send_request(fd, code, static_cast<const uint8_t *>(record), nullptr, 0, msg.get(), sent);
}

std::optional<uint32_t> vxl_ioctl_finish(int fd, uint32_t code, void *record, std::chrono::milliseconds wait) {
  std::unique_ptr<uint8_t[]> msg = message_buffer();
  if (!msg) return st::kNoBuffer;
  ExchangeLock lock;
  Sent sent;
  sent.rsize = proto::qrc_record_size(code);
  return read_reply(fd, code, static_cast<uint8_t *>(record), nullptr, sent, msg.get(), Clock::now() + wait);
}

#if VXL_THREAD_SAFE
int vxl_lock_init() { return 0; }
int vxl_lock() { return pthread_mutex_lock(&g_mutex); }
int vxl_unlock() { return pthread_mutex_unlock(&g_mutex); }
int vxl_lock_destroy() { return 0; }
bool vxl_thread_safe() { return true; }
#else
int vxl_lock_init() { return 0; }
int vxl_lock() { return 0; }
int vxl_unlock() { return 0; }
int vxl_lock_destroy() { return 0; }
bool vxl_thread_safe() { return false; }
#endif

void vxl_set_open_sleep(SleepFn fn) { g_open_sleep = fn ? fn : default_sleep; }

} // namespace vxl
