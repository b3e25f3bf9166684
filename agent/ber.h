// The agent's own Basic Encoding Rules codec for the SMUX peer protocol
// (RFC 1227, which carries the SNMPv1 PDUs of RFC 1157 without the message
// wrapper). Lengths the agent writes are all in the four-octet long form so
// every constructed element can be written in one forward pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace agent {

// An object identifier: its sub-identifiers, first to last.
using Oid = std::vector<uint32_t>;

// Size of every transfer buffer of the SMUX connection.
constexpr size_t kPduBufferSize = 1500;

// Tags (RFC 1155 section 3.2.3, RFC 1157 section 4.1).
enum AsnTag : uint8_t {
  kAsnInteger = 0x02,
  kAsnOctetString = 0x04,
  kAsnNull = 0x05,
  kAsnObjectId = 0x06,
  kAsnSequence = 0x30,
  kAsnIpAddress = 0x40,
  kAsnCounter = 0x41,
  kAsnGauge = 0x42,
  kAsnTimeTicks = 0x43,
  kAsnOpaque = 0x44,
  kAsnNsapAddress = 0x45,
};

// One var-bind value: the tag, and either a 32-bit number (INTEGER,
// Counter, Gauge, TimeTicks) or an octet string.
struct Value {
  uint8_t type = kAsnNull;
  uint32_t number = 0;
  std::string octets;

  static Value null() { return {}; }
  static Value integer(int32_t v, uint8_t type = kAsnInteger) { return {type, uint32_t(v), {}}; }
  static Value string(std::string s, uint8_t type = kAsnOctetString) { return {type, 0, std::move(s)}; }
  bool operator==(const Value &) const = default;
};

// Write position in a fixed buffer and the count of octets still free.
// Every write fails, writing nothing, when it does not fit.
class EncodeCursor {
public:
  EncodeCursor(uint8_t *buffer, size_t capacity) : start_(buffer), pos_(buffer), free_(capacity) {}

  bool put(uint8_t octet);
  bool put(const void *data, size_t n);
  size_t used() const { return size_t(pos_ - start_); }
  size_t free() const { return free_; }
  uint8_t *position() { return pos_; }

private:
  uint8_t *start_;
  uint8_t *pos_;
  size_t free_;
};

// Read position in a received block and the count of octets that remain.
// Every read checks the count before it touches an octet.
class DecodeCursor {
public:
  DecodeCursor(const uint8_t *data, size_t n) : pos_(data), left_(n) {}

  bool get(uint8_t &octet);
  bool skip(size_t n);
  size_t left() const { return left_; }
  const uint8_t *position() const { return pos_; }
  // A cursor over the next n octets; this one moves past them. Fails when
  // fewer than n remain.
  bool split(size_t n, DecodeCursor &inner);

private:
  const uint8_t *pos_;
  size_t left_;
};

// Writes a length as 0x84 and four big-endian octets. False when it does
// not fit.
bool encode_length(EncodeCursor &cur, uint32_t length);

// A constructed element: the tag and five reserved length octets are
// written by begin_constructed, the length of what follows is filled in by
// end_constructed. Both fail when the buffer is full.
bool begin_constructed(EncodeCursor &cur, uint8_t tag, uint8_t *&length_at);
bool end_constructed(EncodeCursor &cur, uint8_t *length_at);

// Element writers. INTEGER, Counter, Gauge and TimeTicks take four content
// octets; NULL is 05 00; an OBJECT IDENTIFIER of n sub-identifiers (n >= 2)
// writes the first two as one octet and every further one as five octets.
bool encode_integer(EncodeCursor &cur, uint8_t type, uint32_t value);
bool encode_octets(EncodeCursor &cur, uint8_t type, const void *data, size_t n);
bool encode_null(EncodeCursor &cur);
bool encode_oid(EncodeCursor &cur, const Oid &oid);

// Writes one value by its type. An unknown type prints
// "asn_encode: Unknown Type: 0x%02x\n" on standard output and fails.
bool asn_encode(EncodeCursor &cur, const Value &value);

// Reads a length: short form, or 0x80 | n and n big-endian octets with n at
// most 4. False when the form is longer or the octets are not there.
bool decode_length(DecodeCursor &cur, uint32_t &length);

// Reads a tag octet and a length whose content must lie within what
// remains; inner covers the content. False otherwise.
bool decode_header(DecodeCursor &cur, uint8_t &tag, DecodeCursor &inner);

// 1 to 4 content octets, big-endian two's complement, sign-extended to 32
// bits. False for any other count.
bool decode_signed(const DecodeCursor &content, int32_t &value);

// INTEGER: tag 0x02, 1 to 4 content octets, sign-extended. False on any
// other tag or length.
bool decode_integer(DecodeCursor &cur, int32_t &value);

// NULL: tag 0x05 and a zero length.
bool decode_null(DecodeCursor &cur);

// Longest OID the agent keeps; a longer one is read to its end and
// flagged, so the request can answer noSuchName for it.
constexpr size_t kMaxOidLength = 128;

// OBJECT IDENTIFIER: tag 0x06, base-128 sub-identifiers of at most 32 bits.
// Returns false for a malformed element (wrong tag, empty, a sub-identifier
// cut short or above 32 bits); sets too_long and keeps the first
// kMaxOidLength sub-identifiers when there are more.
bool decode_oid(DecodeCursor &cur, Oid &oid, bool &too_long);

// Skips one element of any type (tag, length, content).
bool skip_element(DecodeCursor &cur);

// OID helpers: comparison in lexicographic order of sub-identifiers, and
// whether prefix is a leading part of (or equal to) oid.
int oid_compare(const Oid &a, const Oid &b);
bool oid_has_prefix(const Oid &oid, const Oid &prefix);
std::string oid_text(const Oid &oid);

} // namespace agent
