/*
 * Checks the block pools' free lists: how many released blocks each keeps, what a kept block
 * holds, and that a block taken again comes back zeroed.
 */
#include "driver/pools.h"

#include <gtest/gtest.h>
#include <vector>

#include "protocol/bytes.h"

using namespace kiv;

TEST(Pools, ReleasesKeepUpToTheLimit) {
  struct Case { BlockPool &pool; size_t release, keep; };
  Case cases[] = {{descriptor_pool(), 70, 65}, {buffer_pool(), 20, 17}, {passthru_pool(), 30, 30}};
  for (auto &c : cases) {
    // The shared pools may hold blocks from an earlier test, so the count starts from empty.
    c.pool.drain();
    std::vector<void *> blocks;
    // All blocks are out before the first goes back; releasing each at once would never bring the
    // list to its limit.
    for (size_t i = 0; i < c.release; ++i) blocks.push_back(c.pool.take());
    for (void *b : blocks) c.pool.release(b);
    EXPECT_EQ(c.pool.kept(), c.keep) << c.pool.block_size();
    c.pool.drain();
    EXPECT_EQ(c.pool.kept(), 0u);
  }
}

TEST(Pools, ReleasedBlocksCarryThePatternAndTakenOnesAreZero) {
  BlockPool &pool = descriptor_pool();
  pool.drain();
  auto *block = static_cast<uint8_t *>(pool.take());
  ASSERT_NE(block, nullptr);
  memset(block, 0x5A, 4096);
  pool.release(block); // kept on the list: still ours to read
  EXPECT_EQ(proto::get_u32le(block + 4), 4096u);
  for (size_t at = 8; at < 4096; at += 4) ASSERT_EQ(proto::get_u32le(block + at), kReleasePattern) << at;

  auto *again = static_cast<uint8_t *>(pool.take());
  EXPECT_EQ(again, block);
  for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(again[i], 0) << i;
  pool.release(again);
  pool.drain();
}

TEST(Pools, OddSizesEndInX) {
  BlockPool pool(4099, 1);
  auto *block = static_cast<uint8_t *>(pool.take());
  pool.release(block);
  // 4099 is 1024 whole words and 3 bytes over: offsets 4096 to 4098 get the letter.
  EXPECT_EQ(proto::get_u32le(block + 4088), kReleasePattern);
  EXPECT_EQ(block[4096], 'x');
  EXPECT_EQ(block[4098], 'x');
  pool.drain();
  pool.release(nullptr);
  EXPECT_EQ(pool.kept(), 0u);
}
