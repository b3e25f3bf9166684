// The driver IPC message header (`ioctl_header`) that every message between
// kivdrvd and its local clients starts with, and the size limits of a message.
//
// Layout (20 bytes, little-endian):
//   0  3  sync     "KIV"
//   3  1  flags    bit 0 acknowledgement, bit 1 reply; other bits travel unchanged
//   4  4  cmd      driver request code (0 in an acknowledgement)
//   8  4  status   0 in requests and acknowledgements; the dispatcher's result in a reply
//  12  4  msgSize payload bytes that follow the header
//  16  4  spare    0 from clients; the daemon leaves it as received
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace proto {

inline constexpr size_t kIoctlHeaderSize = 20;
// The daemon's receive buffer holds the header and at most this much payload.
inline constexpr size_t kIoctlMaxPayload = 16384;
// The most payload a client sends or reads back; the daemon caps replies here.
inline constexpr size_t kIoctlMaxClientPayload = 16364;
inline constexpr size_t kIoctlBufferSize = kIoctlHeaderSize + kIoctlMaxPayload; // 16404

inline constexpr uint8_t kIoctlFlagAck = 0x01;
inline constexpr uint8_t kIoctlFlagReply = 0x02;
inline constexpr std::array<uint8_t, 3> kIoctlSync = {'K', 'I', 'V'};

struct IoctlHeader {
  std::array<uint8_t, 3> sync = kIoctlSync;
  uint8_t flags = 0;
  uint32_t cmd = 0;
  uint32_t status = 0;
  uint32_t msgSize = 0;
  uint32_t spare = 0;

  bool sync_ok() const { return sync == kIoctlSync; }
  bool is_ack() const { return flags & kIoctlFlagAck; }
  bool is_reply() const { return flags & kIoctlFlagReply; }

  bool operator==(const IoctlHeader &) const = default;
};

// Decodes the first 20 bytes of bytes. Returns false (and leaves out as it
// was) when fewer than 20 bytes are given. The sync bytes are not judged:
// check sync_ok() where the caller cares.
bool decode_ioctl_header(std::span<const uint8_t> bytes, IoctlHeader &out);

// Writes the 20 header bytes into out. Returns false when out is shorter.
bool encode_ioctl_header(const IoctlHeader &h, std::span<uint8_t> out);
std::array<uint8_t, kIoctlHeaderSize> encode_ioctl_header(const IoctlHeader &h);

// A request header: flags 0, status 0, spare 0.
IoctlHeader make_request_header(uint32_t cmd, uint32_t msgSize);
// The acknowledgement: "KIV", flags 0x01, every other byte 0.
IoctlHeader make_ack_header();

} // namespace proto
