// How the Statistics View reads kivdrvd's performance-trace pages: the
// length of each record type (the daemon's own sizes, protocol/
// perf_records.h), the page rule, and the one walk over the records that
// the decoder, the replay, the fetch and the file checks share. A page
// holds records back to back from byte 0 and ends at a type-13 record, at
// a type of 64 or above, or at its data length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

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

// One whole record of a walk: its type, its bytes (TraceRecordLength of
// them) and the position just after it.
struct TraceRecord {
  uint8_t type = 0;
  std::span<const uint8_t> bytes;
  uint32_t next = 0;
};

// Where a walk stands: the byte position and the number of the page it
// is in (page k starts at k x 4096). stopped: the visitor ended the walk;
// pos is then still the start of the record that stopped it.
struct TraceWalk {
  uint32_t pos = 0;
  uint32_t page = 0;
  bool stopped = false;
};

// How a walk treats a record that ends a page: the buffer's pages follow
// one another (the walk goes on at the next page), or the walk covers one
// page only (it ends there).
enum class TracePages { Many, One };

// Walks the records of bytes from at: visit(const TraceRecord &) is called
// for every record that lies whole inside bytes and returns false to stop
// the walk at once. A record that would end past bytes ends the walk at
// its start (the length is checked before the record is read), so a walk
// never reads outside bytes.
template <typename Visit>
TraceWalk WalkTraceRecords(std::span<const uint8_t> bytes, TraceWalk at, TracePages pages, Visit &&visit) {
  const uint32_t end = uint32_t(bytes.size());
  while (at.pos < end) {
    const uint8_t type = bytes[at.pos];
    if (EndsTracePage(type)) {
      if (pages == TracePages::One) break;
      at.pos = uint32_t(++at.page * kTracePageSize);
      continue;
    }
    const uint32_t length = TraceRecordLength(type);
    if (length > end - at.pos) break; // the rest of it is not held
    const TraceRecord record{type, bytes.subspan(at.pos, length), at.pos + length};
    if (!visit(record)) {
      at.stopped = true;
      break;
    }
    at.pos = record.next;
  }
  return at;
}

} // namespace host
