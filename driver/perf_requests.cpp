#include "driver/perf_requests.h"

#include <array>
#include <atomic>
#include <mutex>

#include "driver/ctl_table.h"
#include "driver/dev_counts.h"
#include "driver/dev_stats.h"
#include "driver/locks.h"
#include "driver/perf_trace.h"
#include "driver/standins.h"
#include "driver/tka.h"
#include "protocol/bytes.h"
#include "protocol/perf_records.h"
#include "protocol/status.h"

namespace kiv {

namespace st = proto::status;

namespace {

std::array<std::atomic<uint8_t>, 256> g_traced{};

proto::PerfTraceInfo decode(const Request &req) {
  proto::PerfTraceInfo r;
  proto::decode_fields(std::span<const uint8_t>(req.record), r);
  return r;
}

// A successful request writes the record back with the trace interval,
// the time and the page being filled. A failure writes only its status
// (and, for the page reads, a data size of 0: nothing follows the record).
uint32_t answer(Request &req, proto::PerfTraceInfo &r, uint32_t status) {
  if (status != st::kOk) {
    if (proto::qrc_returns_trace_page(req.code)) proto::put_u32le(req.record.data() + 4, 0);
    return status;
  }
  const uint32_t now = perf_seconds();
  r.status = 0;
  r.interval = tka().tka_PerfTraceInterval.load();
  r.time = now;
  r.time10ms = hundredths_of(now);
  r.last_page_no = tka().tka_PerfCurPage.load();
  proto::encode_fields(r, req.record);
  return status;
}

// `tmp_pageno` into the reply: the page behind the record.
uint32_t read_page(Request &req, proto::PerfTraceInfo &r) {
  uint32_t size = 0;
  uint32_t s = tmp_pageno(r.page_no, r.data_ptr != 0, req.room, size);
  r.data_size = size;
  return s;
}

bool known_controller(uint8_t n) { return n < tka().tka_Controllers.load(); }

} // namespace

bool perf_ctl_traced(uint8_t controller) { return g_traced[controller].load() != 0; }
void perf_set_ctl_traced(uint8_t controller, bool on) { g_traced[controller].store(on ? 1 : 0); }

uint32_t h_enable_ctl_perf_trace(Request &req) {
  proto::PerfTraceInfo r = decode(req);
  if (!known_controller(r.controller)) return answer(req, r, st::kNoSuchController);
  if (uint32_t s = perf_take_pages(); s != st::kOk) return answer(req, r, s);
  if (!(perf_recording() && perf_ctl_traced(r.controller))) {
    kiv_pdstats_refresh(r.controller);
    kiv_ldstats_refresh(r.controller);
  }
  perf_set_ctl_traced(r.controller, true);
  perf_start_sequence(r.interval);
  perf_add_snapshots();
  return answer(req, r, st::kOk);
}

uint32_t h_enable_all_perf_trace(Request &req) {
  proto::PerfTraceInfo r = decode(req);
  if (uint32_t s = perf_take_pages(); s != st::kOk) return answer(req, r, s);
  for (uint8_t n = 0, count = ctl_count(); n < count; ++n) {
    perf_set_ctl_traced(n, true);
    kiv_pdstats_refresh(n);
    kiv_ldstats_refresh(n);
  }
  perf_start_sequence(r.interval);
  perf_add_snapshots();
  return answer(req, r, st::kOk);
}

uint32_t h_disable_ctl_perf_trace(Request &req) {
  proto::PerfTraceInfo r = decode(req);
  if (!known_controller(r.controller)) return answer(req, r, st::kNoSuchController);
  perf_set_ctl_traced(r.controller, false);
  return answer(req, r, st::kOk);
}

uint32_t h_disable_all_perf_trace(Request &req) {
  proto::PerfTraceInfo r = decode(req);
  for (auto &t : g_traced) t.store(0);
  perf_stop();
  return answer(req, r, st::kOk);
}

uint32_t h_unpause_perf_trace(Request &req) {
  proto::PerfTraceInfo r = decode(req);
  // The I/O the controllers counted while paused goes into no period: the
  // next statistics pass only drains it (perf_unpause).
  return answer(req, r, perf_unpause());
}

uint32_t h_pause_perf_trace(Request &req) {
  proto::PerfTraceInfo r = decode(req);
  return answer(req, r, perf_pause());
}

uint32_t h_get_perf_trace_data(Request &req) {
  proto::PerfTraceInfo r = decode(req);
  r.data_size = 0;
  if (perf_state() == 0) return answer(req, r, st::kPerfGetNoTrace);
  return answer(req, r, read_page(req, r));
}

uint32_t h_wait_perf_trace_data(Request &req) {
  proto::PerfTraceInfo r = decode(req);
  r.data_size = 0;
  if (perf_state() == 0) return answer(req, r, st::kPerfWaitNoTrace);
  TkaArea &t = tka();
  const uint32_t current = t.tka_PerfCurPage.load();
  r.last_page_no = current;
  if (r.page_no != current) {
    uint32_t s = read_page(req, r);
    if (s != st::kEntryNotHeld || r.page_no < current) return answer(req, r, s);
  }
  // The current page or a later one: the request counts itself as a
  // waiter for the deadline the monitor tick checks, but answers at once.
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    if (++t.tka_PerfWaitCnts == 1) t.tka_PerfWaitDeadline = perf_seconds() + r.wait_time;
    --t.tka_PerfWaitCnts;
  }
  return answer(req, r, read_page(req, r));
}

uint32_t h_first_perf_trace_data(Request &req) {
  proto::PerfTraceInfo r = decode(req);
  r.page_no = 0;
  r.data_size = 0;
  if (perf_state() == 0) return answer(req, r, st::kPerfFirstNoTrace);
  if (!perf_first_page(r.page_no)) return answer(req, r, st::kEntryNotHeld);
  return answer(req, r, read_page(req, r));
}

// QRCIOC_SETTRACEINTERVAL's record of the new interval (standins.h).
void perf_add_interval_record(uint32_t seconds) { perf_new_interval(seconds); }

} // namespace kiv
