/*
 * Translates between SMUX PDUs and the agent's own structures, and finds where a PDU ends in a
 * byte stream. The encoders chain cursor calls with &&, so the first one that does not fit ends
 * the work and the size returned is 0. The decoders expect a PDU already cut out by smux_frame and
 * return false at the first element they cannot accept. A decoded SmuxRequest is also where the
 * answer is built: encode_get_response reads the id, status, index and var-binds back from it.
 */
#include "agent/smux_pdu.h"

namespace agent {

namespace {

const Oid kSysUpTime0 = {1, 3, 6, 1, 2, 1, 1, 3, 0};

// Content octets of a received OBJECT IDENTIFIER, read again from a copy of
// the cursor taken before it.
std::vector<uint8_t> oid_content(DecodeCursor cur) {
  uint8_t tag;
  DecodeCursor content(nullptr, 0);
  if (!decode_header(cur, tag, content)) return {};
  return {content.position(), content.position() + content.left()};
}

bool encode_varbind(EncodeCursor &cur, const VarBind &vb, bool null_value) {
  // The length is unknown until the content is written, so len_at carries its place from
  // begin_constructed to end_constructed. Nested elements each need their own.
  uint8_t *len_at;
  if (!begin_constructed(cur, kAsnSequence, len_at)) return false;
  bool name_ok;
  // Here oid holds only the first sub-identifiers, so encoding it would name a different object.
  // The received octets are written back instead.
  if (vb.oid_too_long) {
    name_ok = encode_octets(cur, kAsnObjectId, vb.name_octets.data(), vb.name_octets.size());
  } else {
    name_ok = encode_oid(cur, vb.oid);
  }
  if (!name_ok) return false;
  if (!(null_value ? encode_null(cur) : asn_encode(cur, vb.value))) return false;
  return end_constructed(cur, len_at);
}

bool encode_varbind_list(EncodeCursor &cur, const std::vector<VarBind> &varbinds, bool null_values) {
  uint8_t *len_at;
  if (!begin_constructed(cur, kAsnSequence, len_at)) return false;
  for (const VarBind &vb : varbinds) {
    if (!encode_varbind(cur, vb, null_values)) return false;
  }
  return end_constructed(cur, len_at);
}

} // namespace

// Example: 43 01 00 has header 2 and length 1, so pdu_size is 3. With the long form 82 01 00 after
// the tag, the header is 4, the length 256 and the whole PDU 260 octets. pdu_size is written only
// when the result is complete.
FrameStatus smux_frame(std::span<const uint8_t> received, size_t &pdu_size) {
  if (received.size() < 2) return FrameStatus::need_more;
  size_t header = 2;
  uint32_t length = received[1];
  if (length & 0x80) {
    size_t n = length & 0x7F;
    // Four octets are as many as the 32-bit length can hold without losing high bits.
    if (n > 4) return FrameStatus::bad;
    header += n;
    if (received.size() < header) return FrameStatus::need_more;
    length = 0;
    for (size_t i = 0; i < n; ++i) length = (length << 8) | received[2 + i];
  }
  // Checked before waiting for more: a PDU larger than the receive buffer could never become
  // whole. Comparing with the room left after the header also avoids overflow in header + length.
  if (length > kPduBufferSize - header) return FrameStatus::bad;
  if (received.size() < header + length) return FrameStatus::need_more;
  pdu_size = header + length;
  return FrameStatus::complete;
}

size_t encode_simple_open(std::span<uint8_t> out, const Oid &identity, std::string_view description,
                          std::string_view password) {
  EncodeCursor cur(out.data(), out.size());
  uint8_t *len_at;
  // The INTEGER 0 is the protocol version, the only one RFC 1227 defines.
  bool ok = begin_constructed(cur, kSmuxSimpleOpen, len_at) && encode_integer(cur, kAsnInteger, 0) &&
            encode_oid(cur, identity) &&
            encode_octets(cur, kAsnOctetString, description.data(), description.size()) &&
            encode_octets(cur, kAsnOctetString, password.data(), password.size()) &&
            end_constructed(cur, len_at);
  return ok ? cur.used() : 0;
}

// Close is a primitive element with a single content octet, so three fixed octets do without a
// cursor. Reason 0 gives 41 01 00.
size_t encode_close(std::span<uint8_t> out, uint8_t reason) {
  if (out.size() < 3) return 0;
  out[0] = kSmuxClose;
  out[1] = 1;
  out[2] = reason;
  return 3;
}

size_t encode_rreq(std::span<uint8_t> out, const Oid &subtree, int32_t priority, int32_t operation) {
  EncodeCursor cur(out.data(), out.size());
  uint8_t *len_at;
  bool ok = begin_constructed(cur, kSmuxRReq, len_at) && encode_oid(cur, subtree) &&
            encode_integer(cur, kAsnInteger, uint32_t(priority)) &&
            encode_integer(cur, kAsnInteger, uint32_t(operation)) && end_constructed(cur, len_at);
  return ok ? cur.used() : 0;
}

// The var-binds are written in the order they stand in the request, and error_status alone decides
// between values and NULLs. A handler that sets an error therefore need not clear values it has
// already filled in.
size_t encode_get_response(std::span<uint8_t> out, const SmuxRequest &request) {
  EncodeCursor cur(out.data(), out.size());
  uint8_t *len_at;
  bool ok = begin_constructed(cur, kSnmpGetResponse, len_at) &&
            encode_integer(cur, kAsnInteger, uint32_t(request.request_id)) &&
            encode_integer(cur, kAsnInteger, uint32_t(request.error_status)) &&
            encode_integer(cur, kAsnInteger, uint32_t(request.error_index)) &&
            encode_varbind_list(cur, request.varbinds, request.error_status != kNoError) &&
            end_constructed(cur, len_at);
  return ok ? cur.used() : 0;
}

size_t encode_trap(std::span<uint8_t> out, const Oid &enterprise, const uint8_t agent_addr[4], int32_t generic,
                   int32_t specific, const std::vector<VarBind> &varbinds) {
  std::vector<VarBind> uptime;
  if (varbinds.empty()) uptime.push_back({kSysUpTime0, false, {}, Value::integer(0, kAsnTimeTicks)});
  EncodeCursor cur(out.data(), out.size());
  uint8_t *len_at;
  bool ok = begin_constructed(cur, kSnmpTrap, len_at) && encode_oid(cur, enterprise) &&
            encode_octets(cur, kAsnIpAddress, agent_addr, 4) &&
            encode_integer(cur, kAsnInteger, uint32_t(generic)) &&
            encode_integer(cur, kAsnInteger, uint32_t(specific)) && encode_integer(cur, kAsnTimeTicks, 0) &&
            encode_varbind_list(cur, varbinds.empty() ? uptime : varbinds, false) &&
            end_constructed(cur, len_at);
  return ok ? cur.used() : 0;
}

bool decode_rrsp(std::span<const uint8_t> pdu, int32_t &value) {
  DecodeCursor cur(pdu.data(), pdu.size());
  uint8_t tag;
  DecodeCursor content(nullptr, 0);
  // The order of the tests matters: tag and content are set only once decode_header has succeeded.
  return decode_header(cur, tag, content) && tag == kSmuxRRsp && decode_signed(content, value);
}

bool decode_request(std::span<const uint8_t> pdu, SmuxRequest &request) {
  // Clears var-binds left from an earlier use. After a failure the request may be partly filled,
  // so its contents count only when true is returned.
  request = SmuxRequest{};
  DecodeCursor cur(pdu.data(), pdu.size());
  DecodeCursor body(nullptr, 0);
  if (!decode_header(cur, request.type, body)) return false;
  if (request.type != kSnmpGetRequest && request.type != kSnmpGetNextRequest && request.type != kSnmpSetRequest)
    return false;
  // A request carries error-status and error-index too. They must decode as integers, but their
  // values are not kept.
  int32_t dropped;
  if (!decode_integer(body, request.request_id) || !decode_integer(body, dropped) ||
      !decode_integer(body, dropped))
    return false;

  uint8_t tag;   // the SEQUENCE tags of the list and of each var-bind are not examined
  DecodeCursor list(nullptr, 0);
  if (!decode_header(body, tag, list)) return false;
  while (list.left() > 0) {
    // Tested before the next element is read, so 15 var-binds pass and the start of a sixteenth
    // fails the whole request.
    if (request.varbinds.size() == kMaxVarBinds) return false;
    DecodeCursor vb_cur(nullptr, 0);
    if (!decode_header(list, tag, vb_cur)) return false;
    VarBind vb;
    // Copied because decode_oid moves vb_cur past the name, while oid_content needs to start at
    // its header again.
    DecodeCursor name_start = vb_cur;
    if (!decode_oid(vb_cur, vb.oid, vb.oid_too_long)) return false;
    if (vb.oid_too_long) vb.name_octets = oid_content(name_start);
    // A SetRequest carries typed values; they are never used, since no
    // object can be written, so any well-formed element is skipped.
    bool value_ok = request.type == kSnmpSetRequest ? skip_element(vb_cur) : decode_null(vb_cur);
    if (!value_ok) return false;
    request.varbinds.push_back(std::move(vb));
  }
  request.error_status = kNoError;
  request.error_index = 0;
  return true;
}

} // namespace agent
