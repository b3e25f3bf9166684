// Memory pools of the daemon: three free lists of fixed-size blocks that keep
// a limited number of released blocks, so the monitor and the scans, which
// run all the time, reuse blocks instead of allocating on every tick.
//
//   descriptor pool     4096 bytes, keeps at most 65   command descriptors, controller
//                                                       entries, device records, trace pages
//   buffer pool         8192 bytes, keeps at most 17   old-interface and SCSI pass-through
//   pass-through pool  16384 bytes, keeps every block  new-interface pass-through
//
// A taken block is all zero. A released block kept on a list holds 0 in its
// first word, its size in its second, and from byte 8 the release pattern:
// 0xDEADBEEF per 32-bit word (stored little-endian), and 'x' in the last
// size mod 4 bytes, so a stale pointer into it is recognisable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace kiv {

inline constexpr uint32_t kReleasePattern = 0xDEADBEEF;

// size bytes from the heap, zeroed; nullptr when the heap is exhausted.
void *kiv_allocmem(size_t size);
void kiv_freemem(void *block, size_t size);

class BlockPool {
public:
  // keep_limit: a released block is kept while the list holds fewer than
  // this many (0 = no limit).
  BlockPool(size_t block_size, size_t keep_limit) : block_size_(block_size), keep_limit_(keep_limit) {}
  BlockPool(const BlockPool &) = delete;
  BlockPool &operator=(const BlockPool &) = delete;

  // A zeroed block; nullptr only when the heap is exhausted (callers answer
  // their "Not enough core" status).
  void *take();
  // Keeps the block (pattern written) or frees it past the keep limit.
  // A null block is ignored.
  void release(void *block);
  // Frees every kept block (the stop path).
  void drain();

  size_t block_size() const { return block_size_; }
  size_t kept() const;

private:
  const size_t block_size_;
  const size_t keep_limit_;
  // The list lives beside the blocks (a 64-bit link does not fit the
  // block's first 32-bit word). Its own lock, not the driver lock: callers
  // may hold the driver lock, which is error-checking and not recursive.
  mutable std::mutex lock_;
  // Each kept block with the thread that released it: a thread takes back
  // its own last block when it can, still warm in its CPU's cache, rather
  // than one another thread's CPU wrote last (a 16 KB block written cold
  // costs more than the zeroing itself).
  struct Kept {
    void *block;
    std::thread::id by;
  };
  std::vector<Kept> free_;
};

BlockPool &descriptor_pool(); // 4096, keeps 65
BlockPool &buffer_pool();     // 8192, keeps 17
BlockPool &passthru_pool();   // 16384, keeps all

// Empties all three pools (called once when the daemon stops).
void drain_pools();

} // namespace kiv
