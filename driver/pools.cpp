/*
 * Recycles fixed-size blocks so that callers reach the heap less often. take() hands out a kept
 * block, or a fresh heap block when the list is empty; release() stamps a block and puts it back,
 * or frees it when the list is at its limit. Each pool's lock guards only its list, so blocks are
 * filled and freed outside it.
 */
#include "driver/pools.h"

#include <algorithm>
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
  const size_t words = (size - 8) / 4;
  // A few words by hand, then copies of what is written, each twice the
  // last: the 16 KB pass-through block takes a dozen copies, not 4000 stores.
  uint8_t *const pattern = p + 8;
  // For 16384 bytes, words is 4094: 16 single stores, seven copies that double the run to 2048,
  // then one of 2046. n never exceeds done, so source and destination cannot overlap, as memcpy
  // requires.
  size_t done = std::min<size_t>(words, 16);
  for (size_t i = 0; i < done; ++i) proto::put_u32le(pattern + 4 * i, kReleasePattern);
  while (done < words) {
    const size_t n = std::min(done, words - done);
    std::memcpy(pattern + 4 * done, pattern, 4 * n);
    done += n;
  }
  std::memset(pattern + 4 * words, 'x', (size - 8) % 4);
}

} // namespace

void *BlockPool::take() {
  constexpr size_t kLooked = 8; // the newest kept blocks searched for the thread's own
  void *block = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!free_.empty()) {
      const std::thread::id me = std::this_thread::get_id();
      // The newest block is the fallback when none of those searched was released by this thread.
      size_t at = free_.size() - 1;
      for (size_t i = 0; i < std::min(kLooked, free_.size()); ++i) {
        if (free_[free_.size() - 1 - i].by == me) {
          at = free_.size() - 1 - i;
          break;
        }
      }
      block = free_[at].block;
      free_.erase(free_.begin() + long(at));
    }
  }
  if (!block) return kiv_allocmem(block_size_);
  std::memset(block, 0, block_size_); // zeroing happens outside the lock
  return block;
}

void BlockPool::release(void *block) {
  if (!block) return;
  // Stamped before the push: once on the list, the block may be taken by another thread.
  write_release_pattern(static_cast<uint8_t *>(block), block_size_);
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (keep_limit_ == 0 || free_.size() < keep_limit_) {
      free_.push_back({block, std::this_thread::get_id()});
      return;
    }
  }
  kiv_freemem(block, block_size_);
}

void BlockPool::drain() {
  std::vector<Kept> blocks;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Emptying the list by swap keeps the lock short; blocks still taken are not touched.
    blocks.swap(free_);
  }
  for (const Kept &k : blocks) kiv_freemem(k.block, block_size_);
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
