#include "driver/pools.h"

#include <cstdlib>
#include <cstring>

#include "protocol/bytes.h"

namespace kiv {

void *kiv_allocmem(size_t size) { return std::calloc(1, size); }
void kiv_freemem(void *block, size_t) { std::free(block); }

namespace {

void write_release_pattern(uint8_t *p, size_t size) {
  if (size >= 4) proto::put_u32le(p, 0);
  if (size >= 8) proto::put_u32le(p + 4, uint32_t(size));
  if (size < 8) return;
  size_t words = (size - 8) / 4;
  for (size_t i = 0; i < words; ++i) proto::put_u32le(p + 8 + 4 * i, kReleasePattern);
  std::memset(p + 8 + 4 * words, 'x', (size - 8) % 4);
}

} // namespace

void *BlockPool::take() {
  void *block = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!free_.empty()) {
      block = free_.back();
      free_.pop_back();
    }
  }
  if (!block) return kiv_allocmem(block_size_);
  std::memset(block, 0, block_size_); // zeroing happens outside the lock
  return block;
}

void BlockPool::release(void *block) {
  if (!block) return;
  write_release_pattern(static_cast<uint8_t *>(block), block_size_);
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (keep_limit_ == 0 || free_.size() < keep_limit_) {
      free_.push_back(block);
      return;
    }
  }
  kiv_freemem(block, block_size_);
}

void BlockPool::drain() {
  std::vector<void *> blocks;
  {
    std::lock_guard<std::mutex> hold(lock_);
    blocks.swap(free_);
  }
  for (void *b : blocks) kiv_freemem(b, block_size_);
}

size_t BlockPool::kept() const {
  std::lock_guard<std::mutex> hold(lock_);
  return free_.size();
}

BlockPool &descriptor_pool() {
  static BlockPool *pool = new BlockPool(4096, 65);
  return *pool;
}
BlockPool &buffer_pool() {
  static BlockPool *pool = new BlockPool(8192, 17);
  return *pool;
}
BlockPool &passthru_pool() {
  static BlockPool *pool = new BlockPool(16384, 0);
  return *pool;
}

void drain_pools() {
  descriptor_pool().drain();
  buffer_pool().drain();
  passthru_pool().drain();
}

} // namespace kiv
