/*
 * Opens the listening TCP socket and moves whole messages, a fixed header plus payload, over
 * connected ones. Receiving takes the header first, then the payload size it announces, and leaves
 * surplus bytes in the caller's Inbound, so each connection must pass its own Inbound to every
 * call. The header checks on both paths only log; an oversized payload is what makes a receive
 * refuse a message.
 */
#include "driver/ipc_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "driver/dbg_log.h"
#include "protocol/bytes.h"
#include "protocol/framing.h"
#include "protocol/ioctl_header.h"

namespace kiv {

int tcp_level() {
  // Asked of the database once: the accept loop sets the options of every
  // connection with it, and a look-up reads the database files anew.
  static const int level = [] {
    // The entry's strings live in buf, so only the number leaves the lambda. A missing entry can
    // give a zero result with found null, which is why both are tested.
    protoent entry, *found = nullptr;
    char buf[256];
    if (getprotobyname_r("tcp", &entry, buf, sizeof buf, &found) == 0 && found) return found->p_proto;
    return int(IPPROTO_TCP);
  }();
  return level;
}

int setoptions(int sock, int level) {
  struct Opt {
    int level, name;
    const void *value;
    socklen_t size;
    const char *text;
  };
  const int one = 1;
  // On with zero seconds: close does not linger, and on a connection still open it drops unsent
  // bytes and resets the peer.
  const linger no_linger{1, 0};
  const Opt opts[] = {
      {level, TCP_NODELAY, &one, sizeof one, "TCP_NODELAY"},
      {SOL_SOCKET, SO_LINGER, &no_linger, sizeof no_linger, "SO_LINGER"},
      {SOL_SOCKET, SO_REUSEADDR, &one, sizeof one, "SO_REUSEADDR"},
  };
  for (const auto &o : opts) {
    // The first failure ends the loop with the earlier options left set; initdriversocket then
    // closes the socket.
    if (setsockopt(sock, o.level, o.name, o.value, o.size) != 0) {
      int err = errno;
      dbg_pr(DBG_SOCKET, "setoptions(%s) FAILED: err %d", o.text, err);
      char what[40];
      snprintf(what, sizeof what, "setoptions(%s):", o.text);
      perror(what);
      return -err;
    }
  }
  return 0;
}

int initdriversocket(uint32_t addr, uint16_t port, int backlog) {
  // netstartup and netcleanup are platform hooks that do nothing on Linux.
  if (port == 0) return -1;
  protoent entry, *found = nullptr;
  char pbuf[256];
  if (getprotobyname_r("tcp", &entry, pbuf, sizeof pbuf, &found) != 0 || !found) {
    int err = errno ? errno : ENOENT;
    dbg_pr(DBG_SOCKET, "initdriversocket(getprotobyname) FAILED: err %d", err);
    return -err;
  }
  int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, found->p_proto);
  if (sock < 0) {
    int err = errno;
    dbg_pr(DBG_SOCKET, "initdriversocket(socket) FAILED: err %d", err);
    return -err;
  }
  // Done before bind, which is where SO_REUSEADDR counts: a restarted daemon can bind while old
  // connections on the port are still in TIME_WAIT.
  int rc = setoptions(sock, found->p_proto);
  if (rc < 0) {
    close(sock);
    return rc;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(addr);
  if (bind(sock, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    int err = errno;
    dbg_pr(DBG_SOCKET, "initdriversocket(bind) FAILED: err %d", err);
    close(sock);
    return -err;
  }
  if (listen(sock, backlog) != 0) {
    int err = errno;
    dbg_pr(DBG_SOCKET, "initdriversocket(listen) FAILED: err %d", err);
    close(sock);
    return -err;
  }
  return sock;
}

// Keeping errno lets a caller clean up and still report the earlier failure. shutdown acts on the
// connection itself, so a thread blocked in recv on it wakes, which close alone does not ensure.
void destroysckt(int sock) {
  int saved = errno;
  shutdown(sock, SHUT_RDWR);
  close(sock);
  errno = saved;
}

void initheader(uint8_t *hdr) {
  std::memset(hdr, 0, proto::kIoctlHeaderSize);
  std::memcpy(hdr, proto::kIoctlSync.data(), 3);
}

bool checkheader(const uint8_t *hdr) {
  if (std::memcmp(hdr, proto::kIoctlSync.data(), 3) == 0) return true;
  dbg_pr(DBG_SOCKET, "checkheader(send) FAILED: hdr->sync: %x%x%x", hdr[0], hdr[1], hdr[2]);
  return false;
}

namespace {

// A failed send logged as the Part's send; minus errno.
ssize_t send_failed() {
  // Read first, because the logging calls below may overwrite errno.
  int err = errno;
  if (err == EPIPE)
    dbg_pr(DBG_SOCKET, "EPIPE error");
  else
    dbg_pr(DBG_SOCKET, "other error (%s)", strerror(err));
  dbg_pr(DBG_SOCKET, "sendioctl(send) FAILED: err %d", err);
  return -err;
}

// Compares length and sync bytes but only logs: with msgSize 100, anything other than 120 bytes is
// reported and the message still goes out.
void check_reply(const uint8_t *msg, size_t n) {
  uint32_t msg_size = proto::get_u32le(msg + 12);
  if (n != size_t(msg_size) + proto::kIoctlHeaderSize)
    dbg_pr(DBG_SOCKET, "sendioctl(send) FAILED: header->msgSize %u, nbytes %zu", msg_size, n);
  checkheader(msg);
}

void ack_header(uint8_t *hdr) {
  initheader(hdr);
  hdr[3] = proto::kIoctlFlagAck;
}

} // namespace

ssize_t sendioctl_raw(int sock, const uint8_t *bytes, size_t n) {
  ssize_t r = proto::send_all(sock, bytes, n);
  return r < 0 ? send_failed() : r;
}

ssize_t sendioctl(int sock, const uint8_t *msg, size_t n) {
  check_reply(msg, n);
  return sendioctl_raw(sock, msg, n);
}

ssize_t sendack_and_reply(int sock, const uint8_t *msg, size_t n) {
  check_reply(msg, n);
  uint8_t ack[proto::kIoctlHeaderSize];
  ack_header(ack);
  // iovec has no const pointer, hence the cast; sending only reads msg.
  const iovec parts[] = {{ack, sizeof ack}, {const_cast<uint8_t *>(msg), n}};
  ssize_t r = proto::send_all(sock, parts);
  return r < 0 ? send_failed() : r;
}

namespace {

// Reads into buf (holding `have` bytes) until it holds `want`, as
// proto::recv_at_least: the bytes held; 0 when the peer closed first;
// minus errno on error. Logged as the Part's receive.
ssize_t receive_to(int sock, uint8_t *buf, size_t have, size_t want) {
  ssize_t r = proto::recv_at_least(sock, buf, have, want, proto::kIoctlBufferSize);
  if (r < 0) {
    int err = errno;
    dbg_pr(DBG_SOCKET, "recvioctl_raw(recv) FAILED: err %d", err);
    return -err;
  }
  // A count below want means the peer closed early. Anything from want upwards passes, surplus
  // included.
  if (size_t(r) < want) {
    dbg_pr(DBG_SOCKET, "recvioctl_raw(recv) FAILED: Connection was gracefully closed");
    return 0; // a partial message is never processed
  }
  return r;
}

} // namespace

ssize_t recvioctl(int sock, uint8_t *buf, Inbound &in) {
  std::memcpy(buf, in.carry.data(), in.carried);
  ssize_t have = receive_to(sock, buf, in.carried, proto::kIoctlHeaderSize);
  // The carried bytes now sit in buf; clearing the count here keeps an early return from leaving
  // them to be replayed.
  in.carried = 0;
  if (have <= 0) return have;
  checkheader(buf);
  const uint32_t msg_size = proto::get_u32le(buf + 12);
  // The announced size is checked against the buffer before more is read.
  if (msg_size > proto::kIoctlMaxPayload) {
    dbg_pr(DBG_SOCKET, "recvioctl() FAILED: msgSize %u above %zu, closing the connection", msg_size,
           proto::kIoctlMaxPayload);
    return kRecvTooLarge;
  }
  const size_t total = proto::kIoctlHeaderSize + msg_size; // at most the buffer's size
  // The header read may already have brought the payload and more. With msgSize 30 the total is
  // 50; if 70 bytes are held, the last 20 are carried over.
  have = receive_to(sock, buf, size_t(have), total);
  if (have <= 0) return have;
  // What came behind this message starts the next one.
  in.carried = size_t(have) - total;
  std::memcpy(in.carry.data(), buf + total, in.carried);
  return ssize_t(total);
}

// msgSize stays zero, so the bare header passes the length check in sendioctl.
ssize_t sendack(int sock) {
  uint8_t hdr[proto::kIoctlHeaderSize];
  ack_header(hdr);
  return sendioctl(sock, hdr, sizeof hdr);
}

} // namespace kiv
