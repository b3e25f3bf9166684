// Little-endian byte readers and writers for wire records.
//
// Records on every wire of the suite are byte-exact and little-endian unless
// a record says otherwise. They are encoded and decoded field by field with
// these helpers; a packed struct is never cast onto a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace proto {

inline uint16_t get_u16le(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get_u32le(const uint8_t *p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t get_u64le(const uint8_t *p) { return uint64_t(get_u32le(p)) | (uint64_t(get_u32le(p + 4)) << 32); }
inline uint16_t get_u16be(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t get_u32be(const uint8_t *p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void put_u16le(uint8_t *p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void put_u32le(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
inline void put_u64le(uint8_t *p, uint64_t v) { put_u32le(p, uint32_t(v)); put_u32le(p + 4, uint32_t(v >> 32)); }
inline void put_u16be(uint8_t *p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
inline void put_u32be(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}

// Reads fields at fixed offsets of a byte span. Every read is bounds-checked:
// a field that does not lie wholly inside the span reads as zero and marks
// the reader bad, so a short record never reads foreign memory.
class ByteReader {
public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t size() const { return bytes_.size(); }
  bool ok() const { return ok_; }
  bool has(size_t offset, size_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }

  uint8_t u8(size_t offset) { return has(offset, 1) ? bytes_[offset] : fail<uint8_t>(); }
  uint16_t u16(size_t offset) { return has(offset, 2) ? get_u16le(&bytes_[offset]) : fail<uint16_t>(); }
  uint32_t u32(size_t offset) { return has(offset, 4) ? get_u32le(&bytes_[offset]) : fail<uint32_t>(); }
  uint64_t u64(size_t offset) { return has(offset, 8) ? get_u64le(&bytes_[offset]) : fail<uint64_t>(); }
  uint16_t u16be(size_t offset) { return has(offset, 2) ? get_u16be(&bytes_[offset]) : fail<uint16_t>(); }
  uint32_t u32be(size_t offset) { return has(offset, 4) ? get_u32be(&bytes_[offset]) : fail<uint32_t>(); }

  // Copies length bytes to out; out is zero-filled when the field is short.
  void copy(size_t offset, void *out, size_t length) {
    if (has(offset, length)) {
      if (length) std::memcpy(out, &bytes_[offset], length);
    } else {
      std::memset(out, 0, length);
      ok_ = false;
    }
  }
  // A fixed-width text field: stops at the first NUL or at length bytes.
  std::string_view text(size_t offset, size_t length) {
    if (!has(offset, length)) { ok_ = false; return {}; }
    auto *p = reinterpret_cast<const char *>(&bytes_[offset]);
    return std::string_view(p, strnlen(p, length));
  }
  std::span<const uint8_t> bytes(size_t offset, size_t length) {
    if (!has(offset, length)) { ok_ = false; return {}; }
    return bytes_.subspan(offset, length);
  }

private:
  template <typename T> T fail() { ok_ = false; return T{}; }
  std::span<const uint8_t> bytes_;
  bool ok_ = true;
};

// Writes fields at fixed offsets of a byte span. A field that does not fit
// is not written and marks the writer bad.
class ByteWriter {
public:
  explicit ByteWriter(std::span<uint8_t> bytes) : bytes_(bytes) {}

  size_t size() const { return bytes_.size(); }
  bool ok() const { return ok_; }
  bool has(size_t offset, size_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }

  void u8(size_t offset, uint8_t v) { if (check(offset, 1)) bytes_[offset] = v; }
  void u16(size_t offset, uint16_t v) { if (check(offset, 2)) put_u16le(&bytes_[offset], v); }
  void u32(size_t offset, uint32_t v) { if (check(offset, 4)) put_u32le(&bytes_[offset], v); }
  void u64(size_t offset, uint64_t v) { if (check(offset, 8)) put_u64le(&bytes_[offset], v); }
  void u16be(size_t offset, uint16_t v) { if (check(offset, 2)) put_u16be(&bytes_[offset], v); }
  void u32be(size_t offset, uint32_t v) { if (check(offset, 4)) put_u32be(&bytes_[offset], v); }
  void copy(size_t offset, const void *in, size_t length) {
    if (check(offset, length) && length) std::memcpy(&bytes_[offset], in, length);
  }
  void fill(size_t offset, uint8_t value, size_t length) {
    if (check(offset, length) && length) std::memset(&bytes_[offset], value, length);
  }
  // A fixed-width text field: the text, cut to length bytes, padded with NULs.
  void text(size_t offset, std::string_view s, size_t length) {
    if (!check(offset, length)) return;
    size_t n = s.size() < length ? s.size() : length;
    if (n) std::memcpy(&bytes_[offset], s.data(), n);
    if (length > n) std::memset(&bytes_[offset + n], 0, length - n);
  }

private:
  bool check(size_t offset, size_t length) {
    if (has(offset, length)) return true;
    ok_ = false;
    return false;
  }
  std::span<uint8_t> bytes_;
  bool ok_ = true;
};

} // namespace proto
