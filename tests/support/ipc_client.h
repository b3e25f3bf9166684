// A raw driver IPC client for tests: sends a request frame exactly as given
// (header and payload bytes) and reads the daemon's messages with a time
// limit, so a test sees the acknowledgement and the reply as they travel.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "protocol/ioctl_header.h"

namespace kivtest {

struct IpcMessage {
  proto::IoctlHeader header;
  std::vector<uint8_t> payload; // header.msgSize bytes
};

// Sends header and payload as they are (msgSize is not adjusted). False
// when the send failed.
bool send_frame(int fd, const proto::IoctlHeader &header, std::span<const uint8_t> payload);

// Reads one message (header, then msgSize payload bytes) within timeout_ms.
// nullopt when the connection ended, failed or stayed silent.
std::optional<IpcMessage> read_message(int fd, int timeout_ms = 5000);

// One request/acknowledgement/reply exchange of `code` with `payload`
// (msgSize = payload size). nullopt unless an acknowledgement and then a
// message with the reply flag arrived.
struct IpcExchange {
  proto::IoctlHeader ack;
  IpcMessage reply;
};
std::optional<IpcExchange> exchange(int fd, uint32_t code, std::span<const uint8_t> payload);

// Whether the peer has closed the connection (EOF or reset) within timeout_ms
// without sending anything more.
bool peer_closed(int fd, int timeout_ms = 5000);

} // namespace kivtest
