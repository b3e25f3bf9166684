// The trace-record decoder: walks the page buffer record by record
// (WalkTraceRecords, trace_records.h), follows the trace time, adds the counter
// records of the matching devices to the items, and lets the timeline
// close sample periods. A record that would end past the bytes held is
// left for the next decode (the newest page is still being filled).
#include <algorithm>

#include "clients/host/statistics/statistics_model.h"
#include "protocol/bytes.h"

namespace host {

using namespace timeline_flags;
namespace perf = proto::perf;

namespace {

uint16_t U16(std::span<const uint8_t> r, size_t at) { return proto::get_u16le(&r[at]); }

// Counter width of a record: its low nibble's column (8, 16 or 32 bits).
uint32_t Counter(std::span<const uint8_t> r, size_t index, uint8_t type) {
  switch (type & 0x03) {
  case 0:
    return r[4 + index];
  case 1:
    return proto::get_u16le(&r[4 + index * 2]);
  default:
    return proto::get_u32le(&r[4 + index * 4]);
  }
}

bool IsCounterRecord(uint8_t type) {
  return (type >= perf::kPhysCounterFirst && type < perf::kPhysCounterFirst + perf::kCounterForms) ||
         (type >= perf::kLogCounterFirst && type < perf::kLogCounterFirst + perf::kCounterForms);
}

void AddSaturated(uint32_t &count, uint32_t add) {
  count = uint32_t(std::min<uint64_t>(uint64_t(count) + add, kLargestValue));
}

// The counters of one record as the decoder reads them.
struct Counts {
  uint32_t reads = 0, readKb = 0, readHits = 0, writes = 0, writeKb = 0;
};

enum class Form { Reads, Writes, Both, None };

Form FormOf(uint8_t type) {
  switch (type & 0x0F) {
  case 0x0: case 0x1: case 0x2: return Form::Reads;
  case 0x4: case 0x5: case 0x6: return Form::Writes;
  case 0x8: case 0x9: case 0xA: return Form::Both;
  default: return Form::None; // 0x?3, 0x?7, 0x?B: skipped by length
  }
}

Counts ReadCounts(std::span<const uint8_t> r, uint8_t type, Form form) {
  Counts c;
  const size_t width = (type & 0x03) == 0 ? 1 : (type & 0x03) == 1 ? 2 : 4;
  switch (form) {
  case Form::Reads:
    c.reads = Counter(r, 0, type);
    c.readKb = Counter(r, 1, type);
    c.readHits = r[4 + 2 * width];
    break;
  case Form::Writes:
    c.writes = Counter(r, 0, type);
    c.writeKb = Counter(r, 1, type);
    break;
  case Form::Both:
    c.reads = Counter(r, 0, type);
    c.readKb = Counter(r, 1, type);
    c.writes = Counter(r, 2, type);
    c.writeKb = Counter(r, 3, type);
    c.readHits = r[4 + 4 * width];
    break;
  case Form::None:
    break;
  }
  return c;
}

} // namespace

void StatisticsModel::AddCounters(uint8_t type, std::span<const uint8_t> record) {
  using namespace item_flags;
  const bool physical = type < perf::kLogCounterFirst;
  const Form form = FormOf(type);
  if (form == Form::None) return;
  // The record's mask: the device kind and the families it carries.
  static constexpr uint8_t kPhysMasks[] = {0x0F, 0x31, 0x3F};
  static constexpr uint8_t kLogMasks[] = {0x0E, 0x30, 0x3E};
  const uint8_t mask = (physical ? kPhysMasks : kLogMasks)[int(form)];
  const Counts c = ReadCounts(record, type, form);
  for (auto &item : timeline.items) {
    if (!item->Match(record[1], record[2], record[3], mask)) continue;
    const uint8_t f = item->flags;
    if (form != Form::Writes) {
      uint32_t a = 0;
      if (f & kReadCount) a = c.reads;
      else if (f & kReadKb || (physical && form == Form::Reads)) a = c.readKb;
      else if (!physical && (form == Form::Reads || f & kReadHits)) a = c.readHits;
      AddSaturated(item->countA, a);
    }
    if (form != Form::Reads) {
      uint32_t b = 0;
      if (f & kWriteCount) b = c.writes;
      else if (f & kWriteKb || form == Form::Writes) b = c.writeKb;
      AddSaturated(item->countB, b);
    }
  }
}

bool StatisticsModel::ReplayFull() {
  if (timeline.live || timeline.graphKind != kGraphLine) return false;
  if (timeline.sampleCount < timeline.capacity) {
    decodeMore = 1;
    return false;
  }
  decodeMore = 0;
  return true;
}

void StatisticsModel::DecodeTraceBuffer() {
  StatTimeline &t = timeline;
  const uint32_t end = std::min<uint32_t>(bufferBytes, uint32_t(buffer.size()));
  const TraceWalk walk = WalkTraceRecords(
      std::span<const uint8_t>(buffer.data(), end), {t.decodePos, t.pageIndex}, TracePages::Many,
      [&](const TraceRecord &record) {
        const std::span<const uint8_t> r = record.bytes;
        switch (record.type) {
        case perf::kPause:
          if (t.Accumulating()) {
            t.skipPeriods = 2;
            if (t.live) t.NotePause();
          }
          break;
        case perf::kAbsTime:
          t.SetTimeBase(r.first<8>());
          if (t.Accumulating()) t.SampleStep();
          return !ReplayFull();
        case perf::kTimeDelta:
          t.now += U16(r, 2);
          t.SampleStep();
          return !ReplayFull();
        case perf::kInterval:
          t.traceInterval = U16(r, 2);
          if (t.graphKind == kGraphLine && adaptSamplePeriod) adaptSamplePeriod();
          t.flags |= kIntervalSeen;
          t.NewInterval();
          break;
        default:
          if (IsCounterRecord(record.type)) AddCounters(record.type, r);
          break;
        }
        return true;
      });
  t.pageIndex = walk.page;
  // A full replay graph keeps decodePos where this decode began.
  if (!walk.stopped) t.decodePos = walk.pos;
}

void StatisticsModel::NoteMarkTime() {
  if (!markPending) return;
  if (markCount >= kMaxMarks) { // the oldest mark makes room
    std::copy(marks.begin() + 1, marks.end(), marks.begin());
    markCount = kMaxMarks - 1;
  }
  marks[markCount] = {timeline.now, markPeriod};
  ++markCount;
  markPending = false;
}

void StatisticsModel::ScanTraceMarks() {
  StatTimeline &t = timeline;
  const uint32_t end = std::min<uint32_t>(bufferBytes, uint32_t(buffer.size()));
  WalkTraceRecords(std::span<const uint8_t>(buffer.data(), end), {}, TracePages::Many, [&](const TraceRecord &record) {
    const std::span<const uint8_t> r = record.bytes;
    switch (record.type) {
    case perf::kPause:
      if (t.Accumulating()) {
        t.skipPeriods = 2;
        t.NotePause();
      }
      break;
    case perf::kAbsTime:
      t.SetTimeBase(r.first<8>());
      NoteMarkTime();
      if (t.Accumulating()) t.MarkStep();
      break;
    case perf::kTimeDelta:
      t.now += U16(r, 2);
      NoteMarkTime();
      t.MarkStep();
      break;
    case perf::kInterval:
      t.traceInterval = U16(r, 2);
      if (t.graphKind == kGraphLine && adaptSamplePeriod) adaptSamplePeriod();
      markPeriod = t.samplePeriod; // the next mark's, timed by the next time record
      markPending = true;
      t.flags |= kIntervalSeen;
      break;
    default:
      break;
    }
    return true;
  });
}

} // namespace host
