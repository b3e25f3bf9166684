// One watched quantity of the Statistics View: the devices it adds up
// (DeviceSelector), the operation that turns its two period counters into
// a value, how the line graph draws it, and the values the graphs show.
// Plain data with small operations; the Settings page makes and edits
// items, the trace decoder feeds them, the graph pages read them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One device of an item (3 bytes as the settings file stores it).
struct DeviceSelector {
  static constexpr uint8_t kAnyController = 31;
  static constexpr uint8_t kAnyChannelByte = 0xE0; // bits 5-7 all set
  static constexpr uint8_t kAny = 255;             // target or logical drive

  uint8_t address = 0xFF; // bits 0-4 controller, bits 5-7 channel
  uint8_t target = kAny;
  uint8_t logical = kAny;

  uint8_t Controller() const { return address & 0x1F; }
  uint8_t Channel() const { return address >> 5; }
  bool AnyController() const { return Controller() == kAnyController; }
  bool AnyChannel() const { return address >= kAnyChannelByte; }

  static DeviceSelector Physical(uint8_t controller, uint8_t channel, uint8_t target) {
    return {uint8_t((controller & 0x1F) | (channel << 5)), target, kAny};
  }
  static DeviceSelector Logical(uint8_t controller, uint8_t drive) {
    return {uint8_t((controller & 0x1F) | kAnyChannelByte), kAny, drive};
  }
  bool operator==(const DeviceSelector &) const = default;
};

// Item flags: the device kind and the counter families the operation needs.
namespace item_flags {
inline constexpr uint8_t kPhysical = 0x01;
inline constexpr uint8_t kReadCount = 0x02, kReadKb = 0x04, kReadHits = 0x08, kWriteCount = 0x10, kWriteKb = 0x20;
} // namespace item_flags

// The operations, by the index an item stores (the Settings page's combo order).
enum StatOperation : uint8_t {
  kOpReads = 0,
  kOpReadKb = 1,
  kOpReadCacheHit = 2,
  kOpWrites = 3,
  kOpWritesKb = 4,
  kOpPercentRead = 5,
  kOpPercentWrite = 6,
  kOpReadWrite = 7,
  kOpPercentReadKb = 8,
  kOpPercentWriteKb = 9,
  kOpRkbWkb = 10,
};
inline constexpr size_t kOperationCount = 11;
struct OperationEntry {
  const char *text;
  uint8_t families; // item_flags the operation's counters come from
};
extern const std::array<OperationEntry, kOperationCount> kOperations;
// The operation's text, or "" for an index outside the table.
std::string_view OperationText(uint8_t operation);

inline constexpr uint32_t kNoValue = 0xFFFFFFFF;      // a sample or period without a value (a pause)
inline constexpr uint32_t kLargestValue = 0xFFFFFFFE; // stored values stay below kNoValue
inline constexpr uint32_t kNoMinimum = 0x0FFFFFFF;    // a minimum not set yet

class StatItem {
public:
  StatItem() { Reset(); }

  std::vector<DeviceSelector> selectors;
  std::string name;
  uint8_t flags = 0;
  uint8_t penStyle = 0; // 0 solid, 6 inside frame, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot
  uint8_t colour = 0;
  uint8_t operation = 0;
  uint8_t itemKind = 0;
  std::vector<uint32_t> samples; // one per stored sample of the line graph; kNoValue = none
  uint32_t countA = 0;           // read side of the current period; kNoValue: a period without a value
  uint32_t countB = 0;           // write side
  uint8_t visible = 1;
  float yUnit = 1.0f;
  int32_t yOffset = 0;
  uint8_t yAutoscale = 1;
  uint32_t value = 0;
  uint32_t screenAvg = 0, screenMin = kNoMinimum, screenMax = 0;
  uint32_t fullAvg = 0, fullMin = kNoMinimum, fullMax = 0;
  double valueSum = 0;
  double percentValue = 0;

  bool Physical() const { return flags & item_flags::kPhysical; }
  // Pen width: 2 for the inside-frame style, else 1.
  int PenWidth() const { return penStyle == 6 ? 2 : 1; }

  // The value fields and both counters back to their initial values.
  void Reset();
  // The values of one period (replay): value, screen average, maximum,
  // running sum and counters 0, screen minimum unset.
  void ClearPeriod();
  // The operation's value of the counters: A, B, A + B, or a percentage
  // of A + B (0 when A + B is 0); 0 for an unknown operation. In 64 bits:
  // two full counters neither wrap nor overflow the percentages.
  uint64_t Value() const;
  // The Y unit that lets 100 units cover v (v = screenMax); a zero result
  // leaves yUnit alone.
  void AutoscaleUnit(uint32_t v);
  // The bar and pie graphs' scale grows (never shrinks) to cover v.
  void RaiseScale(uint32_t v);
  // The line graph's screen statistics over samples first..last
  // (exclusive): value is the last sample with a value, screenMin,
  // screenMax and screenAvg those of the samples with a value (their sum in
  // percentValue), each computed afresh for the window; a window without a
  // value leaves value, screenMax and screenAvg 0 and screenMin unset.
  void ScreenStatistics(int32_t first, int32_t last);

  // Same name, flags, operation and item kind (colour and pen do not count).
  static bool SameDevices(const StatItem &a, const StatItem &b);
  static bool SameDeviceType(const StatItem &a, const StatItem &b) { return a.Physical() == b.Physical(); }
  // Every selector of trial is covered by some selector of item in each of
  // the four tests (controller, channel, target, logical drive) separately.
  static bool Covers(const StatItem &item, const StatItem &trial);
  // Whether a counter record (its bytes 1-3: address, target, LUN or
  // logical drive) counts for this item, for a record type's mask.
  bool Match(uint8_t address, uint8_t target, uint8_t lun, uint8_t mask) const;
};

} // namespace host
