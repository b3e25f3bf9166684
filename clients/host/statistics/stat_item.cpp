/*
 * Turns an item's two period counters into a value, keeps the figures and the Y scale, and decides
 * which counter records belong to the item. Match picks the records; Value then combines countA
 * and countB as the operation asks. ScreenStatistics works on the stored samples instead and
 * rescales through AutoscaleUnit. RaiseScale writes the same yUnit but as the whole height of the
 * graph, so the two scalings must not be mixed on one item.
 */
#include "clients/host/statistics/stat_item.h"

#include <algorithm>
#include <cmath>

namespace host {

using namespace item_flags;

// An item stores an index into this table, so the rows must keep the order of StatOperation. The
// percentages ask for both families because they divide by the sum of the two sides.
const std::array<OperationEntry, kOperationCount> kOperations{{
    {"Reads", kReadCount},
    {"ReadKB", kReadKb},
    {"%ReadCacheHit", kReadHits},
    {"Writes", kWriteCount},
    {"WritesKB", kWriteKb},
    {"%Read", kReadCount | kWriteCount},
    {"%Write", kReadCount | kWriteCount},
    {"Read+Write", kReadCount | kWriteCount},
    {"%ReadKB", kReadKb | kWriteKb},
    {"%WriteKB", kReadKb | kWriteKb},
    {"RKB+WKB", kReadKb | kWriteKb},
}};

std::string_view OperationText(uint8_t operation) {
  return operation < kOperations.size() ? kOperations[operation].text : "";
}

void StatItem::Reset() {
  countA = countB = 0;
  yUnit = 1.0f;
  yOffset = 0;
  yAutoscale = 1;
  value = screenAvg = screenMax = fullAvg = fullMax = 0;
  screenMin = fullMin = kNoMinimum;
  valueSum = percentValue = 0;
}

// Leaves yUnit, valueSum and the full figures alone, so the scale and the long-term average
// outlive the period.
void StatItem::ClearPeriod() {
  value = screenAvg = screenMax = 0;
  percentValue = 0;
  countA = countB = 0;
  screenMin = kNoMinimum;
}

// Percentages are cut, not rounded: counters 1 and 2 give 33 and 66. A countA of kNoValue would be
// taken as a number here, so callers test for it first.
uint64_t StatItem::Value() const {
  const uint64_t a = countA, b = countB, sum = a + b;
  switch (operation) {
  case kOpReads:
  case kOpReadKb:
  case kOpReadCacheHit:
    return a;
  case kOpWrites:
  case kOpWritesKb:
    return b;
  case kOpPercentRead:
  case kOpPercentReadKb:
    return sum ? a * 100 / sum : 0;
  case kOpPercentWrite:
  case kOpPercentWriteKb:
    return sum ? b * 100 / sum : 0;
  case kOpReadWrite:
  case kOpRkbWkb:
    return sum;
  default:
    return 0;
  }
}

namespace {

// ceil(v / step) by the range that screenMax falls in: 100 up to 1000,
// then 1000 while screenMax is at most 10000, else 10000.
uint32_t Steps(uint32_t v, uint32_t screenMax, uint32_t &step) {
  step = v <= 1000 ? 100 : screenMax <= 10000 ? 1000 : 10000;
  return uint32_t(std::ceil(double(v) / step));
}

} // namespace

void StatItem::AutoscaleUnit(uint32_t v) {
  uint32_t step = 0;
  // For v = screenMax = 2500 the step is 1000, three steps cover it, and the unit is 3 * 10 = 30,
  // so 100 units reach 3000.
  const uint32_t steps = Steps(v, screenMax, step);
  // 100 Y units cover the maximum: the unit is the step's hundredth.
  const uint32_t unit = steps * (step / 100);
  if (unit) yUnit = float(unit);
}

void StatItem::RaiseScale(uint32_t v) {
  uint32_t step = 0;
  // The floor of 1 keeps the scale above zero when v is 0.
  const double scale = std::max(1.0, double(Steps(v, screenMax, step)) * step);
  if (scale > yUnit) yUnit = float(scale);
}

void StatItem::ScreenStatistics(int32_t first, int32_t last) {
  value = screenMax = screenAvg = 0;
  screenMin = kNoMinimum;
  percentValue = 0;
  // The average divides by the samples it sums: those with a value.
  uint32_t counted = 0;
  // A negative first starts at sample 0, and a last beyond the array stops at its end.
  for (int32_t i = std::max(first, 0); i < last && size_t(i) < samples.size(); ++i) {
    const uint32_t v = samples[size_t(i)];
    if (v == kNoValue) continue;
    if (v < screenMin) screenMin = v;
    if (v > screenMax) screenMax = v;
    value = v;
    percentValue += v;
    ++counted;
  }
  if (yAutoscale) AutoscaleUnit(screenMax);
  if (counted) screenAvg = uint32_t(percentValue / counted);
}

bool StatItem::SameDevices(const StatItem &a, const StatItem &b) {
  return a.name == b.name && a.flags == b.flags && a.operation == b.operation && a.itemKind == b.itemKind;
}

// Since each test may be met by a different selector, an item with controller 0 channel 1 and
// controller 1 channel 0 covers controller 0 channel 0. A trial without selectors is always
// covered.
bool StatItem::Covers(const StatItem &item, const StatItem &trial) {
  const auto covered = [&](auto test) {
    for (const DeviceSelector &t : trial.selectors) {
      bool any = false;
      for (const DeviceSelector &s : item.selectors) any = any || test(s, t);
      if (!any) return false;
    }
    return true;
  };
  return covered([](const DeviceSelector &s, const DeviceSelector &t) {
           return s.AnyController() || s.Controller() == t.Controller();
         }) &&
         covered([](const DeviceSelector &s, const DeviceSelector &t) {
           return s.AnyChannel() || s.Channel() == t.Channel();
         }) &&
         covered([](const DeviceSelector &s, const DeviceSelector &t) {
           return s.target == DeviceSelector::kAny || s.target == t.target;
         }) &&
         covered([](const DeviceSelector &s, const DeviceSelector &t) {
           return s.logical == DeviceSelector::kAny || s.logical == t.logical;
         });
}

bool StatItem::Match(uint8_t address, uint8_t target, uint8_t lun, uint8_t mask) const {
  if ((mask & kPhysical) != (flags & kPhysical)) return false;
  // The families pass when any of bits 1-5 agrees between flags and mask
  // (both set or both clear); the decoder then picks counters by the flags.
  if (((~(flags ^ mask)) & 0x3E) == 0) return false;
  // Here one selector must pass all four tests by itself, unlike in Covers. Address 0x23 means
  // controller 3, channel 1. An item without selectors matches nothing.
  for (const DeviceSelector &s : selectors) {
    if (!s.AnyController() && s.Controller() != (address & 0x1F)) continue;
    if (!s.AnyChannel() && s.Channel() != (address >> 5)) continue;
    if (s.target != DeviceSelector::kAny && s.target != target) continue;
    if (s.logical != DeviceSelector::kAny && s.logical != lun) continue;
    return true;
  }
  return false;
}

} // namespace host
