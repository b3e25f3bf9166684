#include "clients/san/engine/capacity.h"

namespace san {
namespace {

bool IsParity(uint8_t code) { return code == kRaid3 || code == kRaid5; }
bool IsMirror(uint8_t code) { return code == kRaid1 || code == kRaid0Plus1; }
bool IsPlain(uint8_t code) { return code == kRaid0 || code == kRaidJbod; }

// ceil(value / divisor) for a non-zero divisor, as (value - 1) / divisor + 1
// with 0 for 0.
uint64_t CeilDiv(uint64_t value, uint64_t divisor) {
  return value == 0 ? 0 : (value - 1) / divisor + 1;
}

} // namespace

uint32_t RoundUpToMultiple(uint32_t size, uint32_t unit) {
  if (size == 0 || unit == 0)
    return size;
  return SaturateBlocks(CeilDiv(size, unit) * unit);
}

uint32_t LogicalFromPhysicalSize(uint32_t raw, uint32_t n, uint8_t raid) {
  const uint8_t code = raid & 0x7F;
  if (raw == 0)
    return 0;
  if (IsPlain(code))
    return raw;
  if (IsMirror(code))
    return raw / 2;
  if (IsParity(code))
    return n == 0 ? 0 : SaturateBlocks(uint64_t{raw} * (n - 1) / n);
  return 0;
}

uint32_t PhysicalFromLogicalSize(uint32_t usable, uint32_t n, uint8_t raid) {
  const uint8_t code = raid & 0x7F;
  if (IsPlain(code))
    return usable;
  if (IsMirror(code))
    return SaturateBlocks(uint64_t{usable} * 2);
  if (IsParity(code))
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
  const uint8_t code = raid & 0x7F;
  const uint8_t write_back = raid & kWriteBackBit;
  if (code == kRaid1 && n > 2)
    return kRaid0Plus1 | write_back;
  if (code == kRaidJbod && n > 1)
    return kRaid0 | write_back;
  return raid;
}

uint32_t RespreadPhysicalSize(uint32_t raw, uint32_t old_n, uint32_t new_n, uint8_t raid,
                              bool round, uint32_t unit) {
  if (old_n == 0 || new_n == 0)
    return 0;
  const uint64_t per_drive = raw / old_n;
  uint64_t share;
  if (IsParity(raid & 0x7F)) {
    if (old_n < 2 || new_n < 2)
      return 0;
    share = CeilDiv(per_drive * (old_n - 1), new_n - 1);
  } else {
    share = CeilDiv(per_drive * old_n, new_n);
  }
  uint32_t rounded = SaturateBlocks(share);
  if (round)
    rounded = RoundUpToMultiple(rounded, unit);
  return SaturateBlocks(uint64_t{new_n} * rounded);
}

uint32_t RespreadLogicalSize(uint32_t usable, uint32_t old_n, uint32_t new_n, uint8_t raid,
                             bool round, uint32_t unit) {
  const uint32_t raw = PhysicalFromLogicalSize(usable, old_n, raid);
  return LogicalFromPhysicalSize(RespreadPhysicalSize(raw, old_n, new_n, raid, round, unit),
                                 new_n, raid);
}

uint32_t ConvertEntryForDriveCount(const LogicalDriveEntry &entry, LogicalDriveEntry &result,
                                   uint32_t old_n, uint32_t new_n, bool round, uint32_t unit) {
  const uint8_t kept_method = result.init_method;
  result = entry;
  result.init_method = kept_method;
  result.raid = PromoteRaidLevel(entry.raid, new_n);
  result.physical_size = RespreadPhysicalSize(entry.physical_size, old_n, new_n, entry.raid, round, unit);
  result.logical_size = RespreadLogicalSize(entry.logical_size, old_n, new_n, entry.raid, round, unit);
  result.defined = 2;
  return result.logical_size;
}

uint32_t ConvertEntryForRaidCode(const LogicalDriveEntry &entry, LogicalDriveEntry &result,
                                 uint8_t old_code, uint8_t new_code, uint32_t n, uint32_t unit) {
  result = entry;
  if (old_code == new_code)
    return new_code;
  result.physical_size = RoundUpToMultiple(PhysicalFromLogicalSize(entry.logical_size, n, new_code),
                                           SaturateBlocks(uint64_t{n} * unit));
  result.logical_size = LogicalFromPhysicalSize(result.physical_size, n, new_code);
  result.raid = new_code;
  result.defined = 2;
  return result.logical_size;
}

uint32_t RaidRawForUsable(uint8_t raid, uint32_t n, uint32_t size) {
  switch (raid) {
  case kRaid0:
  case kRaidJbod:
  case 255:
    return size;
  case kRaid1:
  case kRaid0Plus1:
    return SaturateBlocks(uint64_t{size} * 2);
  case kRaid5:
    return n <= 1 ? 0 : SaturateBlocks(uint64_t{n} * (size / (n - 1)));
  default:
    return 0;
  }
}

uint32_t PhysToLogCapacity(uint32_t size, uint32_t raid, uint32_t n) {
  const uint8_t code = raid & 0xFF;
  const uint8_t count = n & 0xFF;
  if (IsMirror(code))
    return size >> 1;
  if (IsParity(code))
    return count == 0 ? 0 : (size / count) * (count - 1);
  return size;
}

uint32_t LogToPhysCapacity(uint32_t size, uint32_t raid, uint32_t n) {
  const uint8_t code = raid & 0xFF;
  const uint8_t count = n & 0xFF;
  if (IsMirror(code))
    return SaturateBlocks(uint64_t{size} << 1);
  if (IsParity(code))
    return count < 2 ? 0 : SaturateBlocks(uint64_t{size / (count - 1u)} * count);
  return size;
}

} // namespace san
