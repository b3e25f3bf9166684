/*
 * Converts the driver message header between its struct and its 20 wire bytes, and builds the two
 * headers that start an exchange. Decoder and encoder name the same offsets, so a layout change
 * must be made in both.
 */
#include "protocol/ioctl_header.h"

#include "protocol/bytes.h"

namespace proto {

bool decode_ioctl_header(std::span<const uint8_t> bytes, IoctlHeader &out) {
  if (bytes.size() < kIoctlHeaderSize) return false; // length checked before any field is read
  ByteReader r(bytes);
  IoctlHeader h;
  h.sync = {r.u8(0), r.u8(1), r.u8(2)};
  h.flags = r.u8(3);
  h.cmd = r.u32(4);
  h.status = r.u32(8);
  h.msgSize = r.u32(12);
  h.spare = r.u32(16);
  out = h;
  return true;
}

bool encode_ioctl_header(const IoctlHeader &h, std::span<uint8_t> out) {
  if (out.size() < kIoctlHeaderSize) return false;
  ByteWriter w(out);
  w.copy(0, h.sync.data(), 3);
  w.u8(3, h.flags);
  w.u32(4, h.cmd);
  w.u32(8, h.status);
  w.u32(12, h.msgSize);
  w.u32(16, h.spare);
  return true;
}

std::array<uint8_t, kIoctlHeaderSize> encode_ioctl_header(const IoctlHeader &h) {
  std::array<uint8_t, kIoctlHeaderSize> bytes{};
  // The array is exactly header-sized, so the length check cannot fail and the result is ignored.
  encode_ioctl_header(h, bytes);
  return bytes;
}

IoctlHeader make_request_header(uint32_t cmd, uint32_t msgSize) {
  IoctlHeader h;
  h.cmd = cmd;
  h.msgSize = msgSize;
  return h;
}

IoctlHeader make_ack_header() {
  // msgSize stays 0, so no payload follows an acknowledgement.
  IoctlHeader h;
  h.flags = kIoctlFlagAck;
  return h;
}

} // namespace proto
