/*
 * Builds kivserv requests byte by byte and plays the client on a connected descriptor. The free
 * functions return complete messages, which ClientEnd sends and answers to which it reads by the
 * length in their header. Waits for input are limited to 20 s, so a silent server fails a test and
 * does not hang it.
 */
#include "tests/server/client_end.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <span>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#include "protocol/bytes.h"
#include "protocol/framing.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_login.h"
#include "protocol/kivs_passthru.h"
#include "protocol/qrc_codes.h"

namespace kivserv::test {

Bytes make_request(uint8_t cmd, size_t length, uint8_t fill) {
  Bytes b(length, fill);
  // A shorter request has no room for a header and stays plain fill bytes. Otherwise the header is
  // zeroed first, so that fill affects the payload alone.
  if (length >= 16) {
    std::fill(b.begin(), b.begin() + 16, 0);
    proto::put_u32le(b.data(), uint32_t(length));
    b[proto::kKhCmd] = cmd;
  }
  return b;
}

Bytes addressed(uint8_t cmd, uint8_t ctl, uint8_t chn, uint8_t tgt, uint8_t lun, uint8_t flags) {
  Bytes r = make_request(cmd);
  r[proto::kKhFlags] = flags, r[proto::kKhCtl] = ctl, r[proto::kKhChn] = chn, r[proto::kKhTgt] = tgt,
  r[proto::kKhLun] = lun;
  return r;
}

Bytes record_of(uint32_t code) { return Bytes(proto::qrc_record_size(code), 0); }

Bytes make_ncmd_request(uint8_t controller, uint8_t sub, uint8_t direction, uint32_t length, uint8_t flags) {
  using namespace proto;
  // Data follows the frame only when it goes out to the controller; for the other directions the
  // frame is sent alone, while the data length field still carries length.
  Bytes f = make_request(KIVS_QRC_NCMD, kNcmdFrameSize + (direction == kPassDirOut ? length : 0));
  f[kKhFlags] = flags;
  f[kKhCtl] = controller;
  put_u32le(&f[kNcmdDataLength], length);
  f[kNcmdDirection] = direction;
  f[kNcmdOpcode] = kNcmdControllerRequest;
  f[kNcmdSubOpcode] = sub;
  return f;
}

Bytes make_login(const std::string &user, const std::string &password) {
  Bytes b(proto::kKivsLoginSize);
  proto::kivs_login_build(std::span<uint8_t, proto::kKivsLoginSize>(b.data(), b.size()), user, password);
  return b;
}

uint16_t status_of(const Bytes &reply) { return reply.size() >= 16 ? proto::get_u16le(&reply[12]) : 0xFFFF; }

namespace {
bool wait_readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  // A hang-up also counts as ready; the read that follows then reports it.
  return poll(&p, 1, 20000) == 1;
}
bool read_exact(int fd, uint8_t *out, size_t n) {
  size_t done = 0;
  while (done < n) {
    // The 20 s start anew before each read, so a slow but steady sender may take longer in total.
    if (!wait_readable(fd)) return false;
    ssize_t r = ::read(fd, out + done, n - done);
    if (r <= 0) return false;
    done += size_t(r);
  }
  return true;
}
} // namespace

ClientEnd::~ClientEnd() { close_client(); }

void ClientEnd::close_client() {
  if (fd_ >= 0) ::close(fd_);
  // Cleared so that a second call, such as the destructor's after an explicit close, does not
  // close a descriptor number that has been reused.
  fd_ = -1;
}

void ClientEnd::send(const Bytes &bytes) {
  if (proto::send_all(fd_, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
    throw std::runtime_error("send to kivserv failed");
}

void ClientEnd::send_bytewise(const Bytes &bytes) {
  for (uint8_t b : bytes) {
    if (proto::send_all(fd_, &b, 1) != 1) throw std::runtime_error("send to kivserv failed");
    // The pause gives the server a chance to see the request in pieces and not as one block.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

Bytes ClientEnd::reply() {
  Bytes b(16);
  if (!read_exact(fd_, b.data(), 16)) return {};
  uint32_t length = proto::get_u32le(b.data());
  // With an impossible length just the header is returned, and whatever follows it stays unread on
  // the connection.
  if (length < 16 || length > 65536) return b;
  b.resize(length);
  if (!read_exact(fd_, b.data() + 16, length - 16)) return {};
  return b;
}

bool ClientEnd::closed() {
  if (!wait_readable(fd_)) return false;
  uint8_t byte;
  // Unread bytes at the server's close reset the connection.
  ssize_t r = ::read(fd_, &byte, 1);
  // A waiting data byte gives false as well, and it is consumed, so replies should be read before
  // this call.
  return r == 0 || (r < 0 && errno == ECONNRESET);
}

} // namespace kivserv::test
