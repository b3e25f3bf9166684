// The launcher bridge message header (`BRIDGE_MSG_HEADER`) that every
// message between a client and its launcher starts with, on both FIFOs.
//
// Layout (16 bytes, little-endian, no padding); the payload follows:
//   0  4  type       1 run a command line, 2 process state, 10 show a help
//                    topic; a reply carries the request's type back
//   4  4  parameter  request: process id (2) or help topic id (10, 0 = the
//                    contents); reply: process id of the started command (1),
//                    else the request's value
//   8  4  status     request: not used; reply: the launcher's result
//  12  4  length     payload bytes after the header, without a terminating NUL
//
// Replies of the launcher are the request's header with status (and for
// type 1 the parameter) filled in and length 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace proto {

inline constexpr size_t kBridgeOffType = 0;
inline constexpr size_t kBridgeOffParameter = 4;
inline constexpr size_t kBridgeOffStatus = 8;
inline constexpr size_t kBridgeOffLength = 12;
inline constexpr size_t kBridgeHeaderSize = 16;
static_assert(kBridgeOffLength + 4 == kBridgeHeaderSize, "bridge header is four u32 words");

// Request types.
inline constexpr uint32_t kBridgeRunCommand = 1;   // payload: the command line
inline constexpr uint32_t kBridgeProcessState = 2; // parameter: process id
inline constexpr uint32_t kBridgeShowHelp = 10;    // parameter: help topic id

// Reply statuses. -1 travels as 0xFFFFFFFF.
inline constexpr uint32_t kBridgeStatusOk = 0;
inline constexpr uint32_t kBridgeStatusRunning = 1; // type 2: the process runs
inline constexpr uint32_t kBridgeStatusNotRunning = 0;
inline constexpr uint32_t kBridgeStatusFailed = 0xFFFFFFFF;

struct BridgeMsgHeader {
  uint32_t type = 0;
  uint32_t parameter = 0;
  uint32_t status = 0;
  uint32_t length = 0;

  bool operator==(const BridgeMsgHeader &) const = default;
};
using BRIDGE_MSG_HEADER = BridgeMsgHeader;
static_assert(sizeof(BridgeMsgHeader) == kBridgeHeaderSize, "four u32 fields, no padding");

// Decodes the first 16 bytes of bytes. Returns false (and leaves out as it
// was) when fewer than 16 bytes are given.
bool decode_bridge_header(std::span<const uint8_t> bytes, BridgeMsgHeader &out);

// Writes the 16 header bytes into out. Returns false when out is shorter.
bool encode_bridge_header(const BridgeMsgHeader &h, std::span<uint8_t> out);
std::array<uint8_t, kBridgeHeaderSize> encode_bridge_header(const BridgeMsgHeader &h);

// The launcher's reply to request: its type, the given parameter and
// status, length 0.
BridgeMsgHeader make_bridge_reply(const BridgeMsgHeader &request, uint32_t parameter, uint32_t status);

} // namespace proto
