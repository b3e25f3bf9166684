/*
 * Finds a running long operation by asking a caller-supplied function for one logical-device page
 * after another. find_long_operation makes up to two passes, and the first page in which
 * page_operation sees an operation ends the search. Nothing is kept between calls.
 */
#include "server/longop_search.h"

#include <algorithm>

#include "protocol/bytes.h"

namespace kivserv {

namespace {

constexpr size_t kFlags = 9, kDrive = 12, kSize = 40;
constexpr uint16_t kLastDrive = 31;

struct FlagRow {
  uint8_t bit;
  uint8_t operation;
  size_t position_at; // low word of a 64-bit position
};
// In order of precedence.
constexpr FlagRow kFlagRows[] = {
    {0x02, kOpRebuild, 152},
    {0x01, kOpConsistencyCheck, 144},
    {0x10, kOpExpansion, 176},
};

// One pass over [from, stop); the operation found, or nullopt when the pass
// ended without one.
std::optional<LongOperation> search_pass(uint16_t from, uint16_t stop, const AskLogDev &ask) {
  LogDevPage page;
  for (uint16_t n = from; n < stop;) {
    page.fill(0);
    if (!ask(n, page)) return std::nullopt;
    const uint16_t drive = proto::get_u16le(&page[kDrive]);
    if (drive < n || drive >= stop) return std::nullopt;
    if (auto op = page_operation(page)) return op;
    // Missing drives are skipped: asked for 2 and answered with 5, the pass goes on at 6.
    n = uint16_t(drive + 1);
  }
  return std::nullopt;
}

} // namespace

std::optional<LongOperation> page_operation(const LogDevPage &page) {
  for (const FlagRow &r : kFlagRows) {
    if (!(page[kFlags] & r.bit)) continue;
    LongOperation op;
    op.drive = proto::get_u16le(&page[kDrive]);
    op.operation = r.operation;
    op.size = proto::get_u32le(&page[kSize]);
    op.remaining = op.size - proto::get_u32le(&page[r.position_at]);
    return op;
  }
  return std::nullopt;
}

std::optional<LongOperation> find_long_operation(uint8_t start, const AskLogDev &ask) {
  if (auto op = search_pass(start, kLastDrive + 1, ask)) return op;
  // A pass from 0 has already covered all drives; going on would turn 0 - 1 into 65535, capped to
  // 32, and repeat it.
  if (start == 0) return std::nullopt;
  // The cap matters for a start above 31, whose first pass is empty: 40 gives min(39, 32) = 32.
  return search_pass(0, std::min<uint16_t>(start - 1, kLastDrive + 1), ask);
}

} // namespace kivserv
