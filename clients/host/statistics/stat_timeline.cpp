/*
 * Keeps the trace clock, closes sample periods into item values and works out which stretch of
 * samples the line graph shows. SampleStep compares now with periodStart, turns the counters into
 * rates and, for the line graph, passes them on to StoreSample; MarkStep walks the same periods
 * for times and gaps only. The entries of times and of each item's samples share one index, so
 * they must be stored, shifted and resized together. Pauses are kept as gaps, which the window and
 * scroll methods leave out of the sampled time. Allocate has to run before samples can be stored.
 */
#include "clients/host/statistics/stat_timeline.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "clients/host/statistics/trace_records.h"
#include "protocol/bytes.h"

namespace host {

using namespace timeline_flags;

namespace {
constexpr uint32_t kWindowSteps = 27; // steps of a full window
constexpr uint32_t kMoveSteps = 26;   // steps after a moved window's start
constexpr uint32_t kFitSteps = 25;    // steps before a fitted window's end
} // namespace

void StatTimeline::Reset() {
  itemCount = int32_t(items.size());
  firstShown = lastShown = 0;
  sampleCount = totalSamples = 0;
  times.clear();
  decodePos = pageIndex = now = periodStart = 0;
  skipPeriods = gapCount = 0;
  gaps = {};
  firstTime = lastTime = windowStart = windowEnd = 0;
  baseSeconds = baseTicks = 0;
  samplePeriod = traceInterval = 0;
  // With no capacity StoreSample only clears the counters, until Allocate or Resize provides
  // arrays.
  capacity = 0;
  shownPoints = 1;
  live = 1;
  flags = kLiveSource | kItemsChanged | kBarGraph;
  ticksPerStep = 0;
  scrollRange = 0;
  graphKind = kGraphNone;
  intervalRestart = false;
  intervalAt = 0;
  scrollStep = 1;
  scrollStepPixels = 20;
}

void StatTimeline::Allocate(uint32_t newCapacity) {
  capacity = newCapacity;
  times.assign(capacity, 0);
  for (auto &item : items) {
    item->samples.assign(capacity, 0);
    // This also drops the full figures and the Y scale, which Resize keeps.
    item->Reset();
  }
}

// Going from 100 held samples to a capacity of 60 drops 40: old entry 40 becomes entry 0, and a
// firstShown of 70 becomes 30. An index that pointed at a dropped sample moves to 0.
void StatTimeline::Resize(uint32_t newCapacity) {
  const uint32_t held = std::min<uint32_t>(sampleCount, uint32_t(times.size()));
  const uint32_t kept = std::min(held, newCapacity);
  const uint32_t dropped = held - kept; // the oldest go when fewer fit
  const auto keep = [&](std::vector<uint32_t> &array) {
    std::vector<uint32_t> next(newCapacity, 0);
    for (uint32_t i = 0; i < kept && dropped + i < array.size(); ++i) next[i] = array[dropped + i];
    array.swap(next);
  };
  keep(times);
  for (auto &item : items) keep(item->samples);
  capacity = newCapacity;
  sampleCount = kept;
  const int32_t last = std::max<int32_t>(int32_t(kept) - 1, 0);
  firstShown = std::clamp<int32_t>(firstShown - int32_t(dropped), 0, last);
  lastShown = std::clamp<int32_t>(lastShown - int32_t(dropped), firstShown, last);
}

void StatTimeline::SetTimeBase(std::span<const uint8_t, 8> record) {
  baseSeconds = proto::get_u32le(&record[4]);
  // The tick is stored high byte first, unlike the seconds: bytes 01 02 03 give 0x010203. Both are
  // kept as a pair because FormatTime measures from them.
  baseTicks = uint32_t(record[1]) << 16 | uint32_t(record[2]) << 8 | record[3];
  now = baseTicks;
}

// With periodStart 1000 and samplePeriod 100, the period closes from tick 1081 on, as the slack of
// 20 lets a slightly early record end it. The signed 64-bit sum keeps a period shorter than the
// slack from wrapping below zero.
bool StatTimeline::PeriodElapsed() const {
  // A period of no ticks closes nothing: its rate would divide by zero.
  return now != periodStart && int64_t(now) > int64_t(periodStart) + samplePeriod - int64_t(kPeriodSlack);
}

void StatTimeline::ClearItemCounts() {
  for (auto &item : items) item->countA = item->countB = 0;
}

// Ticks are 10 ms, so the factor 100 makes this a rate per second: 50 reads in 200 ticks give 25.
// The cap keeps a huge rate from being read as kNoValue.
uint32_t StatTimeline::Rate(const StatItem &item) const {
  const uint64_t ticks = now > periodStart ? now - periodStart : 0;
  if (!ticks) return 0;
  return uint32_t(std::min<uint64_t>(item.Value() * 100 / ticks, kLargestValue));
}

void StatTimeline::NotePause() {
  if (size_t(gapCount) >= kMaxGaps) { // the oldest gap makes room
    std::copy(gaps.begin() + 1, gaps.end(), gaps.begin());
    gapCount = int32_t(kMaxGaps - 1);
  }
  // The gap is not counted until NoteResume, so a second pause before that overwrites this time.
  gaps[size_t(gapCount)].pause = now;
}

void StatTimeline::NoteResume() {
  if (size_t(gapCount) >= kMaxGaps) {
    std::copy(gaps.begin() + 1, gaps.end(), gaps.begin());
    gapCount = int32_t(kMaxGaps - 1);
  }
  TraceGap &gap = gaps[size_t(gapCount)];
  gap.resume = now;
  // A gap found again stays uncounted, and its slot is reused by the next pause.
  for (int32_t g = 0; g < gapCount; ++g)
    if (gaps[size_t(g)].pause == gap.pause && gaps[size_t(g)].resume == gap.resume) return;
  ++gapCount;
}

void StatTimeline::NewInterval() {
  intervalRestart = true;
  intervalAt = now;
}

void StatTimeline::SampleStep() {
  if (intervalRestart) {
    // With intervalAt 5000 and traceInterval 200, records before tick 5180 return here and close
    // nothing; the first from 5180 on restarts the period with empty counters. A clock that went
    // back behind intervalAt ends the wait as well.
    if (Accumulating() && !skipPeriods) {
      // The first interval after the record was drained, not measured.
      const bool over = now < intervalAt || int64_t(now) >= int64_t(intervalAt) + traceInterval - int64_t(kPeriodSlack);
      if (!over) return;
      intervalRestart = false;
      periodStart = now;
      ClearItemCounts();
      return;
    }
    // Not accumulating, the first closed period starts afresh anyway; a
    // pause's skipped periods cover the unmeasured one.
    intervalRestart = false;
  }
  if (PeriodElapsed()) {
    if (!Accumulating()) {
      // The first closed period after an interval record starts the
      // accumulation without a value.
      if (flags & kIntervalSeen) {
        if (live && graphKind == kGraphLine) {
          firstTime = lastTime = windowStart = windowEnd = now;
          gapCount = 0;
        }
        RestartPeriod();
        ClearItemCounts();
        flags |= kAccumulating;
      }
      periodStart = now;
    } else {
      bool gap = false;
      if (skipPeriods) {
        // With skipPeriods at 2, the first elapsed period is thrown away here and the second
        // becomes the gap's period. The counters need no clearing on this return, since the gap's
        // period discards them too.
        if (--skipPeriods) { // the period the pause fell in is discarded
          periodStart = now;
          return;
        }
        // The marker makes StoreSample store kNoValue, which breaks the run of samples at the
        // pause; the bar and pie branch passes over such items.
        for (auto &item : items) item->countA = kNoValue; // the gap's period
        if (live) NoteResume();
        gap = true;
      }
      if (live) lastTime = now;
      // A pause is no sample: its gap counts in no average.
      if (!gap && (live || graphKind != kGraphLine)) ++totalSamples;
      if (graphKind == kGraphLine) {
        StoreSample();
      } else {
        for (auto &item : items) {
          if (item->countA == kNoValue) continue;
          const uint32_t v = Rate(*item);
          // The pie graph adds up all periods, while the bar graph shows the latest one against a
          // scale that only grows.
          if (graphKind == kGraphPie) item->valueSum += v;
          if (graphKind == kGraphBar) {
            item->value = v;
            item->fullMax = std::max(item->fullMax, v);
            item->RaiseScale(item->fullMax);
          }
        }
      }
      ClearItemCounts();
      periodStart = now;
    }
  }
  if (!Accumulating() || now < periodStart) { // the time went back: the period starts over
    periodStart = now;
    ClearItemCounts();
  }
  // A call that gets this far drops any pending skip; only the early return in the skip branch
  // carries one to the next record.
  skipPeriods = 0;
}

void StatTimeline::StoreSample() {
  if (!capacity || times.size() < capacity) { // no arrays yet: nothing to store
    ClearItemCounts();
    return;
  }
  // Decided once for all arrays, and sampleCount grows only after the last store, so a time and
  // its samples land at the same index.
  const bool full = sampleCount >= capacity;
  const auto store = [&](std::vector<uint32_t> &array, uint32_t v) {
    // An item with a shorter array is padded with zeros to line up with times.
    if (array.size() < capacity) array.resize(capacity, 0);
    if (!full) {
      array[sampleCount] = v;
    } else {
      // When full, the oldest sample falls out and the newest takes the last place.
      std::copy(array.begin() + 1, array.begin() + capacity, array.begin());
      array[capacity - 1] = v;
    }
  };
  store(times, now);
  for (auto &item : items) {
    const uint32_t v = item->countA == kNoValue ? kNoValue : Rate(*item);
    store(item->samples, v);
    if (live && v != kNoValue) {
      item->fullMax = std::max(item->fullMax, v);
      item->fullMin = std::min(item->fullMin, v);
      item->valueSum += v;
      // A pause adds to neither the sum nor the count: rates 10 and 20 around a gap average 15.
      if (totalSamples) item->fullAvg = uint32_t(item->valueSum / totalSamples);
    }
    item->countA = item->countB = 0;
  }
  if (!full) ++sampleCount;
}

void StatTimeline::RestartPeriod() { periodStart = windowStart = now; }

// Follows the start and skip rules of SampleStep but leaves items and samples untouched. Here
// lastTime moves with nearly every record, not only when a period closes.
void StatTimeline::MarkStep() {
  if (PeriodElapsed()) {
    if (!Accumulating()) {
      if (flags & kIntervalSeen) {
        firstTime = windowStart = now;
        gapCount = 0;
        flags |= kAccumulating;
      }
    } else if (skipPeriods) {
      if (--skipPeriods) {
        periodStart = now;
        return;
      }
      NoteResume();
    }
    periodStart = now;
  }
  lastTime = now;
  if (!Accumulating()) periodStart = now;
  skipPeriods = 0;
}

void StatTimeline::ClearCounts() {
  decodePos = pageIndex = 0;
  firstShown = lastShown = 0;
  sampleCount = 0;
  shownPoints = 1;
}

// Goes further than ClearCounts: the gaps and the total go too, and accumulation stops.
// kIntervalSeen stays, so the next elapsed period can start it again.
void StatTimeline::ClearWindow() {
  flags &= ~kAccumulating;
  intervalRestart = false;
  decodePos = pageIndex = sampleCount = totalSamples = 0;
  firstShown = lastShown = gapCount = 0;
  shownPoints = 1;
}

// ---- Time window ----

uint64_t StatTimeline::GapsWithin(uint32_t from, uint32_t to) const {
  // Only gaps lying wholly inside count; one that crosses either end adds nothing. The order test
  // keeps Length from wrapping.
  uint64_t total = 0;
  for (int32_t g = 0; g < gapCount; ++g)
    if (gaps[size_t(g)].pause >= from && gaps[size_t(g)].resume <= to && gaps[size_t(g)].resume >= gaps[size_t(g)].pause)
      total += gaps[size_t(g)].Length();
  return total;
}

uint32_t StatTimeline::WindowEnd(uint32_t start, uint32_t steps) const {
  // With start 1000, 27 steps of 100 ticks end at 3700. A gap from 2000 to 2500 moves that to
  // 4200, which now takes in a gap from 4000 to 4100 and gives 4300, if lastTime allows.
  uint64_t end = uint64_t(start) + uint64_t(steps) * ticksPerStep;
  // Gaps lie in time order: each that begins before the end reached so far
  // adds the part of it after the start (a window may start in a pause).
  for (int32_t g = 0; g < gapCount && end < lastTime; ++g) {
    const TraceGap &gap = gaps[size_t(g)];
    if (gap.resume < gap.pause || gap.resume <= start || gap.pause >= end) continue;
    end += gap.resume - std::max(gap.pause, start);
  }
  return uint32_t(std::min<uint64_t>(end, lastTime));
}

void StatTimeline::SetScale(uint32_t unit) {
  ticksPerStep = unit & 0xFFFF;
  // A live window gets its end from FitWindow instead.
  if (!live) windowEnd = WindowEnd(windowStart, kWindowSteps);
}

void StatTimeline::MoveWindowTo(uint32_t time, uint32_t position) {
  // The clock itself is set back, so that decoding can go on from position as if the trace had
  // just reached this time.
  windowStart = now = periodStart = time;
  intervalRestart = false; // the period starts afresh here
  windowEnd = WindowEnd(time, kMoveSteps);
  decodePos = position;
  pageIndex = position / kTracePageSize;
}

void StatTimeline::MoveWindowEnd() {
  windowEnd = WindowEnd(windowStart, kWindowSteps);
  // With both flags gone, SampleStep starts accumulating only after an interval has been seen
  // again.
  flags &= ~(kAccumulating | kIntervalSeen);
  intervalRestart = false;
  decodePos = pageIndex = 0;
}

void StatTimeline::FitWindow(const StatItem &item) {
  const uint32_t n = std::min<uint32_t>(sampleCount, uint32_t(times.size()));
  if (n == 0) {
    if (live) windowEnd = windowStart;
    firstShown = lastShown = 0;
    shownPoints = 1;
    return;
  }
  if (live) {
    windowEnd = times[n - 1];
    int64_t start = int64_t(windowEnd) - int64_t(kFitSteps) * ticksPerStep;
    // Newest first, because each gap moves start back and may bring an older one into the window.
    // From 2500, a gap of 400 ticks gives 2100, which then reaches a gap ending at 2300.
    for (int32_t g = gapCount - 1; g >= 0; --g) {
      const TraceGap &gap = gaps[size_t(g)];
      if (int64_t(gap.resume) >= start && gap.pause <= windowEnd) start -= int64_t(gap.resume) - gap.pause;
    }
    windowStart = start <= 0 ? times[0] : uint32_t(start);
  }
  const auto noValue = [&](uint32_t i) { return i < item.samples.size() && item.samples[i] == kNoValue; };
  // The first shown sample lies after windowStart, has a value and does not directly follow a
  // sample without one, so the window never opens on a pause.
  uint32_t i = 0;
  while (i < n && times[i] <= windowStart) ++i;
  while (i < n && (noValue(i) || (i > 0 && noValue(i - 1)))) ++i;
  if (i < n) {
    if (live) windowStart = times[i];
    firstShown = int32_t(i);
    uint32_t last = i;
    while (last < n - 1 && times[last] < windowEnd) ++last;
    lastShown = int32_t(last);
    // Counts the stretches between samples, less one per pause inside: samples 10 to 20 with one
    // gap give 9.
    int32_t points = lastShown - firstShown;
    for (int32_t g = 0; g < gapCount; ++g)
      if (gaps[size_t(g)].pause >= times[i] && gaps[size_t(g)].resume <= times[last]) --points;
    shownPoints = points;
    if (shownPoints > 0) return;
  }
  // Nothing drawable was found, so the window falls back to the last two samples, or to the only
  // one.
  windowEnd = times[n - 1];
  windowStart = n > 1 ? times[n - 2] : times[n - 1];
  lastShown = int32_t(n - 1);
  firstShown = n > 1 ? int32_t(n - 2) : 0;
  shownPoints = 1;
}

void StatTimeline::ScrollRange() {
  // ticksPerStep is 0 after Reset, so at least 1 is used for the division.
  const uint32_t step = std::max<uint32_t>(ticksPerStep, 1);
  int64_t range = int64_t(lastTime) - int64_t(firstTime);
  if (range < 0) range = 0;
  range -= int64_t(GapsWithin(firstTime, lastTime));
  // What is left after one full window can be scrolled: 9000 sampled ticks at 100 a step give 90 -
  // 27 = 63.
  range = std::max<int64_t>(range / step - kWindowSteps, 0);
  if (range < 0x7FFF) {
    scrollRange = int32_t(range);
    scrollStep = 1;
  } else {
    // Rounded up so that the capped range still spans everything: 100000 steps give a scrollStep
    // of 4.
    scrollStep = int32_t(range / 32766 + (range % 32766 ? 1 : 0));
    scrollRange = 32766;
  }
  scrollStepPixels = 20 * scrollStep;
}

int32_t StatTimeline::ScrollPosition() const {
  // A window at the end of the trace sits at the far end, whatever the division below would round
  // to.
  if (windowEnd == lastTime) return scrollRange;
  const uint32_t step = std::max<uint32_t>(ticksPerStep, 1);
  int64_t offset = int64_t(windowStart) - int64_t(firstTime) - int64_t(GapsWithin(firstTime, windowStart));
  return int32_t(std::clamp<int64_t>(offset / step, 0, scrollRange));
}

StatTimeline::Point StatTimeline::TimeAtPoint(int32_t x, int32_t left, int32_t pixelsPerStep,
                                              const StatItem &item) const {
  // An x left of the plot would wrap in the unsigned arithmetic below, and zero pixels would
  // divide by zero.
  if (x < left || pixelsPerStep <= 0) return {};
  // With 20 pixels and 100 ticks a step, a point 100 pixels into the plot lies 500 ticks after
  // windowStart.
  uint64_t t = uint64_t(x - left) * ticksPerStep / uint32_t(pixelsPerStep) + windowStart;
  if (t > windowEnd) return {};
  // The drawing gives pauses no width: a point after a gap lies later by its length.
  for (int32_t g = 0; g < gapCount; ++g) {
    const TraceGap &gap = gaps[size_t(g)];
    if (gap.resume >= windowStart && gap.pause <= t && gap.resume >= gap.pause) t += gap.Length();
  }
  const uint32_t n = std::min<uint32_t>(sampleCount, uint32_t(times.size()));
  for (uint32_t k = uint32_t(std::max(firstShown, 0)); k < n; ++k) {
    if (times[k] < t) continue;
    Point p;
    // A sample is stamped at the end of its period, so the time before it is given as the start.
    p.time = k > uint32_t(std::max(firstShown, 0)) ? times[k - 1] : windowStart;
    if (k < item.samples.size()) {
      p.value = item.samples[k];
      // On a pause the sample after it is shown instead.
      if (p.value == kNoValue && k + 1 < n && k + 1 < item.samples.size()) p.value = item.samples[k + 1];
    }
    return p;
  }
  return {};
}

std::string StatTimeline::FormatTime(uint32_t t) const {
  // The signed difference also handles times before the base: 250 ticks earlier gives 2 seconds
  // less, as the division cuts toward zero.
  const std::time_t calendar = std::time_t(int64_t(baseSeconds) + (int64_t(t) - int64_t(baseTicks)) / 100);
  std::tm local{};
  localtime_r(&calendar, &local);
  char text[32];
  std::snprintf(text, sizeof text, " %d:%d:%d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

} // namespace host
