// The walk over trace records that the decoder, the replay and the file
// checks share: page ends, records cut by the end of the bytes held, and a
// visitor that stops the walk.
#include <gtest/gtest.h>

#include "tests/clients/host_statistics_tests/trace_pages.h"

namespace {

using namespace stattest;
using host::TracePages;
using host::TraceRecord;
using host::TraceWalk;

struct Walked {
  std::vector<uint8_t> types;
  TraceWalk end;
};

Walked Walk(const Bytes &bytes, TracePages pages, uint8_t stopAt = 0xFF, TraceWalk from = {}) {
  Walked w;
  w.end = host::WalkTraceRecords(bytes, from, pages, [&](const TraceRecord &r) {
    EXPECT_EQ(r.bytes.size(), host::TraceRecordLength(r.type));
    EXPECT_EQ(r.bytes.data() + r.bytes.size(), bytes.data() + r.next);
    if (r.type == stopAt) return false;
    w.types.push_back(r.type);
    return true;
  });
  return w;
}

TEST(TraceWalk, PagesRecordsAndStops) {
  namespace perf = proto::perf;
  const Bytes two = Join({Page({Interval(1), At(5)}), Page({Delta(3), Reads(0, 0, 1, 2)}, false)});
  const uint32_t second = uint32_t(host::kTracePageSize);
  // A type of 64 or more ends its page like type 13.
  Bytes unknown = Page({Delta(1)}, false);
  unknown.push_back(0x47);
  unknown.resize(host::kTracePageSize, 0);
  unknown = Join({unknown, Page({Delta(2)}, false)});
  // A header cut by the end of the bytes: never read, the walk ends at its start.
  Bytes cutHeader = Page({Delta(1), proto::perf_header()}, false);
  cutHeader.pop_back();
  struct Case {
    const char *what;
    const Bytes &bytes;
    TracePages pages;
    uint8_t stopAt;
    std::vector<uint8_t> types;
    uint32_t pos, page;
    bool stopped;
  };
  const uint32_t deltaEnd = perf::kTimeDeltaSize;
  const Case cases[] = {
      {"pages in turn", two, TracePages::Many, 0xFF,
       {perf::kInterval, perf::kAbsTime, perf::kTimeDelta, 0x22}, uint32_t(two.size()), 1, false},
      {"one page", two, TracePages::One, 0xFF, {perf::kInterval, perf::kAbsTime}, 12, 0, false},
      {"unknown type ends the page", unknown, TracePages::Many, 0xFF, {perf::kTimeDelta, perf::kTimeDelta},
       second + deltaEnd, 1, false},
      {"stopped on the second page", two, TracePages::Many, 0x22, {perf::kInterval, perf::kAbsTime, perf::kTimeDelta},
       second + deltaEnd, 1, true},
      {"cut record", cutHeader, TracePages::Many, 0xFF, {perf::kTimeDelta}, deltaEnd, 0, false},
  };
  for (const Case &c : cases) {
    const Walked w = Walk(c.bytes, c.pages, c.stopAt);
    EXPECT_EQ(w.types, c.types) << c.what;
    EXPECT_EQ(w.end.pos, c.pos) << c.what;
    EXPECT_EQ(w.end.page, c.page) << c.what;
    EXPECT_EQ(w.end.stopped, c.stopped) << c.what;
  }
}

} // namespace
