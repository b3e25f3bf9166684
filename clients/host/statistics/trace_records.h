// How the Statistics View reads kivdrvd's performance-trace pages: the
// length of each record type (the daemon's own sizes, protocol/
// perf_records.h) and the page rule. A page holds records back to back
// from byte 0 and ends at a type-13 record, at a type of 64 or above, or
// at its data length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/perf_records.h"

namespace host {

inline constexpr size_t kTracePageSize = proto::kPerfPageSize;

// The bytes a record of this type takes: its length for the types the
// daemon writes and the counter records, the whole page (4096) for other
// types below 64, 1 for the end-of-page record and the types that end a
// page.
uint32_t TraceRecordLength(uint8_t type);

inline bool EndsTracePage(uint8_t type) {
  return type == proto::perf::kEndOfPage || type >= proto::perf::kFirstUnknownType;
}

} // namespace host
