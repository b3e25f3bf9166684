#include "driver/ipc_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <new>
#include <sys/socket.h>
#include <syslog.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "driver/backend.h"
#include "driver/dbg_log.h"
#include "driver/dispatcher.h"
#include "driver/ipc_ack.h"
#include "driver/ipc_socket.h"
#include "driver/osinit.h"
#include "driver/pools.h"
#include "driver/signals.h"
#include "platform/host_devices.h"
#include "protocol/bytes.h"
#include "protocol/ioctl_header.h"
#include "protocol/qrc_codes.h"
#include "protocol/status.h"

namespace kiv {

namespace {

std::atomic<uint16_t> g_ipc_port{kDefaultIpcPort};
ThdMsg *g_pool_head = nullptr; // walked and extended by the accept loop only
int g_num_thd = 0;             // connection threads started (accept loop only)

// The system's largest accept queue: many programs (server instances,
// agents, event daemons, probes) connect at once, and a connection that does
// not fit is only retried by the kernel a second later. listen(2) caps the
// value at net.core.somaxconn.
constexpr int kBacklog = SOMAXCONN;
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(100);
constexpr auto kAddressInUseDelay = std::chrono::seconds(2);

// Ends the daemon: the pools are emptied and the log flushed. _exit, not
// exit: detached connection and timer threads may still be running.
[[noreturn]] void end_daemon(int status) {
  psReleaseHostBackend(); // a simulated host's control socket goes with it
  kiv_oscleanup();
  dbg_flush();
  _exit(status);
}

void log_stop_signal() {
  const char *what = "sigTerm";
  if (stop_signal() == SIGBUS) what = "sigBus";
  if (stop_signal() == SIGSEGV) what = "sigSegv";
  dbg_pr(DBG_STARTUP, "%s remove socket(%d)", what, stopped_socket());
}

void kiv_Thd(ThdMsg *entry) {
  const int fd = entry->sockfd;
  uint8_t *buf = entry->buffer;
  dbg_pr(DBG_THREAD, "Entered kiv_Thd(): sockfd=%d; L%d", fd, __LINE__);
  entry->peer_owner = loopback_peer_owner(fd);
  entry->rights = rights_of_owner(entry->peer_owner);
  entry->refusal_logged = false;
  Inbound inbound; // on this thread's stack: no allocation per connection
  // Bytes of the buffer past which nothing was written since it was last
  // zeroed: an earlier connection's may lie anywhere.
  size_t written = proto::kIoctlBufferSize;
  for (;;) {
    ssize_t n = recvioctl(fd, buf, inbound);
    if (n <= 0) break;
    // What did not arrive reads as zero, never as an earlier request's bytes.
    if (written > size_t(n)) std::memset(buf + n, 0, written - size_t(n));
    written = size_t(n);
    if (!checkheader(buf)) dbg_pr(DBG_SOCKET, "WARNING: IOCTL header doesn't check out.");
    // The acknowledgement leaves before any wait of the request, else with
    // the reply (ipc_ack.h).
    ack_defer(fd);
    entry->start = time(nullptr);
    uint32_t reply_size = kiv_ThdIoctl(entry);
    buf[3] |= proto::kIoctlFlagReply;
    const size_t reply = proto::kIoctlHeaderSize + reply_size;
    // A handler writes within its record, its data and the trace page it
    // reports; a trace-page read may have written its room whatever it
    // reported.
    written = proto::qrc_returns_trace_page(proto::get_u32le(buf + 4)) ? proto::kIoctlBufferSize
                                                                        : std::max(written, reply);
    AckState ack = ack_take();
    if (ack == AckState::failed) break;
    if ((ack == AckState::deferred ? sendack_and_reply(fd, buf, reply) : sendioctl(fd, buf, reply)) < 0) break;
  }
  destroysckt(fd);
  entry->sockfd = -1; // the entry is free for the accept loop from here on
  dbg_pr(DBG_STARTUP, "notice: thread exiting pThdMsg=%p", static_cast<void *>(entry));
  std::this_thread::sleep_for(std::chrono::seconds(1));
}

int thd_create(ThdMsg *entry) {
  try {
    std::thread t(kiv_Thd, entry);
    entry->th = t.native_handle();
    t.detach(); // nothing joins a connection thread
  } catch (const std::system_error &e) {
    dbg_pr(DBG_THREAD, "pthread_Create failed errno=%d Thd[%d]", e.code().value(), g_num_thd);
    return e.code().value() ? e.code().value() : EAGAIN;
  }
  ++g_num_thd;
  dbg_pr(DBG_THREAD, "thd_create: iNumThd - %d: pThdMsg=%p pThdMsg->th=%lx", g_num_thd, static_cast<void *>(entry),
         static_cast<unsigned long>(entry->th));
  return 0;
}

} // namespace

AcceptFailure accept_failure(int err) {
  switch (err) {
  case EINTR: return AcceptFailure::Again;
  case ECONNABORTED: case EMFILE: case ENFILE: case ENOBUFS: case ENOMEM:
  // Errors of the network that accept(2) passes on for a new connection.
  case ENETDOWN: case EPROTO: case ENOPROTOOPT: case EHOSTDOWN: case ENONET: case EHOSTUNREACH: case EOPNOTSUPP:
  case ENETUNREACH:
    return AcceptFailure::Retry;
  default: return AcceptFailure::Fatal;
  }
}

void set_ipc_port(uint16_t port) { g_ipc_port = port; }
uint16_t ipc_port() { return g_ipc_port; }

int kiv_listen_before_detach() {
  int sock = initdriversocket(INADDR_LOOPBACK, ipc_port(), kBacklog);
  if (sock >= 0) {
    set_listen_socket(sock);
    return 0;
  }
  return sock < -1 ? -sock : EINVAL; // -1: port 0
}

void kiv_initsocket() {
  if (listen_socket() >= 0) return; // set up before the daemon detached
  for (int attempt = 1;; ++attempt) {
    int sock = initdriversocket(INADDR_LOOPBACK, ipc_port(), kBacklog);
    if (sock >= 0) {
      set_listen_socket(sock);
      if (stop_signal()) { // stopped while setting up: nothing closed the socket
        log_stop_signal();
        close(sock);
        end_daemon(0);
      }
      return;
    }
    if (stop_signal()) {
      log_stop_signal();
      end_daemon(0);
    }
    if (sock == -EADDRINUSE) {
      dbg_pr_syslog(LOG_WARNING, DBG_STARTUP | DBG_SOCKET, "Address in use, attempt #%d", attempt + 1);
      std::this_thread::sleep_for(kAddressInUseDelay);
      continue;
    }
    // Any other failure, EADDRNOTAVAIL included: the controllers' port is
    // never opened on other addresses.
    int err = sock < 0 ? -sock : EINVAL;
    dbg_pr_syslog(LOG_ERR, DBG_STARTUP, "panic: initdriversocket() failed with error: %s; F:%s L%d", strerror(err),
                  kUnixModule, __LINE__);
    end_daemon(1);
  }
}

int kiv_accept(int listen_fd) {
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  int fd = accept4(listen_fd, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC);
  if (fd < 0) return -1;
  if (peer.sin_family != AF_INET || (ntohl(peer.sin_addr.s_addr) >> 24) != 127) {
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    dbg_pr(DBG_SOCKET, "accept: peer %s is not a loopback address, closing socket %d", text, fd);
    destroysckt(fd);
    errno = ECONNABORTED;
    return -1;
  }
  setoptions(fd, tcp_level());
  return fd;
}

ThdMsg *thd_assign(int sock) {
  int position = 0;
  for (ThdMsg *e = g_pool_head; e; e = e->next, ++position) {
    if (e->sockfd != -1) continue;
    dbg_pr(DBG_THREAD, "Reusing thread entry #%d", position);
    e->xid = 0;
    e->start = 0;
    e->sockfd = sock;
    if (thd_create(e) == 0) return e;
    e->sockfd = -1;
    return nullptr;
  }
  dbg_pr(DBG_THREAD, "new thread");
  auto *e = new (std::nothrow) ThdMsg;
  auto *buffer = new (std::nothrow) uint8_t[proto::kIoctlBufferSize];
  if (e && buffer) {
    e->buffer = buffer;
    e->sockfd = sock;
    if (thd_create(e) == 0) {
      e->next = g_pool_head;
      g_pool_head = e;
      return e;
    }
  }
  dbg_pr(DBG_THREAD, "cont1");
  delete[] buffer;
  delete e;
  return nullptr;
}

uint32_t kiv_ThdIoctl(ThdMsg *entry) {
  uint8_t *buf = entry->buffer;
  uint8_t *payload = buf + proto::kIoctlHeaderSize;
  const uint32_t code = proto::get_u32le(buf + 4);
  const uint32_t msg_size = proto::get_u32le(buf + 12); // at most 16384: recvioctl checked it
  const size_t rec_size = proto::qrc_record_size(code);  // at most 511

  Request req;
  req.code = code;
  req.record = std::span<uint8_t>(payload, rec_size);
  req.room = std::span<uint8_t>(payload + rec_size, proto::kIoctlMaxClientPayload - rec_size);

  uint32_t status = 0;
  bool run = true;
  if (!peer_may_send(entry->rights, code)) {
    status = proto::status::kNotSuperUser;
    proto::put_u32le(payload, status);
    run = false;
    if (!entry->refusal_logged) {
      entry->refusal_logged = true;
      dbg_pr(DBG_SOCKET, "socket %d: peer uid %ld may only read; %s (%X) refused with %X", entry->sockfd.load(),
             entry->peer_owner ? long(*entry->peer_owner) : -1L, qrc_name(code), code, status);
    }
  } else if (auto field = proto::qrc_data_field(code)) {
    // The pointer field only says whether data follows; it goes back as received.
    if (proto::get_u32le(payload + field->pointer_at) != 0) {
      uint32_t length = proto::get_u32le(payload + field->length_at);
      size_t behind = msg_size > rec_size ? msg_size - rec_size : 0;
      if (length > behind) { // the data must have arrived behind the record
        status = proto::status::kDataBeyondPayload;
        proto::put_u32le(payload, status);
        run = false;
        dbg_pr(DBG_REQUEST, "data length %u passes the %zu bytes behind the record", length, behind);
      } else {
        req.data = std::span<uint8_t>(payload + rec_size, length);
      }
    }
  }
  if (run) {
    dbg_pr(DBG_REQUEST, "calling kivioctl; F:%s L%d", kUnixModule, __LINE__);
    status = kivioctl(0, req);
    dbg_pr(DBG_REQUEST, "kivioctl returned; F:%s L%d", kUnixModule, __LINE__);
  }
  proto::put_u32le(buf + 8, status);
  if (dbg_mask() & DBG_REQUEST) dbg_pr(DBG_REQUEST, "%s", qrc_name(code));
  dbg_pr(DBG_REQUEST, "cmd=(%X) xid=%d rc=%2X time=%2d, icmdLen=%d msgSize=%d", code, entry->xid, status,
         int(time(nullptr) - entry->start), int(rec_size), int(msg_size));

  uint64_t reply_size = msg_size;
  if (proto::qrc_returns_trace_page(code)) {
    reply_size += proto::get_u32le(payload + 4); // the page behind the record
    dbg_pr(DBG_REQUEST, "msgSize=%llu", static_cast<unsigned long long>(reply_size));
  }
  // A reply never passes what the client library reads, so it never leaves
  // bytes behind on the connection (and never passes the buffer).
  if (reply_size > proto::kIoctlMaxClientPayload) reply_size = proto::kIoctlMaxClientPayload;
  proto::put_u32le(buf + 12, uint32_t(reply_size));
  return uint32_t(reply_size);
}

void kiv_ThdMain() {
  dbg_pr(DBG_THREAD, "ThdMain");
  install_stop_handlers();
  host::setWaitNotice(ack_before_wait); // a device's wait sends the acknowledgement first
  // The shared locks are created on first use (locks.h). The internal-
  // controller function initialisation has nothing to do here; it succeeds.
  dbg_pr(DBG_STARTUP, "kiv_qrc_funcinit=%d", 0);
  kiv_osinit();
  for (;;) {
    int lfd = listen_socket();
    int fd = lfd >= 0 ? kiv_accept(lfd) : -1;
    if (fd < 0) {
      int err = lfd >= 0 ? errno : EBADF;
      if (stop_signal()) {
        log_stop_signal();
        dbg_pr(DBG_SOCKET, "panic: accept(%d) failed; F:%s L%d", lfd, kUnixModule, __LINE__);
        end_daemon(0);
      }
      switch (accept_failure(err)) {
      case AcceptFailure::Again: continue;
      case AcceptFailure::Retry:
        dbg_pr(DBG_SOCKET, "accept(%d) failed: %s; retrying", lfd, strerror(err));
        std::this_thread::sleep_for(kAcceptRetryDelay);
        continue;
      case AcceptFailure::Fatal: break;
      }
      dbg_pr(DBG_SOCKET, "panic: accept(%d) failed; F:%s L%d", lfd, kUnixModule, __LINE__);
      dbg_pr_syslog(LOG_ERR, ~0u, "kivdrvd ends: accept(%d) failed: %s (errno %d)", lfd, strerror(err), err);
      end_daemon(1);
    }
    dbg_pr(DBG_SOCKET, "accept: new socket %d", fd);
    if (!thd_assign(fd)) {
      // No thread or memory for this connection: only it is closed.
      dbg_pr(DBG_STARTUP, "no thread for socket %d, closing it; F:%s L%d", fd, kUnixModule, __LINE__);
      destroysckt(fd);
    }
  }
}

} // namespace kiv
