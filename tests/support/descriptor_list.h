// Configuration descriptor lists, built byte by byte the way a controller
// takes and answers them: 16-byte heads (type, state, u16 number, u32 size,
// bytes 8-11, u32 at 12) and the 8-byte member entries that follow a
// drive's head (u16 device number at 2, u32 start block at 4). Each test
// folder derives its own List with the records it writes most.
#pragma once

#include "protocol/bytes.h"

#include <cstdint>
#include <vector>

namespace kivtest {

template <typename Self> struct DescriptorListBuilder {
  std::vector<uint8_t> bytes;

  Self &head(uint8_t type, uint8_t state, uint16_t number, uint32_t size, uint8_t b8, uint8_t b9, uint8_t b10,
             uint8_t b11, uint32_t last) {
    size_t at = bytes.size();
    bytes.resize(at + 16);
    proto::ByteWriter w(bytes);
    w.u8(at, type);
    w.u8(at + 1, state);
    w.u16(at + 2, number);
    w.u32(at + 4, size);
    w.u8(at + 8, b8);
    w.u8(at + 9, b9);
    w.u8(at + 10, b10);
    w.u8(at + 11, b11);
    w.u32(at + 12, last);
    return static_cast<Self &>(*this);
  }

  Self &member(uint16_t device, uint32_t start, uint8_t b1 = 0) {
    size_t at = bytes.size();
    bytes.resize(at + 8);
    bytes[at + 1] = b1;
    proto::put_u16le(&bytes[at + 2], device);
    proto::put_u32le(&bytes[at + 4], start);
    return static_cast<Self &>(*this);
  }
};

} // namespace kivtest
