// SMUX PDUs (RFC 1227): what the agent sends to the master agent and what
// it accepts from it. The SNMP PDUs travel without the message wrapper (no
// version, no community).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "agent/ber.h"

namespace agent {

// PDU tags (RFC 1227 section 3.1, RFC 1157 section 4.1).
enum SmuxPduType : uint8_t {
  kSmuxClose = 0x41,          // [APPLICATION 1] primitive
  kSmuxRRsp = 0x43,           // [APPLICATION 3] primitive
  kSmuxSOut = 0x44,           // [APPLICATION 4] primitive
  kSmuxSimpleOpen = 0x60,     // [APPLICATION 0] constructed
  kSmuxRReq = 0x62,           // [APPLICATION 2] constructed
  kSnmpGetRequest = 0xA0,
  kSnmpGetNextRequest = 0xA1,
  kSnmpGetResponse = 0xA2,
  kSnmpSetRequest = 0xA3,
  kSnmpTrap = 0xA4,
};

// ClosePDU reasons (RFC 1227).
enum SmuxCloseReason : uint8_t {
  kCloseGoingDown = 0,
  kCloseUnsupportedVersion = 1,
  kClosePacketFormat = 2,
  kCloseProtocolError = 3,
  kCloseInternalError = 4,
  kCloseAuthenticationFailure = 5,
};

// RReq operations (RFC 1227).
enum SmuxRegisterOp : int32_t { kRegisterDelete = 0, kRegisterReadOnly = 1, kRegisterReadWrite = 2 };

// error-status values (RFC 1157 section 4.1.1).
enum SnmpErrorStatus : int32_t {
  kNoError = 0,
  kTooBig = 1,
  kNoSuchName = 2,
  kBadValue = 3,
  kReadOnly = 4,
  kGenErr = 5,
};

// Generic trap codes (RFC 1157 section 4.1.6).
enum SnmpGenericTrap : int32_t { kTrapColdStart = 0, kTrapEnterpriseSpecific = 6 };

// At most this many var-binds in one request.
constexpr size_t kMaxVarBinds = 15;

struct VarBind {
  Oid oid;
  // The name had more than kMaxOidLength sub-identifiers: oid holds the
  // first ones and name_octets the whole received content, echoed as it
  // came in an error response.
  bool oid_too_long = false;
  std::vector<uint8_t> name_octets;
  Value value;
};

// One decoded GetRequest, GetNextRequest or SetRequest, and the answer the
// handlers build in it.
struct SmuxRequest {
  int32_t request_id = 0;
  uint8_t type = 0;
  int32_t error_status = 0;
  int32_t error_index = 0;
  std::vector<VarBind> varbinds;
};

// Framing of the byte stream from the master: every PDU is a tag octet, a
// length and that many content octets.
enum class FrameStatus { complete, need_more, bad };

// Looks at the front of what has been received. complete: the first PDU is
// whole and pdu_size is its size; need_more: more octets must come first;
// bad: a length form above four octets, or a PDU longer than
// kPduBufferSize.
FrameStatus smux_frame(std::span<const uint8_t> received, size_t &pdu_size);

// Encoders. Each writes one whole PDU into out and returns its size, or 0
// when it does not fit (nothing is to be sent then).
size_t encode_simple_open(std::span<uint8_t> out, const Oid &identity, std::string_view description,
                          std::string_view password);
size_t encode_close(std::span<uint8_t> out, uint8_t reason);
size_t encode_rreq(std::span<uint8_t> out, const Oid &subtree, int32_t priority, int32_t operation);
// GetResponse for the request. When error_status is not 0 every var-bind
// carries its name and NULL.
size_t encode_get_response(std::span<uint8_t> out, const SmuxRequest &request);
// Trap with the given enterprise and agent address (network byte order).
// Without var-binds it carries sysUpTime.0 = TimeTicks 0.
size_t encode_trap(std::span<uint8_t> out, const Oid &enterprise, const uint8_t agent_addr[4], int32_t generic,
                   int32_t specific, const std::vector<VarBind> &varbinds);

// Decoders over one framed PDU (tag octet first).
// RRsp: 1 to 4 content octets, big-endian two's complement.
bool decode_rrsp(std::span<const uint8_t> pdu, int32_t &value);
// GetRequest, GetNextRequest, SetRequest. Fails on any malformed element,
// a sixteenth var-bind, or a Get/GetNext value other than NULL; a
// SetRequest value of any type is skipped.
bool decode_request(std::span<const uint8_t> pdu, SmuxRequest &request);

} // namespace agent
