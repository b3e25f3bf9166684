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
  protoent entry, *found = nullptr;
  char buf[256];
  if (getprotobyname_r("tcp", &entry, buf, sizeof buf, &found) == 0 && found) return found->p_proto;
  return IPPROTO_TCP;
}

int setoptions(int sock, int level) {
  struct Opt {
    int level, name;
    const void *value;
    socklen_t size;
    const char *text;
  };
  const int one = 1;
  const linger no_linger{1, 0};
  const Opt opts[] = {
      {level, TCP_NODELAY, &one, sizeof one, "TCP_NODELAY"},
      {SOL_SOCKET, SO_LINGER, &no_linger, sizeof no_linger, "SO_LINGER"},
      {SOL_SOCKET, SO_REUSEADDR, &one, sizeof one, "SO_REUSEADDR"},
  };
  for (const auto &o : opts) {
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

ssize_t sendioctl_raw(int sock, const uint8_t *bytes, size_t n) {
  ssize_t r = proto::send_all(sock, bytes, n);
  if (r < 0) {
    int err = errno;
    if (err == EPIPE)
      dbg_pr(DBG_SOCKET, "EPIPE error");
    else
      dbg_pr(DBG_SOCKET, "other error (%s)", strerror(err));
    dbg_pr(DBG_SOCKET, "sendioctl(send) FAILED: err %d", err);
    return -err;
  }
  return r;
}

ssize_t sendioctl(int sock, const uint8_t *msg, size_t n) {
  uint32_t msg_size = proto::get_u32le(msg + 12);
  if (n != size_t(msg_size) + proto::kIoctlHeaderSize)
    dbg_pr(DBG_SOCKET, "sendioctl(send) FAILED: header->msgSize %u, nbytes %zu", msg_size, n);
  checkheader(msg);
  return sendioctl_raw(sock, msg, n);
}

ssize_t recvioctl_raw(int sock, uint8_t *buf, size_t n) {
  ssize_t r = proto::recv_exact(sock, buf, n); // blocks without a time limit; EINTR is repeated
  if (r < 0) {
    int err = errno;
    dbg_pr(DBG_SOCKET, "recvioctl_raw(recv) FAILED: err %d", err);
    return -err;
  }
  if (size_t(r) < n) {
    dbg_pr(DBG_SOCKET, "recvioctl_raw(recv) FAILED: Connection was gracefully closed");
    return 0; // a partial message is never processed
  }
  return r;
}

ssize_t recvioctlheader(int sock, uint8_t *buf) {
  ssize_t r = recvioctl_raw(sock, buf, proto::kIoctlHeaderSize);
  if (r > 0) checkheader(buf);
  return r;
}

ssize_t recvioctl(int sock, uint8_t *buf) {
  ssize_t r = recvioctlheader(sock, buf);
  if (r <= 0) return r;
  if (size_t(r) < proto::kIoctlHeaderSize) {
    dbg_pr(DBG_SOCKET, "recvioctl() FAILED: bytesread wrong");
    return r;
  }
  uint32_t msg_size = proto::get_u32le(buf + 12);
  // The announced size is checked against the buffer before anything is read into it.
  if (msg_size > proto::kIoctlMaxPayload) {
    dbg_pr(DBG_SOCKET, "recvioctl() FAILED: msgSize %u above %zu, closing the connection", msg_size,
           proto::kIoctlMaxPayload);
    return kRecvTooLarge;
  }
  if (msg_size == 0) return r;
  ssize_t p = recvioctl_raw(sock, buf + proto::kIoctlHeaderSize, msg_size);
  if (p <= 0) return p;
  return r + p;
}

ssize_t sendack(int sock) {
  uint8_t hdr[proto::kIoctlHeaderSize];
  initheader(hdr);
  hdr[3] = proto::kIoctlFlagAck;
  return sendioctl(sock, hdr, sizeof hdr);
}

} // namespace kiv
