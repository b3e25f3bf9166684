// Block and KB sizes of devices, as every table and statistic of the daemon
// converts them.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kiv {

// A device that reports block size 0 has 512-byte blocks.
inline constexpr uint32_t kDefaultBlockSize = 512;

constexpr uint32_t block_size_or_default(uint32_t block_size) {
  return block_size ? block_size : kDefaultBlockSize;
}

// KB = blocks / (1024 / block size) below 1024-byte blocks, else
// blocks x (block size / 1024); a result past 32 bits is capped.
constexpr uint32_t blocks_to_kb(uint32_t blocks, uint32_t block_size) {
  block_size = block_size_or_default(block_size);
  if (block_size < 1024) return blocks / (1024 / block_size);
  return uint32_t(std::min<uint64_t>(uint64_t(blocks) * (block_size / 1024), UINT32_MAX));
}

// The inverse: KB x (1024 / block size) below 1024-byte blocks, else
// KB / (block size / 1024); capped as above.
constexpr uint32_t kb_to_blocks(uint32_t kb, uint32_t block_size) {
  block_size = block_size_or_default(block_size);
  if (block_size < 1024) return uint32_t(std::min<uint64_t>(uint64_t(kb) * (1024 / block_size), UINT32_MAX));
  return kb / (block_size / 1024);
}

static_assert(blocks_to_kb(2000000, 512) == 1000000);
static_assert(blocks_to_kb(2000000, 2048) == 4000000);
static_assert(kb_to_blocks(1000000, 512) == 2000000);

} // namespace kiv
