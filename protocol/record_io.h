// Field visitors that let one description of a record's layout serve as
// both its decoder and its encoder:
//
//   template <class IO, class R> void visit_fields(IO &io, R &rec) {
//     io.u32(0, rec.status);
//     io.u8(4, rec.number);
//     io.bytes(8, rec.name);     // std::array<uint8_t, N> or <char, N>
//   }
//
// decode_fields() runs it with a FieldReader over the received bytes,
// encode_fields() with a FieldWriter over a zeroed output, so bytes that
// the layout does not name are written as zero.
#pragma once

#include <array>
#include <cstring>
#include <span>

#include "protocol/bytes.h"

namespace proto {

class FieldReader {
public:
  explicit FieldReader(std::span<const uint8_t> bytes) : r_(bytes) {}
  void u8(size_t at, uint8_t &v) { v = r_.u8(at); }
  void u16(size_t at, uint16_t &v) { v = r_.u16(at); }
  void u32(size_t at, uint32_t &v) { v = r_.u32(at); }
  template <typename T, size_t N> void bytes(size_t at, std::array<T, N> &a) {
    static_assert(sizeof(T) == 1);
    r_.copy(at, a.data(), N);
  }
  bool ok() const { return r_.ok(); }

private:
  ByteReader r_;
};

class FieldWriter {
public:
  explicit FieldWriter(std::span<uint8_t> bytes) : w_(bytes) {}
  void u8(size_t at, const uint8_t &v) { w_.u8(at, v); }
  void u16(size_t at, const uint16_t &v) { w_.u16(at, v); }
  void u32(size_t at, const uint32_t &v) { w_.u32(at, v); }
  template <typename T, size_t N> void bytes(size_t at, const std::array<T, N> &a) {
    static_assert(sizeof(T) == 1);
    w_.copy(at, a.data(), N);
  }
  bool ok() const { return w_.ok(); }

private:
  ByteWriter w_;
};

// Decodes rec from bytes. False (rec left as it was) when bytes is shorter
// than the record: the length is checked before any field is trusted.
template <typename R> bool decode_fields(std::span<const uint8_t> bytes, R &rec) {
  if (bytes.size() < R::kSize) return false;
  R out{};
  FieldReader io(bytes.first(R::kSize));
  visit_fields(io, out);
  if (!io.ok()) return false;
  rec = out;
  return true;
}

// Encodes rec into the first R::kSize bytes of out (unnamed bytes zero).
// False when out is shorter than the record; nothing is written then.
template <typename R> bool encode_fields(const R &rec, std::span<uint8_t> out) {
  if (out.size() < R::kSize) return false;
  std::memset(out.data(), 0, R::kSize);
  FieldWriter io(out.first(R::kSize));
  visit_fields(io, rec);
  return io.ok();
}

template <typename R> std::array<uint8_t, R::kSize> encode_fields(const R &rec) {
  std::array<uint8_t, R::kSize> bytes{};
  encode_fields(rec, std::span<uint8_t>(bytes));
  return bytes;
}

} // namespace proto
