/*
 * Runs one client connection from opening the driver to closing both descriptors. kivserv_main
 * prepares the driver side and hands over to serve, which repeats three steps: readcmd fills the
 * connection's message buffer, check_rights yields a refusal or lets the table's handler run, and
 * send_ack writes the result. Request and reply share that one buffer, so a reply has to be out
 * before the next request is read.
 */
#include "server/session.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "protocol/bytes.h"
#include "protocol/framing.h"
#include "protocol/kivs_hdr.h"
#include "protocol/qrc_codes.h"
#include "protocol/status.h"
#include "vxllib/vxl_debug.h"
#include "vxllib/vxl_events.h"

using vxl::dbg_pr;

namespace kivserv {

namespace {

using namespace proto;

// One read of up to 32768 bytes at offset; EINTR is retried.
ssize_t read_some(Connection &c, size_t offset) {
  // The read limit does not shrink with offset, so the buffer needs room for offset plus
  // kKivsMaxRequest; readcmd keeps offset below kKivsMaxRequest.
  for (;;) {
    ssize_t r = ::read(c.client_fd, c.msg() + offset, kKivsMaxRequest);
    if (r < 0 && errno == EINTR) continue;
    dbg_pr("readcmd > read: rc 0x%x\n", unsigned(r));
    return r;
  }
}

void close_connection(Connection &c) {
  // Resetting each descriptor to -1 makes a second call do nothing.
  if (c.client_fd >= 0) ::close(c.client_fd);
  c.client_fd = -1;
  if (c.ipc_fd >= 0 && c.config.driver.close) c.config.driver.close(c.ipc_fd);
  c.ipc_fd = -1;
}

} // namespace

int readcmd(Connection &c) {
  uint8_t *buf = c.msg();
  for (;;) {
    size_t count = 0;
    while (count < kKivsHdrSize) {
      ssize_t r = read_some(c, count);
      if (r <= 0) return r < 0 ? -1 : 0;
      count += size_t(r);
    }
    // The length is compared as a signed number: a "negative" one is short.
    const int32_t length = int32_t(get_u32le(buf + kKhLength));
    uint16_t refusal = 0;
    size_t remainder = 0;
    // Each round weighs count against the fixed length. With length 100 and 40 bytes in, it reads
    // at offset 40: 60 more bytes complete the request, while 70 more make count 110 and end in a
    // refusal.
    for (;;) {
      if (length < int32_t(kKivsHdrSize)) {
        refusal = status::kRequestLengthWrong;
      } else if (length > int32_t(kKivsMaxRequest)) {
        refusal = status::kRequestTooLong;
        // A length of 40000 with 16 bytes in leaves 39984 to discard.
        if (count < size_t(length)) remainder = size_t(length) - count;
      } else if (count == size_t(length)) {
        c.request_length = uint32_t(length);
        return length;
      } else if (count > size_t(length)) {
        refusal = status::kRequestLengthWrong;
      } else {
        ssize_t r = read_some(c, count);
        if (r <= 0) return r < 0 ? -1 : 0;
        count += size_t(r);
        continue;
      }
      break;
    }
    // Bytes already in beyond the header are dropped with the request.
    put_u16le(buf + kKhStatus, refusal);
    if (!send_ack(c, kKivsHdrSize)) return 0;
    // Draining the announced rest lets the next header read begin at a request's start; otherwise
    // leftover payload would be taken for a header. End of file during the drain returns 0.
    if (remainder) {
      ssize_t r = recv_discard(c.client_fd, remainder);
      if (r < 0) return -1;
      if (size_t(r) < remainder) return 0;
    }
  }
}

bool send_ack(Connection &c, uint32_t length) {
  uint8_t *buf = c.msg();
  if (length < kKivsHdrSize || length > kMessageBufferSize) {
    dbg_pr("send_ack: FAILED: bad length %u\n", length);
    return false;
  }
  buf[kKhCmd] |= kKivsReplyBit;
  put_u32le(buf + kKhLength, length);
  if (send_all(c.client_fd, buf, length) != ssize_t(length)) {
    dbg_pr("send_ack: FAILED: nfd 0x%x, gfd 0x%x\n", unsigned(c.client_fd), unsigned(c.ipc_fd));
    return false;
  }
  return true;
}

int serve(Connection &c, std::span<const CommandEntry> table) {
  for (;;) {
    dbg_pr("kivserv_main: < readcmd\n");
    const int n = readcmd(c);
    // After sign-on a read error takes the branch below and exits with 0, like end of file.
    if (n < 0 && !c.signed_on) {
      dbg_pr("readcmd failed: rc = %x\n", unsigned(n));
      close_connection(c);
      return 2;
    }
    if (n <= 0) {
      if (c.signed_on) dbg_pr("kivserv_main:  exiting: nfd 0x%x, gfd 0x%x\n", unsigned(c.client_fd), unsigned(c.ipc_fd));
      close_connection(c);
      return 0;
    }
    // Handlers see zeros beyond the request, never an earlier request or reply.
    std::memset(c.msg() + n, 0, kMessageBufferSize - size_t(n));

    const uint8_t cmd = c.msg()[kKhCmd];
    dbg_pr("kivserv_main < switch (%d): cmd 0x%x\n", c.signed_on ? 2 : 1, cmd);
    const CommandEntry *entry = find_command(table, cmd);
    const uint16_t refusal = check_rights(entry, c);
    // The handler runs only when check_rights returns 0, so check_rights has to refuse a null
    // entry before it is dereferenced here.
    const uint32_t length = refusal ? status_reply(c, refusal) : entry->handler(c);
    if (!send_ack(c, length) || c.end_after_reply) {
      close_connection(c);
      return 0;
    }
  }
}

int kivserv_main(const ServerConfig &config, int client_fd) {
  Connection c(config, client_fd);
  c.ipc_fd = config.driver.open(config.ipc_port);
  if (c.ipc_fd < 0) {
    // Nobody is told: the client sees the connection close.
    put_u16le(c.msg() + kKhStatus, status::kDriverUnreachable);
    ::close(c.client_fd);
    return 0;
  }
  // The start-up bus scan starts the daemon's monitor; results are not checked.
  uint8_t scan[4] = {};
  config.driver.exchange(c.ipc_fd, QRCIOC_BUSCAN, scan, nullptr, 0);
  // Zeroed first, so bytes the exchange does not fill decode as zero.
  std::array<uint8_t, DriverVersion::kSize> version{};
  config.driver.exchange(c.ipc_fd, QRCIOC_GET_DRIVER_VERSION, version.data(), nullptr, 0);
  decode_fields(std::span<const uint8_t>(version), c.driver_version);
  vxl::setsystartime(c.ipc_fd, [&config](int fd, uint32_t code, void *record) {
    return config.driver.exchange(fd, code, record, nullptr, 0);
  });
  return serve(c);
}

} // namespace kivserv
