// The debug dumps a simulated new-interface controller keeps on its dump
// disk: each is a header block (the firmware's layout, little-endian) and
// a body of blocks whose bytes follow from their block number, so a reader
// can check what it retrieved without a copy of its own.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "protocol/bytes.h"

namespace sim {

inline constexpr size_t kDumpBlockSize = 512;
// Header offsets (firmware dump header, little-endian).
inline constexpr size_t kDumpValidWord = 4, kDumpCode = 28, kDumpVersion = 32, kDumpBuildLetter = 36,
                        kDumpBuildNumber = 40, kDumpBlocks = 56, kDumpLine = 92, kDumpFile = 96;

struct DebugDump {
  uint32_t blocks = 1;      // header included
  uint32_t code = 0;
  uint8_t major = 0, minor = 0;
  char buildLetter = 'A';
  uint32_t buildNumber = 0;
  std::string file;         // cut at the block's end; a NUL follows when it fits
  uint32_t line = 0;
  uint32_t validWord = 0;   // non-zero: a dump the client must not take
};

// Block number of dump (0: the header).
inline std::array<uint8_t, kDumpBlockSize> DebugDumpBlock(const DebugDump &d, uint32_t block) {
  std::array<uint8_t, kDumpBlockSize> b{};
  if (block == 0) {
    proto::put_u32le(&b[kDumpValidWord], d.validWord);
    proto::put_u32le(&b[kDumpCode], d.code);
    proto::put_u32le(&b[kDumpVersion], uint32_t(d.major) << 8 | d.minor);
    proto::put_u32le(&b[kDumpBuildLetter], uint8_t(d.buildLetter));
    proto::put_u32le(&b[kDumpBuildNumber], d.buildNumber);
    proto::put_u32le(&b[kDumpBlocks], d.blocks);
    proto::put_u32le(&b[kDumpLine], d.line);
    std::copy_n(d.file.begin(), std::min(d.file.size(), kDumpBlockSize - kDumpFile), b.begin() + kDumpFile);
    return b;
  }
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(block * 7 + i + d.code);
  proto::put_u32le(&b[0], block);
  return b;
}

} // namespace sim
