/*
 * Opens TCP sockets for the connecting and the listening side and moves messages made of a fixed
 * header and a payload. Both openers get a socket with its options already set from tcp_socket,
 * then connect, or bind and listen. sendioctl writes a whole message, while recvioctl reads the
 * header first and takes the payload length from it. Failures come back as negative numbers, and
 * the send and receive paths restore errno after logging.
 */
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/bytes.h"
#include "protocol/framing.h"
#include "protocol/ioctl_header.h"
#include "vxllib/vxl_debug.h"
#include "vxllib/vxl_socket.h"
#include "vxllib/vxl_support.h"

namespace vxl {

namespace {

// The protocol number of "tcp" from the protocol database, or minus errno.
int tcp_protocol() {
  protoent entry, *found = nullptr;
  char buf[1024];
  int rc = getprotobyname_r("tcp", &entry, buf, sizeof buf, &found);
  // A lookup that finds no entry can still return 0 with found null, so ENOENT stands in to keep
  // the result negative.
  if (rc != 0 || !found) return -(rc ? rc : ENOENT);
  return found->p_proto;
}

// Takes address and port in host byte order and converts both, so callers must not swap them
// first.
sockaddr_in ipv4(uint32_t address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(address);
  return a;
}

} // namespace

// hdr must have room for kIoctlHeaderSize bytes.
void initheader(uint8_t *hdr) {
  if (!hdr) return;
  proto::IoctlHeader h; // sync "KIV", every other field 0
  proto::encode_ioctl_header(h, std::span<uint8_t>(hdr, proto::kIoctlHeaderSize));
}

bool checkheader(const uint8_t *hdr) {
  if (!hdr) return false;
  if (memcmp(hdr, proto::kIoctlSync.data(), 3) == 0) return true;
  dbg_pr("checkheader(send) FAILED: hdr->sync: %x%x%x\n", hdr[0], hdr[1], hdr[2]);
  return false;
}

// level is the TCP protocol number, which TCP_NODELAY needs; SO_LINGER always belongs to
// SOL_SOCKET. Returns 0 or minus errno.
int setoptions(int sock, int level) {
  const int one = 1;
  if (setsockopt(sock, level, TCP_NODELAY, &one, sizeof one) != 0) {
    int err = errno;
    dbg_pr("setoptions(TCP_NODELAY) FAILED: err %d\n", err);
    perror("setoptions(TCP_NODELAY):");
    return -err;
  }
  // Lingering switched on with a time of zero makes close drop unsent data and reset the
  // connection at once, rather than finish sending in the background.
  const linger no_linger{1, 0};
  if (setsockopt(sock, SOL_SOCKET, SO_LINGER, &no_linger, sizeof no_linger) != 0) {
    int err = errno;
    dbg_pr("setoptions(SO_LINGER) FAILED: err %d\n", err);
    perror("setoptions(SO_LINGER):");
    return -err;
  }
  return 0;
}

namespace {

// A TCP socket with setoptions' options, for caller's log lines. The socket;
// minus errno when the protocol is unknown, -1 when no socket could be had,
// setoptions' result when an option could not be set.
int tcp_socket(const char *caller) {
  int proto_tcp = tcp_protocol();
  if (proto_tcp < 0) {
    dbg_pr("%s(getprotobyname) FAILED: err %d\n", caller, -proto_tcp);
    return proto_tcp;
  }
  // SOCK_CLOEXEC keeps the descriptor out of programs that this process starts with exec.
  int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, proto_tcp);
  if (sock < 0) {
    dbg_pr("%s(socket) FAILED: err %d\n", caller, errno);
    return -1;
  }
  if (int rc = setoptions(sock, proto_tcp); rc < 0) {
    // The caller gets only the error code, so the socket has to be closed here or it would leak.
    close(sock);
    return rc;
  }
  return sock;
}

// A step of caller that failed on sock: logged, the socket closed, errno
// kept. The status to return (vxl_oserror's).
int failed_step(int sock, const char *caller, const char *step) {
  // Taken before the logging and the close, since either can change errno.
  int rc = vxl_oserror();
  dbg_pr("%s(%s) FAILED: err %d\n", caller, step, -rc);
  close(sock);
  errno = -rc;
  return rc;
}

} // namespace

int initclientsocket(uint32_t address, uint16_t port) {
  if (address == 0 || port == 0 || vxl_netdown()) return -1;
  int sock = tcp_socket("initclientsocket");
  if (sock < 0) return sock;
  sockaddr_in a = ipv4(address, port);
  if (connect(sock, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
    return failed_step(sock, "initclientsocket", "connect");
  return sock;
}

// Address 0 is allowed here, unlike in initclientsocket, because binding to it accepts connections
// on all local interfaces. Port 0 is refused, as the system would then pick a port itself.
int initdriversocket(uint32_t address, uint16_t port, int backlog) {
  dbg_pr("initdriversocket()\n");
  if (port == 0) return -1;
  int sock = tcp_socket("initdriversocket");
  if (sock < 0) return sock;
  sockaddr_in a = ipv4(address, port);
  if (bind(sock, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return failed_step(sock, "initdriversocket", "bind");
  if (listen(sock, backlog) != 0) return failed_step(sock, "initdriversocket", "listen");
  return sock;
}

void destroysckt(int sock) {
  int saved = errno;
  dbg_pr("destroysckt() called\n");
  // shutdown ends the connection even if another descriptor still refers to the socket; close
  // alone would leave it open then.
  shutdown(sock, SHUT_RDWR);
  close(sock);
  errno = saved;
}

ssize_t sendioctl(int sock, const uint8_t *msg, size_t nbytes) {
  if (!msg) {
    dbg_pr("sendioctl(send) FAILED: returning -1\n");
    return -1;
  }
  if (nbytes >= proto::kIoctlHeaderSize) {
    // The little-endian size at byte 12 counts the payload only, so a message of nbytes announces
    // nbytes less kIoctlHeaderSize.
    uint32_t msg_size = proto::get_u32le(msg + 12);
    if (nbytes != size_t(msg_size) + proto::kIoctlHeaderSize)
      dbg_pr("sendioctl(send) FAILED: header->msgSize %d, nbytes %d\n", int(msg_size), int(nbytes));
    checkheader(msg);
  }
  if (nbytes == 0) return 0;
  if (proto::send_all(sock, msg, nbytes) < 0) {
    int err = errno;
    dbg_pr("sendioctl(send) FAILED: err %d, errno %d\n", -1, err);
    errno = err;
    return -err;
  }
  return ssize_t(nbytes);
}

// Can return fewer bytes than a header without an error, so callers compare the result with
// kIoctlHeaderSize, as recvioctl does.
ssize_t recvioctlheader(int sock, uint8_t *msg) {
  if (!msg) {
    dbg_pr("recvioctlheader FAILED: phdr NULL\n");
    return -1;
  }
  ssize_t got = proto::recv_exact(sock, msg, proto::kIoctlHeaderSize);
  if (got < 0) {
    int err = errno;
    dbg_pr("recvioctlheader(recv) FAILED: err %d, errno %d\n", -1, err);
    errno = err;
    return -err;
  }
  return got;
}

// msg needs room for the header plus kIoctlMaxClientPayload bytes. The result counts dropped bytes
// too, so it can be larger than what was stored in msg.
ssize_t recvioctl(int sock, uint8_t *msg) {
  ssize_t got = recvioctlheader(sock, msg);
  if (got < 0) return got;
  if (size_t(got) < proto::kIoctlHeaderSize) {
    dbg_pr("recvioctl FAILED: bytesread wrong\n");
    return got;
  }
  checkheader(msg);
  // The announced size is checked against the buffer before any payload is read.
  const uint32_t msg_size = proto::get_u32le(msg + 12);
  if (msg_size > proto::kIoctlMaxPayload) {
    dbg_pr("recvioctl FAILED: msgSize %u above %zu, connection shut\n", msg_size, proto::kIoctlMaxPayload);
    // The payload stays unread, so the next read would take its bytes for a header; shutting the
    // connection prevents that.
    shutdown(sock, SHUT_RDWR);
    return -EMSGSIZE;
  }
  const size_t keep = msg_size < proto::kIoctlMaxClientPayload ? msg_size : proto::kIoctlMaxClientPayload;
  ssize_t payload = proto::recv_exact(sock, msg + proto::kIoctlHeaderSize, keep);
  // The excess is read and thrown away so that the next message starts at its own header. This
  // happens only once the kept part has arrived in full; with room for 100 bytes and 130
  // announced, 30 are dropped and 130 counted.
  if (payload >= 0 && size_t(payload) == keep && msg_size > keep) {
    dbg_pr("recvioctl: msgSize %u, dropping %zu bytes\n", msg_size, msg_size - keep);
    ssize_t dropped = proto::recv_discard(sock, msg_size - keep);
    payload = dropped < 0 ? dropped : payload + dropped;
  }
  if (payload < 0) {
    int err = errno;
    dbg_pr("recvioctl(recv) FAILED: err %d, errno %d\n", -1, err);
    errno = err;
    return -err;
  }
  return got + payload;
}

ssize_t sendack(int sock) {
  uint8_t hdr[proto::kIoctlHeaderSize];
  initheader(hdr);
  // Byte 3 carries the flag. The payload size stays 0 from initheader, so the header alone is a
  // complete message.
  hdr[3] = proto::kIoctlFlagAck;
  return sendioctl(sock, hdr, sizeof hdr);
}

} // namespace vxl
