/*
 * Converts disk sizes between raw and usable capacity by RAID code, keeping no state.
 * LogicalFromPhysicalSize and its inverse multiply in 64 bits before dividing and then saturate,
 * while PhysToLogCapacity and LogToPhysCapacity divide first, so their parity results can be
 * smaller. The remaining functions round sizes, promote levels and map codes to names and display
 * indexes.
 */
#include "clients/common/engine/raid_arithmetic.h"

#include <string_view>

namespace common {

uint32_t RoundUpToMultiple(uint32_t size, uint32_t unit) {
  if (size == 0 || unit == 0)
    return size;
  // CeilDiv returns 64 bits, so the product cannot wrap before it is saturated; 1000 with unit 128
  // gives 8 x 128 = 1024.
  return SaturateBlocks(CeilDiv(size, unit) * unit);
}

uint32_t LogicalFromPhysicalSize(uint32_t raw, uint32_t n, uint8_t raid) {
  if (raw == 0)
    return 0;
  if (IsPlainRaid(raid))
    return raw;
  if (IsMirrorRaid(raid))
    return raw / 2;
  // n of 0 is caught first because n - 1 would wrap. Multiplying first keeps the remainder: 1003
  // on 4 drives gives 3009 / 4 = 752.
  if (IsParityRaid(raid))
    return n == 0 ? 0 : SaturateBlocks(uint64_t{raw} * (n - 1) / n);
  return 0;
}

uint32_t PhysicalFromLogicalSize(uint32_t usable, uint32_t n, uint8_t raid) {
  if (IsPlainRaid(raid))
    return usable;
  if (IsMirrorRaid(raid))
    return SaturateBlocks(uint64_t{usable} * 2);
  // Rounding up leaves room for the whole usable size: 751 on 4 drives gives 3004 / 3, rounded up
  // to 1002.
  if (IsParityRaid(raid))
    return n <= 1 ? 0 : SaturateBlocks(CeilDiv(uint64_t{usable} * n, n - 1));
  return 0;
}

uint32_t RoundUpToStripeWidth(uint32_t size, uint32_t stripe, uint32_t n) {
  return RoundUpToMultiple(size, SaturateBlocks(uint64_t{stripe} * n));
}

uint32_t StripeCountForSize(uint32_t size, uint32_t stripe, uint32_t n) {
  // With stripe 128 and 3 drives, 1000 rounds up to 1152, which is 9 units.
  return stripe == 0 ? 0 : RoundUpToStripeWidth(size, stripe, n) / stripe;
}

uint32_t MultiplySizes(uint32_t a, uint32_t b) { return SaturateBlocks(uint64_t{a} * b); }

uint8_t PromoteRaidLevel(uint8_t raid, uint32_t n) {
  const uint8_t code = raid & kRaidCodeMask;
  const uint8_t write_back = raid & kWriteBackBit;
  // The write-back bit is put back: 0x81 on 4 drives becomes 0x86.
  if (code == kRaid1 && n > 2)
    return kRaid0Plus1 | write_back;
  if (code == kRaidJbod && n > 1)
    return kRaid0 | write_back;
  return raid;
}

uint32_t PerDriveSizeAfterGrowth(uint32_t size, uint32_t old_n, uint32_t new_n, uint8_t raid, bool round,
                                 uint32_t unit) {
  uint64_t share;
  if (IsParityRaid(raid)) {
    if (old_n < 2 || new_n < 2)
      return 0;
    // The amount of data stays the same: 1000 blocks on each of 3 drives hold 2000 of data, which
    // is 500 each on 5 drives.
    share = CeilDiv(uint64_t{size} * (old_n - 1), new_n - 1);
  } else {
    if (old_n == 0 || new_n == 0)
      return 0;
    share = CeilDiv(uint64_t{size} * old_n, new_n);
  }
  const uint32_t result = SaturateBlocks(share);
  return round ? RoundUpToMultiple(result, unit) : result;
}

namespace {
bool IsMirrorCode(uint32_t raid) { return raid == kRaid1 || raid == kRaid0Plus1; }
bool IsParityCode(uint32_t raid) { return raid == kRaid3 || raid == kRaid5; }
} // namespace

uint64_t PhysToLogCapacityWide(uint64_t size, uint32_t raid, uint32_t n) {
  if (IsMirrorCode(raid)) return size >> 1;
  // Whole blocks per drive come first: 1003 on 4 drives gives 250 x 3 = 750.
  if (IsParityCode(raid)) return n == 0 ? 0 : size / n * (n - 1);
  return size;
}

uint32_t PhysToLogCapacity(uint32_t size, uint32_t raid, uint32_t n) {
  return SaturateBlocks(PhysToLogCapacityWide(size, raid, n));
}

uint32_t LogToPhysCapacity(uint32_t size, uint32_t raid, uint32_t n) {
  if (IsMirrorCode(raid)) return SaturateBlocks(uint64_t{size} << 1);
  if (IsParityCode(raid)) return n < 2 ? 0 : SaturateBlocks(uint64_t{size / (n - 1)} * n);
  return size;
}

double CapacityUtilization(uint32_t raid, int32_t n) {
  if (raid == kRaid1 || raid == kRaid0Plus1) return 50.0;
  if (raid == kRaid3 || raid == kRaid5) return n <= 0 ? 0.0 : double(n - 1) * 100.0 / n;
  return 100.0;
}

uint32_t BlocksPerMegabyte(uint32_t block_size) { return block_size == 0 ? 2048 : 1048576 / block_size; }

namespace {
// Indexed by RAID code, so the order must not change; both functions below rely on exactly 10
// entries.
constexpr const char *kRaidNames[] = {"RAID 0", "RAID 1", "RAID 2",   "RAID 3", "RAID 4",
                                      "RAID 5", "RAID 0+1", "JBOD", "RAID 8", "RAID 9"};
} // namespace

const char *RaidLevelName(int level) { return level >= 0 && level < 10 ? kRaidNames[level] : ""; }

int RaidCodeOfName(const char *name) {
  if (!name) return 0;
  for (int code = 0; code < 10; ++code)
    if (std::string_view(name) == kRaidNames[code]) return code;
  return 0;
}

int LogDrvStateIndex(uint8_t state, bool new_interface) {
  struct Codes {
    uint8_t online, critical, offline;
  };
  const Codes codes = new_interface ? Codes{1, 9, 8} : Codes{3, 4, 255};
  if (state == codes.online) return 0;
  if (state == codes.critical) return 1;
  if (state == codes.offline) return 2;
  return 5;
}

} // namespace common
