/*
 * Encodes and decodes BER elements over cursors that refuse to pass their end, so a full buffer or
 * an element cut short shows up as false. Apart from null, the encoders write each length in a
 * fixed five-octet form, so a constructed element can be opened before its size is known and
 * patched when it is closed. The decoders give an element's content a cursor of its own and move
 * the outer one past the element. After a false result a cursor may already have moved, so work
 * should not go on from it.
 */
#include "agent/ber.h"

#include <cstdio>
#include <cstring>

namespace agent {

bool EncodeCursor::put(uint8_t octet) { return put(&octet, 1); }

bool EncodeCursor::put(const void *data, size_t n) {
  if (n > free_) return false;
  // memcpy must not be given a null pointer even for zero octets, and empty data may have one.
  if (n) std::memcpy(pos_, data, n);
  pos_ += n;
  free_ -= n;
  return true;
}

bool DecodeCursor::get(uint8_t &octet) {
  if (left_ == 0) return false;
  octet = *pos_++;
  --left_;
  return true;
}

bool DecodeCursor::skip(size_t n) {
  if (n > left_) return false;
  pos_ += n;
  left_ -= n;
  return true;
}

bool DecodeCursor::split(size_t n, DecodeCursor &inner) {
  if (n > left_) return false;
  // inner has to take the position before skip moves it.
  inner = DecodeCursor(pos_, n);
  return skip(n);
}

static void put_be32(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

bool encode_length(EncodeCursor &cur, uint32_t length) {
  // 0x84 announces four length octets, so a length of 300 is 84 00 00 01 2C.
  uint8_t octets[5] = {0x84};
  put_be32(octets + 1, length);
  return cur.put(octets, sizeof octets);
}

bool begin_constructed(EncodeCursor &cur, uint8_t tag, uint8_t *&length_at) {
  if (!cur.put(tag)) return false;
  // Points at the length field just after the tag. The caller keeps it for end_constructed, and
  // the zero length written here only holds the place.
  length_at = cur.position();
  return encode_length(cur, 0);
}

bool end_constructed(EncodeCursor &cur, uint8_t *length_at) {
  // The content starts after the five length octets. Nested elements must be closed before the
  // outer one, so that their octets are counted.
  size_t content = size_t(cur.position() - (length_at + 5));
  put_be32(length_at + 1, uint32_t(content));
  return true;
}

bool encode_integer(EncodeCursor &cur, uint8_t type, uint32_t value) {
  uint8_t content[4];
  put_be32(content, value);
  // Checking all ten octets first means that a full buffer is left unchanged instead of holding
  // half an element.
  if (cur.free() < 1 + 5 + 4) return false;
  return cur.put(type) && encode_length(cur, 4) && cur.put(content, 4);
}

bool encode_octets(EncodeCursor &cur, uint8_t type, const void *data, size_t n) {
  // The test for six free octets comes first, because the subtraction after it would wrap around
  // otherwise.
  if (n > UINT32_MAX || cur.free() < 1 + 5 || cur.free() - 6 < n) return false;
  return cur.put(type) && encode_length(cur, uint32_t(n)) && cur.put(data, n);
}

bool encode_null(EncodeCursor &cur) {
  static const uint8_t null[2] = {kAsnNull, 0};
  return cur.put(null, 2);
}

// Sub-identifiers after the first two take five octets each, high group
// first, so 300 is 80 80 80 82 2C.
static void put_subid5(uint8_t *p, uint32_t v) {
  // Five groups of seven bits give 35, so any 32-bit value fits; the first group carries only bits
  // 28 to 31. The high bit marks that more octets follow.
  p[0] = uint8_t(((v >> 28) & 0x7F) | 0x80);
  p[1] = uint8_t(((v >> 21) & 0x7F) | 0x80);
  p[2] = uint8_t(((v >> 14) & 0x7F) | 0x80);
  p[3] = uint8_t(((v >> 7) & 0x7F) | 0x80);
  p[4] = uint8_t(v & 0x7F);
}

bool encode_oid(EncodeCursor &cur, const Oid &oid) {
  if (oid.size() < 2) return false;
  // The first two arcs share one sub-identifier (X.690 8.19.4); it is one
  // octet for every OID under iso(1) and ccitt(0).
  uint64_t first = uint64_t(oid[0]) * 40 + oid[1];
  uint8_t head[5];
  size_t head_len = 1;
  // 1.3 becomes 1 * 40 + 3 = 43, the single octet 2B.
  if (first < 0x80) {
    head[0] = uint8_t(first);
  } else if (first <= UINT32_MAX) {
    put_subid5(head, uint32_t(first));
    head_len = 5;
  } else {
    return false;
  }
  size_t content = head_len + 5 * (oid.size() - 2);
  if (cur.free() < 6 || cur.free() - 6 < content) return false;
  if (!cur.put(kAsnObjectId) || !encode_length(cur, uint32_t(content)) || !cur.put(head, head_len)) return false;
  for (size_t i = 2; i < oid.size(); ++i) {
    uint8_t octets[5];
    put_subid5(octets, oid[i]);
    cur.put(octets, 5);
  }
  return true;
}

bool asn_encode(EncodeCursor &cur, const Value &value) {
  switch (value.type) {
  case kAsnInteger:
  case kAsnCounter:
  case kAsnGauge:
  case kAsnTimeTicks:
    return encode_integer(cur, value.type, value.number);
  case kAsnOctetString:
  case kAsnIpAddress:
  case kAsnOpaque:
  case kAsnNsapAddress:
    return encode_octets(cur, value.type, value.octets.data(), value.octets.size());
  case kAsnNull:
    return encode_null(cur);
  default:
    std::fprintf(stderr, "asn_encode: Unknown Type: 0x%02x\n", value.type);
    std::fflush(stderr);
    return false;
  }
}

bool decode_length(DecodeCursor &cur, uint32_t &length) {
  uint8_t first;
  if (!cur.get(first)) return false;
  if (first < 0x80) {
    length = first;
    return true;
  }
  // The low seven bits count the length octets that follow: 82 01 2C is 300. More than four would
  // not fit in 32 bits.
  size_t n = first & 0x7F;
  if (n > 4) return false;
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    uint8_t octet;
    if (!cur.get(octet)) return false;
    v = (v << 8) | octet;
  }
  length = v;
  return true;
}

bool decode_header(DecodeCursor &cur, uint8_t &tag, DecodeCursor &inner) {
  uint32_t length;
  return cur.get(tag) && decode_length(cur, length) && cur.split(length, inner);
}

bool decode_signed(const DecodeCursor &content, int32_t &value) {
  size_t n = content.left();
  if (n < 1 || n > 4) return false;
  const uint8_t *p = content.position();
  // Starting with all ones extends the sign of a short negative number: FF gives -1 and 80 gives
  // -128, while 00 80 gives 128.
  uint32_t v = (p[0] & 0x80) ? UINT32_MAX : 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  value = int32_t(v);
  return true;
}

bool decode_integer(DecodeCursor &cur, int32_t &value) {
  uint8_t tag;
  DecodeCursor content(nullptr, 0);
  return decode_header(cur, tag, content) && tag == kAsnInteger && decode_signed(content, value);
}

bool decode_null(DecodeCursor &cur) {
  uint8_t tag;
  DecodeCursor content(nullptr, 0);
  return decode_header(cur, tag, content) && tag == kAsnNull && content.left() == 0;
}

bool decode_oid(DecodeCursor &cur, Oid &oid, bool &too_long) {
  uint8_t tag;
  DecodeCursor content(nullptr, 0);
  if (!decode_header(cur, tag, content) || tag != kAsnObjectId || content.left() == 0) return false;
  oid.clear();
  too_long = false;
  size_t count = 0;
  while (content.left() > 0) {
    uint64_t v = 0;
    uint8_t octet;
    do {
      if (!content.get(octet)) return false;   // cut short inside a sub-identifier
      v = (v << 7) | (octet & 0x7F);
      // Tested after every octet, so the 64-bit value cannot overflow however long the
      // sub-identifier is.
      if (v > UINT32_MAX) return false;
    } while (octet & 0x80);
    if (count == 0) {
      // Undoes the joining of the first two arcs: 43 gives 1.3, and from 80 upwards the first arc
      // is 2, so 120 gives 2.40.
      uint32_t first = v < 80 ? uint32_t(v / 40) : 2;
      oid.push_back(first);
      oid.push_back(uint32_t(v - 40 * first));
      count = 2;
      continue;
    }
    // Arcs past the limit are dropped but still decoded, so a malformed tail is still refused. The
    // call then returns true with too_long set, and the caller must check it.
    if (count < kMaxOidLength) oid.push_back(uint32_t(v));
    else too_long = true;
    ++count;
  }
  return true;
}

bool skip_element(DecodeCursor &cur) {
  uint8_t tag;
  DecodeCursor content(nullptr, 0);
  return decode_header(cur, tag, content);
}

// Compares arc by arc as numbers, the order in which SNMP walks its objects. An OID sorts before
// its own extensions: 1.3.6 comes before 1.3.6.1.
int oid_compare(const Oid &a, const Oid &b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool oid_has_prefix(const Oid &oid, const Oid &prefix) {
  if (prefix.size() > oid.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (oid[i] != prefix[i]) return false;
  }
  return true;
}

std::string oid_text(const Oid &oid) {
  std::string text;
  for (uint32_t v : oid) {
    if (!text.empty()) text += '.';
    text += std::to_string(v);
  }
  return text;
}

} // namespace agent
