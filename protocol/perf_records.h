// The performance trace: its request record `qrc_perftrace_info_s` and the
// records of a trace page (`qrc_perfpage`, 4096 bytes). Records lie back
// to back from byte 0; byte 0 of each is its type; multi-byte fields are
// little-endian unless a record says otherwise. A full page ends with a
// type-13 byte and zeros. kivdrvd writes the pages; the host client's
// statistics view reads them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/devtable_records.h"
#include "protocol/qrc_codes.h"
#include "protocol/qrc_records.h"
#include "protocol/record_io.h"

namespace proto {

// `qrc_perftrace_info_s` (52 bytes, the nine trace requests; a page of up
// to 4096 bytes travels behind it).
struct PerfTraceInfo {
  static constexpr size_t kSize = 52;
  uint32_t status = 0;
  uint32_t data_size = 0;     // 4: out, bytes of page data returned
  uint32_t data_ptr = 0;      // 8: nonzero when the caller has a data area
  uint32_t page_no = 0;       // 12: in: page wanted; out for the first-page request
  uint8_t controller = 0;     // 16: per-controller enable and disable
  uint8_t interval = 0;       // 17: in (enable): new monitor period when nonzero; out: trace interval
  uint16_t wait_time = 0;     // 18: in (wait): seconds
  uint32_t time = 0;          // 20: out, seconds since 1970
  uint32_t time10ms = 0;      // 24: out, hundredths
  uint32_t last_page_no = 0;  // 28: out, the page being filled
  bool operator==(const PerfTraceInfo &) const = default;
};
template <typename IO, RecordOf<PerfTraceInfo> R> void visit_fields(IO &io, R &r) {
  io.u32(0, r.status);
  io.u32(4, r.data_size);
  io.u32(8, r.data_ptr);
  io.u32(12, r.page_no);
  io.u8(16, r.controller);
  io.u8(17, r.interval);
  io.u16(18, r.wait_time);
  io.u32(20, r.time);
  io.u32(24, r.time10ms);
  io.u32(28, r.last_page_no);
}
static_assert(PerfTraceInfo::kSize == qrc_record_size(QRCIOC_GETPERFTRACEDATA));

inline constexpr size_t kPerfPageSize = 4096;

// Record types and their lengths.
namespace perf {
inline constexpr uint8_t kHeader = 1, kType2 = 2, kPause = 5, kAbsTime = 7, kTimeDelta = 8, kController = 10,
                         kPhysDev = 11, kLogDev = 12, kEndOfPage = 13, kDriverId = 14, kInterval = 17;
inline constexpr uint8_t kPhysReads = 0x22, kPhysWrites = 0x26, kPhysBoth = 0x2A;
inline constexpr uint8_t kLogReads = 0x32, kLogWrites = 0x36, kLogBoth = 0x3A;
inline constexpr size_t kHeaderSize = 64, kType2Size = 4, kPauseSize = 4, kAbsTimeSize = 8, kTimeDeltaSize = 4,
                        kControllerSize = 256, kPhysDevSize = 128, kLogDevSize = 128, kDriverIdSize = 52,
                        kIntervalSize = 4, kCounterSize = 13, kCounterBothSize = 22;
inline constexpr char kHeaderText[] = "Vexil Performance Data";
// Counter records: 0x20-0x2B physical, 0x30-0x3B logical, one length per
// low nibble in both ranges (reads, writes, both; 8-, 16-, 32-bit counters,
// then a form the readers skip).
inline constexpr uint8_t kPhysCounterFirst = 0x20, kLogCounterFirst = 0x30, kCounterForms = 12;
inline constexpr std::array<uint8_t, kCounterForms> kCounterLengths{7, 9, 13, 21, 7, 9, 13, 21, 10, 14, 22, 38};
static_assert(kCounterLengths[kPhysReads - kPhysCounterFirst] == kCounterSize);
static_assert(kCounterLengths[kPhysBoth - kPhysCounterFirst] == kCounterBothSize);
// Types below this one have a length; the rest end a page as type 13 does.
inline constexpr uint8_t kFirstUnknownType = 64;
} // namespace perf

using PerfRecord = std::vector<uint8_t>;

// Type 1: the text from byte 4 with its terminating zero.
PerfRecord perf_header();
// Type 2: byte 3 = 16.
PerfRecord perf_type2();
// Type 5: the pause mark.
PerfRecord perf_pause();
// Type 7: bytes 1-3 = bits 16-23, 8-15, 0-7 of hundredths; u32 seconds at 4.
PerfRecord perf_abs_time(uint32_t seconds, uint32_t hundredths);
// Type 8: u16 hundredths since the previous time record (mod 65536) at 2.
PerfRecord perf_time_delta(uint32_t delta_hundredths);
// Type 17: u16 interval x 100 at 2.
PerfRecord perf_interval(uint32_t seconds);
// Type 14: the 16-byte driver version record at 4, "KIV" at 20.
PerfRecord perf_driver_id(const DriverVersion &version);

// Counter record of one statistics reply (increments, not totals). The
// reads form when writes and write KB are 0, the writes form when reads and
// read KB are 0, the 22-byte form otherwise; empty when all four are 0.
// Physical: byte 1 = channel x 32 + controller, 2 target, 3 LUN.
// Logical: byte 1 controller, 2 zero, 3 logical drive.
struct PerfCounts {
  uint32_t reads = 0, read_kb = 0, writes = 0, write_kb = 0;
  uint8_t read_hit = 0, write_hit = 0;
};
PerfRecord perf_phys_counts(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun, const PerfCounts &c);
PerfRecord perf_log_counts(uint8_t controller, uint8_t logdev, const PerfCounts &c);

// Read hit figure of a logical reply: hit KB x 100 / read KB in 64 bits,
// capped at 100; 0 when read KB is 0.
uint8_t perf_hit_figure(uint32_t hit_kb, uint32_t read_kb);

// Type 10: the controller's information record, byte by byte at the
// record's places (the sizes at 72-87 in KB).
PerfRecord perf_controller(const ControllerInfo &info);
// Type 11: a present physical device, from its answer record.
PerfRecord perf_physdev(const PhysDevStat &d);
// Type 12: a logical drive in use, from its answer record; bytes 80-83 are
// bytes 80-83 of its controller's type-10 record.
PerfRecord perf_logdev(const LogDevStat &d, std::span<const uint8_t> controller_record);

} // namespace proto
