// The capacity arithmetic of the configuration engine and the pages: the
// documented values, drive counts that leave no divisor, and sizes near
// 2^32 that must not wrap.
#include <gtest/gtest.h>

#include "clients/host/engine/capacity.h"
#include "clients/host/engine/wizard_capacity.h"

namespace {

using namespace host;

// These cases fix the rounding directions that the other capacity functions build on: raw sizes
// round up to whole units, and unusable input gives 0 rather than an error.
TEST(HostCapacity, DocumentedValues) {
  EXPECT_EQ(RoundUpToMultiple(0, 4096), 0u);
  EXPECT_EQ(RoundUpToMultiple(1, 4096), 4096u);
  EXPECT_EQ(RoundUpToMultiple(4096, 4096), 4096u);
  // RAID 3 keeps one drive of parity, so the raw size is 100 x 3 / (3 - 1) = 150. The next case
  // gives 151.5 and becomes 152, since rounding down would leave less usable space than was asked
  // for.
  EXPECT_EQ(PhysicalFromLogicalSize(100, 3, 5), 150u);
  EXPECT_EQ(PhysicalFromLogicalSize(101, 3, 5), 152u) << "the raw size is rounded up";
  // Bit 7 of the code survives the promotion: RAID 1 on three drives becomes 6, so 0x81 becomes
  // 0x86. A 7 stays 7 on one drive and becomes 0 on two.
  EXPECT_EQ(PromoteRaidLevel(0x81, 3), 0x86);
  EXPECT_EQ(PromoteRaidLevel(7, 1), 7);
  EXPECT_EQ(PromoteRaidLevel(7, 2), 0);
  // The unit is looked up with bit 7 masked off: 0x86 counts as level 6.
  EXPECT_EQ(GetCapacityUnit(0x86), 8192u);
  EXPECT_EQ(GetCapacityUnit(5), 4096u);
  EXPECT_EQ(LogicalFromPhysicalSize(300, 3, 5), 200u);
  EXPECT_EQ(LogicalFromPhysicalSize(300, 2, 1), 150u);
  EXPECT_EQ(LogicalFromPhysicalSize(300, 2, 2), 0u) << "RAID 2 has no capacity";
  EXPECT_EQ(LogicalFromPhysicalSize(300, 2, 8), 0u);
  // The stripe width is 3 x 16 = 48, so 100 rounds up to 144, and 144 / 16 = 9 stripes.
  EXPECT_EQ(StripeCountForSize(100, 16, 3), 9u) << "rounded up to 3 x 16, counted in stripes";
}

TEST(HostCapacity, PagesConversions) {
  // RAID 5 over 4 drives: 1000 and 1001 MB raw both give 750 MB; 750 MB
  // usable needs 1000 MB raw; three quarters of the capacity is usable.
  EXPECT_EQ(PhysToLogCapacity(1000, 5, 4), 750u);
  // 1001 x 3 / 4 is 750.75. Usable capacity rounds down, so the pages don't promise a partial
  // megabyte.
  EXPECT_EQ(PhysToLogCapacity(1001, 5, 4), 750u);
  EXPECT_EQ(LogToPhysCapacity(750, 5, 4), 1000u);
  EXPECT_DOUBLE_EQ(CapacityUtilization(5, 4), 75.0);
  // Levels 0 and 7 hold no redundant data, so both conversions must return the size unchanged
  // whatever the drive count.
  for (uint32_t raid : {0u, 7u}) {
    EXPECT_EQ(PhysToLogCapacity(1234, raid, 4), 1234u);
    EXPECT_EQ(LogToPhysCapacity(1234, raid, 4), 1234u);
    EXPECT_DOUBLE_EQ(CapacityUtilization(raid, 4), 100.0);
  }
  EXPECT_EQ(PhysToLogCapacity(1000, 6, 4), 500u);
  EXPECT_EQ(LogToPhysCapacity(500, 1, 2), 1000u);
  EXPECT_EQ(BlocksPerMegabyte(512), 2048u);
  // A block size of 0 is taken as 512 bytes, which avoids a division by zero.
  EXPECT_EQ(BlocksPerMegabyte(0), 2048u);
  EXPECT_EQ(BlocksPerMegabyte(4096), 256u);
}

// RAID 3 and 5 on 0 or 1 drives, and growth to or from such counts, give
// no capacity instead of dividing by zero.
TEST(HostCapacity, DriveCountsWithoutDivisor) {
  for (uint8_t raid : {uint8_t(3), uint8_t(5)}) {
    // The cast prints the level as a number; a uint8_t would be streamed as a character.
    SCOPED_TRACE(int(raid));
    EXPECT_EQ(LogicalFromPhysicalSize(1000, 0, raid), 0u);
    EXPECT_EQ(PhysicalFromLogicalSize(1000, 0, raid), 0u);
    // Going from usable to raw size divides by n - 1, so one drive fails here as well as none. The
    // opposite direction divides by n.
    EXPECT_EQ(PhysicalFromLogicalSize(1000, 1, raid), 0u);
    EXPECT_EQ(PhysToLogCapacity(1000, raid, 0), 0u);
    EXPECT_EQ(LogToPhysCapacity(1000, raid, 0), 0u);
    EXPECT_EQ(LogToPhysCapacity(1000, raid, 1), 0u);
    EXPECT_DOUBLE_EQ(CapacityUtilization(raid, 0), 0.0);
    EXPECT_EQ(PerDriveSizeAfterGrowth(1000, 3, 1, raid, false, 0), 0u) << "new n of 1";
    EXPECT_EQ(PerDriveSizeAfterGrowth(1000, 3, 0, raid, false, 0), 0u) << "new n of 0";
    EXPECT_EQ(PerDriveSizeAfterGrowth(1000, 0, 4, raid, false, 0), 0u) << "old n of 0";
    EXPECT_EQ(RawSizeAfterGrowth(3000, 0, 4, raid, false, 0), 0u);
    EXPECT_EQ(LogicalSizeAfterGrowth(2000, 1, 4, raid, false, 0), 0u);
  }
  // RAID 0 has no parity drive to subtract, so only a new count of 0 leaves no divisor.
  EXPECT_EQ(PerDriveSizeAfterGrowth(1000, 2, 0, 0, false, 0), 0u);
}

TEST(HostCapacity, GrowthAndMigration) {
  // RAID 5 from 3 to 4 drives: the data drives' capacity is kept.
  EXPECT_EQ(PerDriveSizeAfterGrowth(3000, 3, 4, 5, false, 0), 2000u);
  // The exact share is 2000 per drive; with rounding on it goes up to one whole unit of 4096.
  EXPECT_EQ(PerDriveSizeAfterGrowth(3000, 3, 4, 5, true, 4096), 4096u);
  // 9000 raw is 3000 on each of three drives. Two data drives hold 6000, which three data drives
  // hold at 2000 each, and 4 x 2000 = 8000.
  EXPECT_EQ(RawSizeAfterGrowth(9000, 3, 4, 5, false, 0), 8000u);
  EXPECT_EQ(LogicalSizeAfterGrowth(6000, 3, 4, 5, false, 0), 6000u);
  // RAID 0 from 2 to 3 drives keeps the whole capacity.
  EXPECT_EQ(RawSizeAfterGrowth(6000, 2, 3, 0, false, 0), 6000u);

  LogicalDriveEntry source;
  source.raid = 1;
  source.raw_size = 8192;
  source.logical_size = 4096;
  LogicalDriveEntry target;
  ExpandLogicalDriveEntry(source, target, 2, 4, false, 0);
  EXPECT_EQ(target.raid, 6) << "RAID 1 on 4 drives is 0+1";
  EXPECT_EQ(target.raw_size, 8192u);
  EXPECT_EQ(target.logical_size, 4096u);
  EXPECT_EQ(target.state, 2u);

  source.raid = 0;
  source.logical_size = 12000;
  // The target still holds the expansion's result here, so the equality check below shows that
  // every compared field is overwritten.
  EXPECT_EQ(MigrateLogicalDriveEntry(source, target, 0, 0, 3, true, 4096), 0u) << "same code: a copy";
  EXPECT_EQ(target, source);
  // 12000 usable needs 12000 x 3 / 2 = 18000 raw. Rounded to 24576, that gives 24576 x 2 / 3 =
  // 16384 usable.
  EXPECT_EQ(MigrateLogicalDriveEntry(source, target, 0, 5, 3, false, 4096), 16384u);
  EXPECT_EQ(target.raw_size, 24576u) << "18000 rounded up to 3 x 4096, whatever round says";
  EXPECT_EQ(target.raid, 5);
  EXPECT_EQ(target.state, 2u);
}

// Sizes near 2^32 over 16 drives: 64-bit intermediates, saturated results.
TEST(HostCapacity, LargeSizesDoNotWrap) {
  const uint32_t big = 0xFFFFF000u;
  // The product big x 15 needs more than 32 bits before the division by 16 brings it back into
  // range.
  EXPECT_EQ(LogicalFromPhysicalSize(big, 16, 5), 0xEFFFF100u);
  // 0xF0000000 x 16 / 15 is exactly 2^32, one more than the type holds; wrapping would give 0.
  EXPECT_EQ(PhysicalFromLogicalSize(0xF0000000u, 16, 5), 0xFFFFFFFFu) << "saturated, not wrapped";
  EXPECT_EQ(PhysicalFromLogicalSize(0x80000000u, 16, 1), 0xFFFFFFFFu);
  EXPECT_EQ(RoundUpToMultiple(0xFFFFFFFFu, 4096), 0xFFFFFFFFu);
  EXPECT_EQ(RoundUpToStripeWidth(big, 0x10000000u, 16), 0xFFFFFFFFu);
  EXPECT_EQ(MultiplySizes(0x10000000u, 16), 0xFFFFFFFFu);
  // Doubling the RAID 0 drives halves each share, so the total comes back unchanged although it
  // lies close to the limit.
  EXPECT_EQ(RawSizeAfterGrowth(0xFFFF0000u, 8, 16, 0, false, 0), 0xFFFF0000u);
  EXPECT_EQ(PerDriveSizeAfterGrowth(0xF0000000u, 16, 2, 5, false, 0), 0xFFFFFFFFu);
  EXPECT_EQ(PhysToLogCapacity(big, 5, 16), 0xEFFFF100u);
  EXPECT_EQ(LogToPhysCapacity(0xF0000000u, 5, 16), 0xFFFFFFFFu);
}

TEST(HostCapacity, LogicalDriveStateIndex) {
  struct Case {
    uint8_t state;
    bool new_interface;
    int index;
  };
  // States 3 and 9 appear under both interfaces with different results, so the flag must choose
  // the table. A state unknown to the chosen table gives 5.
  for (const Case &c : {Case{1, true, 0}, Case{9, true, 1}, Case{8, true, 2}, Case{3, true, 5}, Case{3, false, 0},
                        Case{4, false, 1}, Case{255, false, 2}, Case{9, false, 5}})
    EXPECT_EQ(LogDrvStateIndex(c.state, c.new_interface), c.index) << int(c.state) << " " << c.new_interface;
}

} // namespace
