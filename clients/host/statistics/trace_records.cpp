/*
 * Gives the byte length of a trace record by its type, from a table built at compile time.
 */
#include "clients/host/statistics/trace_records.h"

#include <array>

namespace host {

namespace {

using namespace proto::perf;

constexpr std::array<uint32_t, kFirstUnknownType> BuildLengths() {
  std::array<uint32_t, kFirstUnknownType> t{};
  // A type given no length below keeps a whole page, 4096 bytes, rather than 0.
  for (auto &length : t) length = uint32_t(kTracePageSize);
  t[kHeader] = kHeaderSize;
  t[kType2] = kType2Size;
  t[3] = 128;
  t[4] = 4;
  t[kPause] = kPauseSize;
  t[6] = 8;
  t[kAbsTime] = kAbsTimeSize;
  t[kTimeDelta] = kTimeDeltaSize;
  t[9] = 256;
  t[kController] = kControllerSize;
  t[kPhysDev] = kPhysDevSize;
  t[kLogDev] = kLogDevSize;
  t[kEndOfPage] = 1;
  t[kDriverId] = kDriverIdSize;
  t[15] = 8;
  t[16] = 4;
  t[kInterval] = kIntervalSize;
  for (uint8_t i = 0; i < kCounterForms; ++i) {
    t[kPhysCounterFirst + i] = kCounterLengths[i];
    t[kLogCounterFirst + i] = kCounterLengths[i];
  }
  return t;
}

constexpr auto kLengths = BuildLengths();

} // namespace

// A type past the table's end counts as one byte, which also keeps the index in range.
uint32_t TraceRecordLength(uint8_t type) { return type < kLengths.size() ? kLengths[type] : 1; }

} // namespace host
