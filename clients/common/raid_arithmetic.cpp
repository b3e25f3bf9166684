/*
 * Converts between the raw and usable sizes of an array by RAID level and drive count, and rounds
 * sizes to stripe or unit multiples. Products that could outgrow 32 bits are formed in 64 and
 * brought back through SaturateBlocks. Drive counts and units that would divide by zero are caught
 * first.
 */
#include "clients/common/raid_arithmetic.h"

namespace common {

uint32_t RoundUpToMultiple(uint32_t size, uint32_t unit) {
  if (size == 0 || unit == 0)
    return size;
  return SaturateBlocks(CeilDiv(size, unit) * unit);
}

uint32_t LogicalFromPhysicalSize(uint32_t raw, uint32_t n, uint8_t raid) {
  if (raw == 0)
    return 0;
  if (IsPlainRaid(raid))
    return raw;
  if (IsMirrorRaid(raid))
    return raw / 2;
  // Multiplying before dividing keeps the remainder: 101 blocks on 3 drives give 202 / 3 = 67.
  if (IsParityRaid(raid))
    return n == 0 ? 0 : SaturateBlocks(uint64_t{raw} * (n - 1) / n);
  return 0;
}

uint32_t PhysicalFromLogicalSize(uint32_t usable, uint32_t n, uint8_t raid) {
  if (IsPlainRaid(raid))
    return usable;
  if (IsMirrorRaid(raid))
    return SaturateBlocks(uint64_t{usable} * 2);
  // One drive's share is parity, so n - 1 must be at least 1; 101 usable on 3 drives need 303 / 2,
  // rounded up to 152.
  if (IsParityRaid(raid))
    return n <= 1 ? 0 : SaturateBlocks(CeilDiv(uint64_t{usable} * n, n - 1));
  return 0;
}

uint32_t RoundUpToStripeWidth(uint32_t size, uint32_t stripe, uint32_t n) {
  return RoundUpToMultiple(size, SaturateBlocks(uint64_t{stripe} * n));
}

uint32_t StripeCountForSize(uint32_t size, uint32_t stripe, uint32_t n) {
  return stripe == 0 ? 0 : RoundUpToStripeWidth(size, stripe, n) / stripe;
}

uint32_t MultiplySizes(uint32_t a, uint32_t b) { return SaturateBlocks(uint64_t{a} * b); }

uint8_t PromoteRaidLevel(uint8_t raid, uint32_t n) {
  const uint8_t code = raid & kRaidCodeMask;
  const uint8_t write_back = raid & kWriteBackBit;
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
    // Data fills one drive fewer than the array has: 100 per drive grown from 3 to 5 drives
    // becomes 200 / 4 = 50.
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
// Compares the whole value, so raid must come without the write-back bit.
bool IsMirrorCode(uint32_t raid) { return raid == kRaid1 || raid == kRaid0Plus1; }
bool IsParityCode(uint32_t raid) { return raid == kRaid3 || raid == kRaid5; }
} // namespace

uint32_t PhysToLogCapacity(uint32_t size, uint32_t raid, uint32_t n) {
  if (IsMirrorCode(raid)) return size >> 1;
  // Divides first, so 101 on 3 drives gives 33 * 2 = 66, where LogicalFromPhysicalSize gives 67.
  if (IsParityCode(raid)) return n == 0 ? 0 : SaturateBlocks(uint64_t{size / n} * (n - 1));
  return size;
}

uint32_t LogToPhysCapacity(uint32_t size, uint32_t raid, uint32_t n) {
  if (IsMirrorCode(raid)) return SaturateBlocks(uint64_t{size} << 1);
  if (IsParityCode(raid)) return n < 2 ? 0 : SaturateBlocks(uint64_t{size / (n - 1)} * n);
  return size;
}

} // namespace common
