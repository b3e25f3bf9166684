/*
 * Holds one TCP socket to the SNMP master agent, sends the PDUs that the encoders build and cuts
 * the incoming stream into PDUs. The usual order is smux_init, smux_simple_open, smux_register and
 * then set_registered, which lets traps through. Incoming bytes gather in rx_ through receive, and
 * next_pdu takes them out one PDU at a time. The sending methods take mutex_ themselves, whereas
 * the _locked helpers and record_error expect it to be held already. A failure is kept as a number
 * and a text until the next one replaces it.
 */
#include "agent/smux_connection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "agent/trouble.h"
#include "protocol/framing.h"

namespace agent {

namespace {

// A connect interrupted by a signal goes on in the background; wait for it
// to finish and take its outcome.
int connect_retrying(int fd, const sockaddr *addr, socklen_t len) {
  if (::connect(fd, addr, len) == 0) return 0;
  if (errno != EINTR) return -1;
  // A second connect would not restart the attempt, so wait without a time limit until the socket
  // turns writable, which happens on success and on failure alike.
  pollfd p{fd, POLLOUT, 0};
  while (::poll(&p, 1, -1) < 0) {
    if (errno != EINTR) return -1;
  }
  // Being writable does not prove success. SO_ERROR holds the outcome, and it goes into errno so
  // that the caller can read it as after a plain connect.
  int err = 0;
  socklen_t err_len = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &err_len) < 0) return -1;
  if (err != 0) {
    errno = err;
    return -1;
  }
  return 0;
}

} // namespace

SmuxConnection::SmuxConnection(SmuxIdentity identity, std::string master_host, uint16_t master_port)
    : identity_(std::move(identity)), master_host_(std::move(master_host)), master_port_(master_port) {}

SmuxConnection::~SmuxConnection() {
  std::lock_guard<std::mutex> lock(mutex_);
  close_locked();
}

std::string SmuxConnection::master_text() const { return master_host_ + ":" + std::to_string(master_port_); }

// Needs mutex_ held. The number is an errno value, a getaddrinfo code when the look-up failed, or
// 0 when the master closed the stream.
void SmuxConnection::record_error(int number, std::string text) {
  error_number_ = number;
  error_text_ = std::move(text);
}

std::string SmuxConnection::error_number_text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return "Error #" + std::to_string(error_number_);
}

std::string SmuxConnection::error_text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_text_;
}

// Needs mutex_ held; a repeated call does nothing more, since fd_ is already -1. Clearing
// rx_length_ matters for reconnection: half a PDU left from the old stream would be read as the
// start of the new one.
void SmuxConnection::close_locked() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  registered_ = false;
  rx_length_ = 0;
}

SmuxConnection::InitResult SmuxConnection::smux_init() {
  {
    // The lock is released before the look-up and the connect, which can block for long. A trap
    // from the other thread then finds registered_ false and fails at once instead of waiting.
    std::lock_guard<std::mutex> lock(mutex_);
    close_locked();
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    record_error(errno, std::strerror(errno));
    return InitResult::failed;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  int rc = ::getaddrinfo(master_host_.c_str(), nullptr, &hints, &found);
  if (rc != 0 || !found) {
    ::close(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    record_error(rc, ::gai_strerror(rc));
    return InitResult::failed;
  }
  sockaddr_in addr{};
  // The first address found is the one used, and the AF_INET hint makes it a sockaddr_in. The
  // look-up was given no service, so the port is filled in below.
  std::memcpy(&addr, found->ai_addr, sizeof addr);
  ::freeaddrinfo(found);
  addr.sin_port = htons(master_port_);
  if (connect_retrying(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    // Reported before the close, which could overwrite errno.
    report_trouble("kivagent connect failure: SNMP master agent " + master_text() + ": " + std::strerror(errno));
    ::close(fd);
    return InitResult::refused;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  std::lock_guard<std::mutex> lock(mutex_);
  // Published only once connected, so no send can meet a half-made socket. registered_ stays false
  // until set_registered.
  fd_ = fd;
  std::memcpy(agent_addr_, &addr.sin_addr.s_addr, 4);
  return InitResult::ok;
}

bool SmuxConnection::send_locked(const uint8_t *data, size_t n) {
  if (fd_ < 0) {
    record_error(ENOTCONN, std::strerror(ENOTCONN));
    return false;
  }
  // The encoders return 0 when a PDU does not fit, so the senders pass that size on unchecked and
  // it becomes an error here.
  if (n == 0) {
    record_error(EMSGSIZE, "PDU does not fit in its buffer");
    return false;
  }
  if (proto::send_all(fd_, data, n) < 0) {
    record_error(errno, std::strerror(errno));
    return false;
  }
  return true;
}

bool SmuxConnection::smux_simple_open() {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = encode_simple_open(tx_, identity_.oid, identity_.description, identity_.password);
  return send_locked(tx_.data(), n);
}

bool SmuxConnection::smux_register(const Oid &subtree, int32_t priority, int32_t operation) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = encode_rreq(tx_, subtree, priority, operation);
  return send_locked(tx_.data(), n);
}

bool SmuxConnection::smux_response(const SmuxRequest &request, const std::vector<VarBind> &names) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = encode_get_response(tx_, request);
  if (n == 0) {
    // An error status makes the encoder write NULL for each value, so only the names need room.
    // The request id is kept because the master matches answers by it.
    SmuxRequest too_big;
    too_big.request_id = request.request_id;
    too_big.type = request.type;
    too_big.error_status = kTooBig;
    too_big.error_index = 0;
    too_big.varbinds = names;
    n = encode_get_response(tx_, too_big);
    if (n == 0) {
      // Not even the names fit (they are written longer than they came):
      // the status alone still tells the master.
      too_big.varbinds.clear();
      n = encode_get_response(tx_, too_big);
    }
  }
  return send_locked(tx_.data(), n);
}

bool SmuxConnection::smux_close(uint8_t reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = encode_close(tx_, reason);
  bool ok = send_locked(tx_.data(), n);
  // Closes even when the send failed; ok tells only about the send.
  close_locked();
  return ok;
}

void SmuxConnection::drop() {
  std::lock_guard<std::mutex> lock(mutex_);
  close_locked();
}

void SmuxConnection::set_registered(bool registered) {
  std::lock_guard<std::mutex> lock(mutex_);
  registered_ = registered && fd_ >= 0;
}

bool SmuxConnection::smux_trap(int32_t generic, int32_t specific, const std::vector<VarBind> &varbinds) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!registered_) {
    record_error(ENOTCONN, "not registered with the master agent");
    return false;
  }
  size_t n = encode_trap(trap_, identity_.oid, agent_addr_, generic, specific, varbinds);
  return send_locked(trap_.data(), n);
}

SmuxConnection::ReceiveResult SmuxConnection::receive() {
  ssize_t got;
  do {
    // Take PDUs out with next_pdu until it stops returning complete before calling again: on a
    // full buffer recv would be asked for 0 bytes, and its 0 would pass for end of stream. After
    // that there is room, since smux_frame judges a full buffer complete or bad.
    got = ::recv(fd_, rx_.data() + rx_length_, rx_.size() - rx_length_, 0);
  } while (got < 0 && errno == EINTR);
  if (got > 0) {
    rx_length_ += size_t(got);
    return ReceiveResult::data;
  }
  int err = got < 0 ? errno : 0;
  std::lock_guard<std::mutex> lock(mutex_);
  record_error(err, err ? std::strerror(err) : "connection closed by the master agent");
  if (err == EBADF) {
    fd_ = -1;   // not ours any more: forget it without closing
    registered_ = false;
    rx_length_ = 0;
  } else {
    close_locked();
  }
  return ReceiveResult::closed;
}

FrameStatus SmuxConnection::next_pdu(std::vector<uint8_t> &pdu) {
  size_t size = 0;
  FrameStatus status = smux_frame({rx_.data(), rx_length_}, size);
  if (status != FrameStatus::complete) return status;
  // With 10 bytes held and a first PDU of 3, pdu gets those 3, the other 7 move to the front and
  // rx_length_ becomes 7. The two areas may overlap, hence memmove.
  pdu.assign(rx_.begin(), rx_.begin() + long(size));
  std::memmove(rx_.data(), rx_.data() + size, rx_length_ - size);
  rx_length_ -= size;
  return FrameStatus::complete;
}

} // namespace agent
