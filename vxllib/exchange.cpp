// The client side of the driver exchange. Built twice: VXL_THREAD_SAFE=1
// (vxllib_mt) holds the library mutex for each whole exchange.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <new>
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
// from what came. The buffer holds an acknowledgement and a whole reply.
struct Inbox {
  uint8_t *buf;
  size_t have = 0;  // bytes received
  size_t taken = 0; // size of the message at the front, once read
};

// Reads the next message to the front of the inbox's buffer: 0 with its
// header in h, or the status to return.
uint32_t receive(int fd, Inbox &in, uint16_t on_error, proto::IoctlHeader &h) {
  if (in.taken) {
    std::memmove(in.buf, in.buf + in.taken, in.have - in.taken);
    in.have -= in.taken;
    in.taken = 0;
  }
  ssize_t n = proto::recv_at_least(fd, in.buf, in.have, proto::kIoctlHeaderSize, kReceiveBuffer);
  if (n >= ssize_t(proto::kIoctlHeaderSize)) {
    in.have = size_t(n);
    proto::decode_ioctl_header({in.buf, proto::kIoctlHeaderSize}, h);
    // The announced size is checked against the buffer before more is read.
    if (h.msgSize > proto::kIoctlMaxPayload) {
      dbg_pr("recvioctl FAILED: msgSize %u above %zu, connection shut\n", h.msgSize, proto::kIoctlMaxPayload);
      shutdown(fd, SHUT_RDWR);
      return st::kBadReply; // the next call reconnects
    }
    n = proto::recv_at_least(fd, in.buf, in.have, proto::kIoctlHeaderSize + h.msgSize, kReceiveBuffer);
  }
  if (n < 0) {
    dbg_pr("recvioctl(recv) FAILED: err %d, errno %d\n", -1, errno);
    return on_error;
  }
  in.have = size_t(n);
  const size_t whole = proto::kIoctlHeaderSize + (in.have < proto::kIoctlHeaderSize ? 0 : size_t(h.msgSize));
  if (in.have < whole) {
    dbg_pr("recvioctl() timed out; F:%s L%d\n", kSource, __LINE__);
    return st::kConnectionEnded;
  }
  in.taken = whole;
  if (!h.sync_ok()) dbg_pr("Header from recvioctl does not checkout!; F:%s L%d\n", kSource, __LINE__);
  return 0;
}

uint32_t exchange(int fd, uint32_t code, uint8_t *record, uint8_t *data, size_t data_size, uint8_t *msg) {
  initheader(msg);
  proto::put_u32le(msg + 4, code);
  vxl_lastcmd = code;

  const size_t rsize = proto::qrc_record_size(code);
  const auto field = proto::qrc_data_field(code);
  uint32_t length = 0, pointer = 0;
  if (field) {
    length = proto::get_u32le(record + field->length_at);
    pointer = proto::get_u32le(record + field->pointer_at);
    dbg_pr(code == proto::QRCIOC_HBAIOCTL ? "cmd2=%p, *(%p)=%p, len=%X\n" : "cmd1=%p, *(%p)=%p, len=%x\n",
           static_cast<void *>(record), static_cast<void *>(record + field->pointer_at),
           reinterpret_cast<void *>(uintptr_t(pointer)), length);
  }
  dbg_pr("cmd=%s\n", vxl_ioctlname(code));

  // Both limits are checked before record and data sizes are added, so a
  // length near 2^32 cannot wrap past them.
  const size_t buffer = data ? data_size : 0;
  if (length > proto::kIoctlMaxClientPayload - rsize || length > buffer) {
    dbg_pr("size=%llu\n too large", static_cast<unsigned long long>(rsize) + length);
    vxl_errno = st::kRequestTooBig;
    return st::kRequestTooBig;
  }
  const size_t payload = rsize + length;
  proto::put_u32le(msg + 12, uint32_t(payload));
  uint8_t *body = msg + proto::kIoctlHeaderSize;
  if (rsize) std::copy_n(record, rsize, body);
  if (field) proto::put_u32le(body + field->pointer_at, data ? (pointer ? pointer : 1) : 0);
  if (length) std::copy_n(data, length, body + rsize);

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

  proto::IoctlHeader h;
  Inbox in{msg};
  if (uint32_t rc = receive(fd, in, st::kRecvFailed, h)) return rc;
  if (h.is_ack()) {
    if (uint32_t rc = receive(fd, in, st::kRecvReplyFailed, h)) return rc;
  }
  if (!h.is_reply()) {
    dbg_pr("Got unexpected state while receiving reply; F:%s L%d\n", kSource, __LINE__);
    return st::kBadReply;
  }
  // What arrived is checked against the record before anything is copied back.
  const size_t got = std::min<size_t>(h.msgSize, proto::kIoctlMaxClientPayload);
  if (got < rsize) {
    dbg_pr("reply of %zu bytes is shorter than the record (%zu); F:%s L%d\n", got, rsize, kSource, __LINE__);
    return st::kBadReply;
  }
  if (rsize) std::copy_n(body, rsize, record);

  size_t back = 0;
  if (code == proto::QRCIOC_HBAIOCTL) back = proto::get_u32le(record + 20);
  else if (proto::qrc_returns_trace_page(code)) back = proto::get_u32le(record + 4);
  else if (field) back = length;
  back = std::min({back, got - rsize, buffer});
  dbg_pr("cmd=%s, copyout len=%zx\n", vxl_ioctlname(code), back);
  if (back > 0) std::copy_n(body + rsize, back, data);
  // The field held only a has-data flag on the wire; the caller gets its own
  // value back whether or not data came.
  if (field) proto::put_u32le(record + field->pointer_at, pointer);

  // A record too short for a status word leaves the daemon's answer in the
  // reply header alone.
  const uint32_t status = rsize >= 4 ? proto::get_u32le(record) : h.status;
  dbg_pr("(%d) msgrcv(%d) returning rval=%d\n", int(g_pid), fd, int(status));
  return status;
}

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
  std::unique_ptr<uint8_t[]> msg(new (std::nothrow) uint8_t[kReceiveBuffer]);
  if (!msg) return st::kNoBuffer;
  ExchangeLock lock;
  return exchange(fd, code, static_cast<uint8_t *>(record), static_cast<uint8_t *>(data), data_size, msg.get());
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
