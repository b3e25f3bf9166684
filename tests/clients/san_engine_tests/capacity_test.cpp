// Size arithmetic: raw and usable sizes by RAID code, rounding, re-spreading
// and the pages' conversions, with the 64-bit and division guards.
#include <gtest/gtest.h>

#include "clients/san/engine/capacity.h"

namespace {

using namespace san;

// One row serves both directions: size is raw and expected usable in the first test, and the
// reverse in the second.
struct SizeCase {
  const char *name;
  uint32_t size;
  uint32_t n;
  uint8_t raid;
  uint32_t expected;
};

// Parity codes 3 and 5 keep n - 1 of n drives, so 1250 on 5 drives gives 1250 * 4 / 5 = 1000. Bit
// 0x80 of the code is masked off first; an unknown code or no drives yields 0.
TEST(Capacity, LogicalFromPhysicalSize) {
  const SizeCase cases[] = {
      {"raid5", 1250, 5, 5, 1000},
      {"raid3", 3000, 3, 3, 2000},
      {"raid1 halves", 1000, 2, 1, 500},
      {"raid0+1 halves", 1000, 4, 6, 500},
      {"raid0", 1000, 3, 0, 1000},
      {"jbod", 1000, 1, 7, 1000},
      {"write-back bit ignored", 1250, 5, 0x85, 1000},
      {"unknown code", 1000, 3, 2, 0},
      {"raw 0", 0, 3, 0, 0},
      {"no drives", 1000, 0, 5, 0},
      // Three 976,562,500-block drives: the product passes 32 bits.
      {"64-bit product", 2929687500u, 3, 5, 1953125000u},
  };
  for (const SizeCase &c : cases)
    EXPECT_EQ(LogicalFromPhysicalSize(c.size, c.n, c.raid), c.expected) << c.name;
}

// The inverse rounds up so that the usable size still fits: 1001 * 3 / 2 = 1501.5 becomes 1502.
// One parity drive would make the divisor n - 1 zero, hence 0, and a result past 32 bits stays at
// the maximum instead of wrapping.
TEST(Capacity, PhysicalFromLogicalSize) {
  const SizeCase cases[] = {
      {"raid5", 1000, 5, 5, 1250},
      {"raid5 rounds up", 1001, 3, 5, 1502},
      {"raid5 of 0", 0, 5, 5, 0},
      {"raid1 doubles", 500, 2, 1, 1000},
      {"jbod", 700, 1, 7, 700},
      {"unknown code", 700, 3, 4, 0},
      {"one drive has no parity room", 1000, 1, 5, 0},
      {"no drives", 1000, 0, 3, 0},
      {"saturates", 0xF0000000u, 2, 1, 0xFFFFFFFFu},
  };
  for (const SizeCase &c : cases)
    EXPECT_EQ(PhysicalFromLogicalSize(c.size, c.n, c.raid), c.expected) << c.name;
}

TEST(Capacity, Rounding) {
  EXPECT_EQ(RoundUpToMultiple(0, 4096), 0u);
  EXPECT_EQ(RoundUpToMultiple(1, 4096), 4096u);
  EXPECT_EQ(RoundUpToMultiple(4096, 4096), 4096u);
  EXPECT_EQ(RoundUpToMultiple(4097, 4096), 8192u);
  // A multiple of 0 leaves the size as it is, with no division.
  EXPECT_EQ(RoundUpToMultiple(1000, 0), 1000u);
  // The next multiple would be 2^32, which no longer fits, so the result is clamped.
  EXPECT_EQ(RoundUpToMultiple(0xFFFFFFF0u, 4096), 0xFFFFFFFFu);
  // The unit is a full stripe across the drives, 16 * 3 = 48, and 100 needs three of them: 144.
  // That makes 144 / 16 = 9 stripes on the next line.
  EXPECT_EQ(RoundUpToStripeWidth(100, 16, 3), 144u);
  EXPECT_EQ(StripeCountForSize(100, 16, 3), 9u);
  EXPECT_EQ(StripeCountForSize(100, 0, 3), 0u);
  EXPECT_EQ(GetCapacityUnit(), 4096u);
  EXPECT_EQ(MultiplySizes(70000, 70000), 0xFFFFFFFFu);
  EXPECT_EQ(MultiplySizes(3, 7), 21u);
}

TEST(Capacity, PromoteRaidLevel) {
  // Code 1 becomes 6 once there are more than two drives, and the 0x80 bit survives the change.
  EXPECT_EQ(PromoteRaidLevel(0x81, 3), 0x86);
  EXPECT_EQ(PromoteRaidLevel(1, 2), 1);
  EXPECT_EQ(PromoteRaidLevel(7, 1), 7);
  // Code 7 covers a single drive, so with two it turns into code 0, again keeping 0x80.
  EXPECT_EQ(PromoteRaidLevel(0x87, 2), 0x80);
  EXPECT_EQ(PromoteRaidLevel(5, 8), 5);
}

TEST(Capacity, RespreadOverAnotherDriveCount) {
  // RAID 5, 1000 blocks per drive on 3 drives, onto 4: the data of 2,000
  // blocks needs 667 per drive.
  EXPECT_EQ(RespreadPhysicalSize(3000, 3, 4, 5, false, 0), 2668u);
  // The 667 blocks per drive round up to 768, a multiple of 128, and 768 * 4 = 3072.
  EXPECT_EQ(RespreadPhysicalSize(3000, 3, 4, 5, true, 128), 3072u);
  EXPECT_EQ(RespreadPhysicalSize(3000, 3, 4, 0, false, 0), 3000u);
  EXPECT_EQ(RespreadLogicalSize(2000, 3, 4, 5, false, 0), 2001u);
  // The guarded divisions give no capacity.
  EXPECT_EQ(RespreadPhysicalSize(3000, 0, 4, 0, false, 0), 0u);
  EXPECT_EQ(RespreadPhysicalSize(3000, 3, 0, 0, false, 0), 0u);
  EXPECT_EQ(RespreadPhysicalSize(3000, 3, 1, 5, false, 0), 0u);
  EXPECT_EQ(RespreadPhysicalSize(3000, 1, 3, 5, false, 0), 0u);
  EXPECT_EQ(RespreadPhysicalSize(0, 2, 3, 0, false, 0), 0u);
}

TEST(Capacity, ConvertEntries) {
  LogicalDriveEntry entry;
  entry.number = 4;
  entry.raid = 0x81;
  entry.physical_size = 2000;
  entry.logical_size = 1000;
  entry.init_method = 2;
  LogicalDriveEntry result;
  result.init_method = 8;
  // The mirrored 1000 blocks need 2000 raw, or 667 on each of three drives, hence 2001 below. The
  // result's own init_method is not overwritten.
  EXPECT_EQ(ConvertEntryForDriveCount(entry, result, 2, 3, false, 0), 1000u);
  EXPECT_EQ(result.raid, 0x86);
  EXPECT_EQ(result.physical_size, 2001u);
  EXPECT_EQ(result.defined, 2u);
  EXPECT_EQ(result.number, 4u);
  EXPECT_EQ(result.init_method, 8);

  entry.raid = 0;
  LogicalDriveEntry same;
  EXPECT_EQ(ConvertEntryForRaidCode(entry, same, 0, 0, 3, 128), 0u);
  EXPECT_EQ(same, entry);
  LogicalDriveEntry parity;
  // The parity size starts from the usable 1000: 500 per data drive rounds up to 512, giving 512 *
  // 3 raw and 512 * 2 usable.
  EXPECT_EQ(ConvertEntryForRaidCode(entry, parity, 0, 5, 3, 128), 1024u);
  EXPECT_EQ(parity.physical_size, 1536u);
  EXPECT_EQ(parity.raid, 5);
  EXPECT_EQ(parity.defined, 2u);
}

TEST(Capacity, RaidRawForUsable) {
  EXPECT_EQ(RaidRawForUsable(0, 3, 100), 100u);
  EXPECT_EQ(RaidRawForUsable(255, 3, 100), 100u);
  EXPECT_EQ(RaidRawForUsable(6, 4, 100), 200u);
  EXPECT_EQ(RaidRawForUsable(5, 3, 100), 150u);
  EXPECT_EQ(RaidRawForUsable(5, 1, 100), 0u);
  // Code 3 gives 0 here, although LogicalFromPhysicalSize accepts it.
  EXPECT_EQ(RaidRawForUsable(3, 3, 100), 0u);
}

// Each division truncates, so a round trip can lose blocks: 1000 / 3 * 2 = 666, and 666 / 2 * 3 =
// 999.
TEST(Capacity, PagesConvertDividingFirst) {
  EXPECT_EQ(PhysToLogCapacity(1000, 5, 3), 666u);
  EXPECT_EQ(LogToPhysCapacity(666, 5, 3), 999u);
  EXPECT_EQ(PhysToLogCapacity(1000, 5, 0), 0u);
  EXPECT_EQ(LogToPhysCapacity(1000, 5, 1), 0u);
  EXPECT_EQ(PhysToLogCapacity(1000, 6, 4), 500u);
  EXPECT_EQ(LogToPhysCapacity(500, 1, 2), 1000u);
  for (uint32_t code : {0u, 7u}) {
    EXPECT_EQ(PhysToLogCapacity(1000, code, 3), 1000u);
    EXPECT_EQ(LogToPhysCapacity(1000, code, 3), 1000u);
  }
  // Only the low byte of the code and the count counts.
  EXPECT_EQ(PhysToLogCapacity(1000, 0x105, 0x103), 666u);
}

} // namespace
