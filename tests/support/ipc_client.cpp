/*
 * Frames requests onto a driver IPC socket and reads messages back under a time limit. An exchange
 * sends one frame, then takes two messages in fixed order, the acknowledgement and the reply. The
 * caller owns the descriptor: nothing here closes it, and after a failed or late read the stream
 * may stand in the middle of a message.
 */
#include "tests/support/ipc_client.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/framing.h"

namespace kivtest {

namespace {

// Reads exactly n bytes unless the deadline passes or the connection ends.
bool read_exact(int fd, uint8_t *buf, size_t n, std::chrono::steady_clock::time_point deadline) {
  size_t done = 0;
  while (done < n) {
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                       .count());
    // The time left is cut to whole milliseconds, so less than one counts as passed. A negative
    // value must not reach poll, which would wait without limit.
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, left);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    ssize_t got = recv(fd, buf + done, n - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += size_t(got);
  }
  return true;
}

} // namespace

bool send_frame(int fd, const proto::IoctlHeader &header, std::span<const uint8_t> payload) {
  std::vector<uint8_t> frame(proto::kIoctlHeaderSize + payload.size());
  proto::encode_ioctl_header(header, frame);
  std::copy(payload.begin(), payload.end(), frame.begin() + proto::kIoctlHeaderSize);
  return proto::send_all(fd, frame.data(), frame.size()) == ssize_t(frame.size());
}

std::optional<IpcMessage> read_message(int fd, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  uint8_t hdr[proto::kIoctlHeaderSize];
  if (!read_exact(fd, hdr, sizeof hdr, deadline)) return std::nullopt;
  IpcMessage m;
  proto::decode_ioctl_header(hdr, m.header);
  if (m.header.msgSize > proto::kIoctlMaxPayload) return std::nullopt; // checked before it sizes a buffer
  m.payload.resize(m.header.msgSize);
  // One deadline covers header and payload together. An empty payload succeeds at once, without
  // polling.
  if (!read_exact(fd, m.payload.data(), m.payload.size(), deadline)) return std::nullopt;
  return m;
}

std::optional<IpcExchange> exchange(int fd, uint32_t code, std::span<const uint8_t> payload) {
  if (!send_frame(fd, proto::make_request_header(code, uint32_t(payload.size())), payload)) return std::nullopt;
  auto ack = read_message(fd);
  if (!ack || !ack->header.is_ack()) return std::nullopt;
  auto reply = read_message(fd);
  if (!reply || !reply->header.is_reply()) return std::nullopt;
  return IpcExchange{ack->header, std::move(*reply)};
}

bool peer_closed(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  uint8_t b;
  // poll also reports end of stream as readable, so this read decides: 0 means closed, while 1
  // means the peer sent more and gives false.
  ssize_t r = recv(fd, &b, 1, 0);
  return r == 0 || (r < 0 && errno == ECONNRESET);
}

} // namespace kivtest
