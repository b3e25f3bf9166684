/*
 * Converts the bridge header between its struct and its 16 wire bytes, field by field at fixed
 * offsets, so host byte order plays no part. Decoding takes type and length as sent; comparing
 * length with the payload bytes really present is left to the caller.
 */
#include "protocol/bridge_msg.h"

#include "protocol/bytes.h"

namespace proto {

bool decode_bridge_header(std::span<const uint8_t> bytes, BridgeMsgHeader &out) {
  // This one check covers all four fields, so r.ok() needs no look afterwards.
  if (bytes.size() < kBridgeHeaderSize) return false; // length checked before any field is read
  ByteReader r(bytes);
  BridgeMsgHeader h;
  h.type = r.u32(kBridgeOffType);
  h.parameter = r.u32(kBridgeOffParameter);
  h.status = r.u32(kBridgeOffStatus);
  h.length = r.u32(kBridgeOffLength);
  out = h;
  return true;
}

bool encode_bridge_header(const BridgeMsgHeader &h, std::span<uint8_t> out) {
  if (out.size() < kBridgeHeaderSize) return false;
  ByteWriter w(out);
  w.u32(kBridgeOffType, h.type);
  w.u32(kBridgeOffParameter, h.parameter);
  w.u32(kBridgeOffStatus, h.status);
  w.u32(kBridgeOffLength, h.length);
  return true;
}

std::array<uint8_t, kBridgeHeaderSize> encode_bridge_header(const BridgeMsgHeader &h) {
  std::array<uint8_t, kBridgeHeaderSize> bytes{};
  // The result can be ignored: the array is exactly kBridgeHeaderSize long.
  encode_bridge_header(h, bytes);
  return bytes;
}

BridgeMsgHeader make_bridge_reply(const BridgeMsgHeader &request, uint32_t parameter, uint32_t status) {
  BridgeMsgHeader reply;
  reply.type = request.type;
  reply.parameter = parameter;
  reply.status = status;
  reply.length = 0;
  return reply;
}

} // namespace proto
