// The performance trace's page ring: 16 slots of 4096-byte pages (blocks
// of the descriptor pool, taken at the first enable and kept), filled with
// the typed records of protocol/perf_records.h and read by page number.
//
// The trace lock (locks.h) guards the state, the ring and the statistics
// timer flag. Functions named *_locked expect the caller to hold it; the
// others take it themselves. The trace state lives in tka_TraceState:
// bit 0 configured, bit 1 recording, bit 2 stopped because the reader fell
// behind, bit 3 paused (0 off, 3 recording).
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace kiv {

namespace trace_state {
inline constexpr uint8_t kConfigured = 0x1, kRecording = 0x2, kStopped = 0x4, kPaused = 0x8;
inline constexpr uint8_t kRunning = kConfigured | kRecording; // 3
} // namespace trace_state

inline constexpr uint32_t kTraceSlots = 16;
inline constexpr uint32_t kTracePageSize = 4096;

// The trace's clock, seconds since 1970 (time(); replaceable for tests).
uint32_t perf_seconds();
void set_perf_clock(std::function<uint32_t()> seconds);
// Hundredths of a second: (seconds x 100) mod 2^32.
constexpr uint32_t hundredths_of(uint32_t seconds) { return uint32_t(uint64_t(seconds) * 100); }

// Takes the 16 page buffers the first time. 0, or 0xF199 when they cannot
// be had (none is kept then).
uint32_t perf_take_pages();

// `justaddData`: appends one record to the current page, moving to the next
// page when it does not fit (the full page is closed with 0x0D and zeros,
// the new one starts with a type-7 record). 0; 0xF099 when the trace does
// not record; 0xF088 when the page after the new one is still unread: a
// type-5 record ends the recording (stopped bit) and the record is lost.
// A type-8 record that lands on a new page is dropped: the page's type-7
// record already holds the time.
uint32_t justaddData_locked(std::span<const uint8_t> record);
// `adddata`: a type-8 record first when the second has changed since the
// last time record, then justaddData. Same statuses.
uint32_t adddata_locked(std::span<const uint8_t> record);
uint32_t adddata(std::span<const uint8_t> record);
// `addabstime`: a type-7 record of now (tka_perfCurTime = now x 100).
uint32_t addabstime_locked();

// The start sequence of the enable requests: state 3, a new monitor
// interval when `interval` is nonzero, then the header, absolute time,
// interval, driver identity and type-2 records. Takes the trace lock.
void perf_start_sequence(uint8_t interval);
// Pause: 0xF23B without a trace; else a type-5 record, recording bit off,
// paused bit on. Unpause: 0xF23C without a trace; else paused bit off,
// recording bit on, a type-7 record.
uint32_t perf_pause();
uint32_t perf_unpause();
// Disable all: state 0.
void perf_stop();
uint8_t perf_state();
bool perf_recording();

// `tmp_pageno`: copies page `page_no` into `out` (its fill, at most 4096
// bytes) and sets `data_size`. 0; 0xF082 when no slot holds that page;
// 0xF1BD when the caller has no data area (has_area false) or `out` is
// short: nothing is copied, data_size stays 0 and the page stays unread.
// A read of a trace that stopped because the reader fell behind starts it
// recording again with a type-7 record, once the page the writer reuses
// next (the one after the current page) has been read.
uint32_t tmp_pageno(uint32_t page_no, bool has_area, std::span<uint8_t> out, uint32_t &data_size);
// The smallest page number any slot holds; false when no slot is in use.
bool perf_first_page(uint32_t &page_no);

// A new monitor interval of `seconds`. A reader counts the counter records
// that follow a time record in the period that starts there; the pass at
// the end of the monitor's old sleep reads the old interval's I/O, which
// would land in the new interval's first period (a 5-second count read as
// one second's). So that pass only drains the counters and ends with the
// trace's time and the interval record: the counters before the record
// were measured in the old interval, the first interval after it has none,
// and each pass after that holds one new interval's I/O. A second new
// interval before that pass replaces the first; a trace started in between
// writes its own record instead. Takes the trace lock.
void perf_new_interval(uint32_t seconds);
// The statistics pass's timer flag: true when this call marked it active;
// `drain` then tells whether this pass only reads the counters into the
// devices' totals without recording them (and the mark is used up). A pass
// drains after the trace started, resumed or started again after a stop,
// and after a new interval: the counters then hold more than the trace's
// next period (all the I/O since the last read; a graph's first value
// several times the real rate).
bool perf_stats_timer_begin(bool &drain);
// Ends the pass: a type-8 record when the last time record is more than 10
// hundredths old, then the flag is cleared. A pass that only drained adds
// no time record (nothing of it is in the trace), but for a new interval's,
// which adds its time and the interval record.
void perf_stats_timer_end(bool drained);

} // namespace kiv
