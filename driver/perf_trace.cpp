#include "driver/perf_trace.h"

#include <array>
#include <cstring>
#include <ctime>
#include <mutex>

#include "driver/dbg_log.h"
#include "driver/locks.h"
#include "driver/pools.h"
#include "driver/tka.h"
#include "driver/version.h"
#include "protocol/perf_records.h"
#include "protocol/status.h"

namespace kiv {

namespace st = proto::status;
using namespace trace_state;

namespace {

constexpr uint8_t kSlotInUse = 0x1, kSlotUnread = 0x2;
constexpr uint8_t kEndOfPage = 0x0D;
// The statistics pass adds a time delta at its end when the last time
// record is older than this.
constexpr uint32_t kPassDeltaHundredths = 10;

struct Slot {
  uint8_t flags = 0;
  uint32_t page_no = 0;
  uint32_t fill = 0;
  uint8_t *page = nullptr; // a descriptor-pool block, kept for the daemon's life
};

// Under the trace lock.
std::array<Slot, kTraceSlots> g_slots;
uint32_t g_current = 0; // index of the slot being filled
bool g_stats_timer = false;
bool g_drain_pass = false; // the next statistics pass records nothing
uint32_t g_new_interval = 0; // seconds of a new interval that pass writes; 0 none

std::mutex g_clock_lock;
std::function<uint32_t()> g_clock;

uint8_t state() { return tka().tka_TraceState.load(); }
void set_state(uint8_t s) { tka().tka_TraceState.store(s); }

void notify_page_waiters() {
  if (tka().tka_PerfWaitCnts.load() != 0) tracepage_cond().notify_all();
}

// Closes the current page: 0x0D at the fill position, zeros to its end.
void close_page(Slot &s) {
  if (s.fill < kTracePageSize) {
    s.page[s.fill] = kEndOfPage;
    std::memset(s.page + s.fill + 1, 0, kTracePageSize - s.fill - 1);
    s.fill = kTracePageSize;
  }
  s.flags |= kSlotInUse | kSlotUnread;
  notify_page_waiters();
}

void put(Slot &s, std::span<const uint8_t> record) {
  if (!record.empty()) // an empty span may carry no data pointer
    std::memcpy(s.page + s.fill, record.data(), record.size());
  s.fill += uint32_t(record.size());
  s.flags |= kSlotInUse | kSlotUnread;
}

uint32_t add(const proto::PerfRecord &r) { return justaddData_locked(r); }

// The page after the current one is the next the writer reuses: while the
// reader has not read it, recording may not go on.
bool reuse_blocked() { return g_slots[(g_current + 1) % kTraceSlots].flags & kSlotUnread; }

} // namespace

uint32_t perf_seconds() {
  std::lock_guard<std::mutex> hold(g_clock_lock);
  return g_clock ? g_clock() : uint32_t(std::time(nullptr));
}

void set_perf_clock(std::function<uint32_t()> seconds) {
  std::lock_guard<std::mutex> hold(g_clock_lock);
  g_clock = std::move(seconds);
}

uint32_t perf_take_pages() {
  std::lock_guard<std::mutex> hold(trace_lock());
  if (g_slots[0].page) return st::kOk;
  std::array<uint8_t *, kTraceSlots> pages{};
  for (auto &p : pages) {
    p = static_cast<uint8_t *>(descriptor_pool().take());
    if (!p) {
      for (auto *q : pages) descriptor_pool().release(q);
      dbg_pr(DBG_PERF, "trace pages: no memory");
      return st::kNoTracePages;
    }
  }
  for (uint32_t i = 0; i < kTraceSlots; ++i) g_slots[i].page = pages[i];
  g_current = 0;
  g_slots[0].page_no = tka().tka_PerfCurPage.load();
  return st::kOk;
}

uint32_t justaddData_locked(std::span<const uint8_t> record) {
  if (!(state() & kRecording) || !g_slots[0].page) return st::kTraceNotRecording;
  if (record.size() > kTracePageSize) return st::kTraceNotRecording;
  for (;;) {
    Slot &cur = g_slots[g_current];
    if (kTracePageSize - cur.fill >= record.size()) {
      put(cur, record);
      return st::kOk;
    }
    close_page(cur);
    g_current = (g_current + 1) % kTraceSlots;
    Slot &next = g_slots[g_current];
    next.page_no = ++tka().tka_PerfCurPage;
    next.fill = 0;
    next.flags = kSlotInUse;
    const uint32_t now = perf_seconds();
    tka().tka_perfCurTime = hundredths_of(now);
    put(next, proto::perf_abs_time(now, hundredths_of(now)));
    if (reuse_blocked()) {
      put(next, proto::perf_pause());
      set_state(uint8_t((state() & ~kRecording) | kStopped));
      dbg_pr(DBG_PERF, "trace stopped at page %u: the reader fell behind", next.page_no);
      return st::kTableFull;
    }
    // The absolute time just written is now: a delta to it would count
    // from the older time once more and place what follows too late.
    if (!record.empty() && record[0] == proto::perf::kTimeDelta) return st::kOk;
  }
}

uint32_t adddata_locked(std::span<const uint8_t> record) {
  if (!(state() & kRecording)) return st::kTraceNotRecording;
  const uint32_t now = hundredths_of(perf_seconds());
  const uint32_t last = tka().tka_perfCurTime.load();
  if (now != last) {
    uint32_t s = add(proto::perf_time_delta(now - last));
    if (s != st::kOk) return s;
    tka().tka_perfCurTime = now;
  }
  return justaddData_locked(record);
}

uint32_t adddata(std::span<const uint8_t> record) {
  std::lock_guard<std::mutex> hold(trace_lock());
  return adddata_locked(record);
}

uint32_t addabstime_locked() {
  const uint32_t now = perf_seconds();
  tka().tka_perfCurTime = hundredths_of(now);
  return add(proto::perf_abs_time(now, hundredths_of(now)));
}

void perf_start_sequence(uint8_t interval) {
  std::lock_guard<std::mutex> hold(trace_lock());
  set_state(kRunning);
  g_drain_pass = true;
  g_new_interval = 0; // the sequence holds the interval record
  if (interval) tka().tka_TimerInterval = interval;
  add(proto::perf_header());
  addabstime_locked();
  add(proto::perf_interval(tka().tka_TimerInterval.load()));
  add(proto::perf_driver_id(kDaemonVersion));
  add(proto::perf_type2());
}

uint32_t perf_pause() {
  std::lock_guard<std::mutex> hold(trace_lock());
  if (state() == 0) return st::kPerfPauseNoTrace;
  add(proto::perf_pause());
  set_state(uint8_t((state() & ~kRecording) | kPaused));
  return st::kOk;
}

uint32_t perf_unpause() {
  std::lock_guard<std::mutex> hold(trace_lock());
  if (state() == 0) return st::kPerfUnpauseNoTrace;
  set_state(uint8_t((state() & ~kPaused) | kRecording));
  g_drain_pass = true;
  addabstime_locked();
  return st::kOk;
}

void perf_stop() {
  std::lock_guard<std::mutex> hold(trace_lock());
  set_state(0);
}

uint8_t perf_state() { return state(); }
bool perf_recording() { return state() & kRecording; }

uint32_t tmp_pageno(uint32_t page_no, bool has_area, std::span<uint8_t> out, uint32_t &data_size) {
  std::lock_guard<std::mutex> hold(trace_lock());
  Slot *found = nullptr;
  for (auto &s : g_slots)
    if ((s.flags & kSlotInUse) && s.page_no == page_no) found = &s;
  if (!found) return st::kEntryNotHeld;
  if (!has_area || out.size() < found->fill) return st::kTraceCopyFailed;
  found->flags &= uint8_t(~kSlotUnread);
  // Copied under the lock: a writer that wraps round to this slot must not
  // change it half-way through the copy.
  std::memcpy(out.data(), found->page, found->fill);
  data_size = found->fill;
  if ((state() & kStopped) && !(state() & kRecording) && !reuse_blocked()) {
    set_state(uint8_t((state() & ~kStopped) | kRecording));
    g_drain_pass = true;
    addabstime_locked();
    dbg_pr(DBG_PERF, "trace recording again after page %u was read", page_no);
  }
  return st::kOk;
}

bool perf_first_page(uint32_t &page_no) {
  std::lock_guard<std::mutex> hold(trace_lock());
  bool any = false;
  for (const auto &s : g_slots)
    if ((s.flags & kSlotInUse) && (!any || s.page_no < page_no)) {
      page_no = s.page_no;
      any = true;
    }
  return any;
}

void perf_new_interval(uint32_t seconds) {
  std::lock_guard<std::mutex> hold(trace_lock());
  g_drain_pass = true;
  g_new_interval = seconds;
}

bool perf_stats_timer_begin(bool &drain) {
  std::lock_guard<std::mutex> hold(trace_lock());
  drain = false;
  if (g_stats_timer) return false;
  g_stats_timer = true;
  drain = g_drain_pass;
  g_drain_pass = false;
  return true;
}

void perf_stats_timer_end(bool drained) {
  std::lock_guard<std::mutex> hold(trace_lock());
  if (drained) {
    // adddata: the time of the drain first, then the record. A trace that
    // does not record keeps it for the drain after it records again.
    if (g_new_interval && adddata_locked(proto::perf_interval(g_new_interval)) == st::kOk) g_new_interval = 0;
    g_stats_timer = false;
    return;
  }
  const uint32_t now = hundredths_of(perf_seconds());
  const uint32_t last = tka().tka_perfCurTime.load();
  if (now - last > kPassDeltaHundredths && add(proto::perf_time_delta(now - last)) == st::kOk)
    tka().tka_perfCurTime = now;
  g_stats_timer = false;
}

} // namespace kiv
