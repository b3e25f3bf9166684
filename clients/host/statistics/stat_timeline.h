// The sample timeline of the Statistics View: trace time, the current
// sample period and its accumulation into the items, the stored samples'
// time stamps, the pause gaps, the line graph's time window and the time
// base for printing times. All times are trace ticks of 10 ms (24-bit
// values from the daemon's absolute-time records, grown by deltas).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "clients/host/statistics/stat_item.h"

namespace host {

// Flag bits of StatTimeline::flags.
namespace timeline_flags {
inline constexpr uint32_t kLiveSource = 0x01;   // the server's live trace, not a saved file
inline constexpr uint32_t kItemsChanged = 0x02; // the Settings page's
inline constexpr uint32_t kAccumulating = 0x04;
inline constexpr uint32_t kIntervalSeen = 0x08;
inline constexpr uint32_t kTracing = 0x10;     // tracing enabled on the server
inline constexpr uint32_t kHistoryOpen = 0x20; // the history file is open
inline constexpr uint32_t kBarGraph = 0x40;    // the Bar Graph page is in the sheet
inline constexpr uint32_t kSynchronised = 0x80;
} // namespace timeline_flags

// Graph kinds.
inline constexpr uint8_t kGraphNone = 0, kGraphLine = 1, kGraphBar = 2, kGraphPie = 3;

struct TraceGap {
  uint32_t pause = 0;
  uint32_t resume = 0;
  uint32_t Length() const { return resume - pause; }
};

class StatTimeline {
public:
  static constexpr size_t kMaxGaps = 64;
  // Tolerance of a period's end (200 ms).
  static constexpr uint32_t kPeriodSlack = 20;

  StatTimeline() { Reset(); }

  int32_t itemCount = 0;
  int32_t firstShown = 0, lastShown = 0;
  uint32_t sampleCount = 0;
  uint32_t totalSamples = 0;
  std::vector<uint32_t> times; // capacity entries
  uint32_t decodePos = 0;
  uint32_t pageIndex = 0;
  uint32_t now = 0;
  uint32_t periodStart = 0;
  int32_t skipPeriods = 0;
  int32_t gapCount = 0;
  std::array<TraceGap, kMaxGaps> gaps{};
  uint32_t firstTime = 0, lastTime = 0;
  uint32_t windowStart = 0, windowEnd = 0;
  uint32_t baseSeconds = 0, baseTicks = 0;
  uint16_t samplePeriod = 0;
  uint16_t traceInterval = 0;
  uint32_t capacity = 0;
  int32_t shownPoints = 1;
  int32_t live = 1;
  uint32_t flags = 0;
  uint32_t ticksPerStep = 0;
  int32_t scrollRange = 0;
  uint8_t graphKind = kGraphNone;
  // An interval record came: the period under way restarts once one trace
  // interval from intervalAt has gone by (NewInterval).
  bool intervalRestart = false;
  uint32_t intervalAt = 0;
  int32_t scrollStep = 1;
  int32_t scrollStepPixels = 20;
  std::vector<std::unique_ptr<StatItem>> items;

  bool Accumulating() const { return flags & timeline_flags::kAccumulating; }

  // The initial state: counters, times and periods 0, no samples, live,
  // flags 0x01 | 0x02 | 0x40. The items stay.
  void Reset();
  // The line graph's arrays: capacity time stamps and samples per item, zeroed.
  void Allocate(uint32_t newCapacity);
  // The arrays at a new capacity with the newest stored samples kept (as
  // many as fit); the items' figures stay.
  void Resize(uint32_t newCapacity);

  // An absolute-time record (8 bytes): calendar seconds and the 24-bit tick.
  void SetTimeBase(std::span<const uint8_t, 8> record);
  // One call per time or delta record: closes the period when it has
  // elapsed and turns the counters into one value per item.
  void SampleStep();
  // An interval record at the present time: the daemon reads the counters
  // of the new interval's first statistics pass into no record, so the
  // period that would take them in was not measured. While accumulating
  // (and no pause is being stepped over), the time records of that first
  // interval close no period, and the first one at its end starts the
  // period afresh, without a value.
  void NewInterval();
  // The line graph's samples of the closed period.
  void StoreSample();
  void RestartPeriod();
  // The replay pass's form of SampleStep: times and gaps only.
  void MarkStep();
  void ClearCounts();
  void ClearWindow();
  // A pause: the pause time of the next gap (the oldest gap goes when all 64 are used).
  void NotePause();
  // The resume time of the open gap; counts it, unless the same gap is
  // already counted (a replay scans a window of the history again).
  void NoteResume();

  // ---- Time window (line graph; steps are units of ticksPerStep) ----
  void SetScale(uint32_t unit);
  void MoveWindowTo(uint32_t time, uint32_t position);
  void MoveWindowEnd();
  void FitWindow(const StatItem &item);
  void ScrollRange();
  int32_t ScrollPosition() const;
  struct Point {
    uint32_t time = 0;
    uint32_t value = 0;
  };
  // The sample under x of a graph whose plot starts at left and draws
  // pixelsPerStep pixels a step; time 0 and value 0 outside the window.
  Point TimeAtPoint(int32_t x, int32_t left, int32_t pixelsPerStep, const StatItem &item) const;
  // " h:m:s" of trace time t in local time, from the last time base.
  std::string FormatTime(uint32_t t) const;

  // The item's rate of the closed period: its operation's value x 100 per
  // tick count, in 64 bits, kept below kNoValue.
  uint32_t Rate(const StatItem &item) const;

private:
  bool PeriodElapsed() const;
  void ClearItemCounts();
  // Gap lengths inside [from, to].
  uint64_t GapsWithin(uint32_t from, uint32_t to) const;
  // The end of a window from start over steps of sampled time: pauses take
  // no width, so every pause inside it (however long) moves the end on by
  // its length; at most lastTime.
  uint32_t WindowEnd(uint32_t start, uint32_t steps) const;
};

} // namespace host
