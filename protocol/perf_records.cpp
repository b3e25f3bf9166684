/*
 * Builds the records of a trace page, each as its own byte vector that holds exactly the record's
 * length. The builders begin with a zeroed buffer that has its type in byte 0, then fill in fields
 * at fixed offsets, so a byte no builder sets goes out as 0. The functions share no state; the one
 * link is that a logical drive's record takes four bytes from its controller's finished record,
 * which must therefore be built first. Counter records can come back empty, meaning there is
 * nothing to write.
 */
#include "protocol/perf_records.h"

#include <algorithm>
#include <cstring>

#include "protocol/bytes.h"

namespace proto {

namespace {

PerfRecord record(uint8_t type, size_t size) {
  PerfRecord r(size, 0);
  r[0] = type;
  return r;
}

// The type is derived from the reads form: 0x22 gives 0x26 for writes and 0x2A for both, and
// likewise from 0x32.
PerfRecord counts(uint8_t reads_type, uint8_t b1, uint8_t b2, uint8_t b3, const PerfCounts &c) {
  // A direction is idle only when both its count and its KB are 0, so requests that moved less
  // than 1 KB are still recorded.
  const bool no_writes = c.writes == 0 && c.write_kb == 0;
  const bool no_reads = c.reads == 0 && c.read_kb == 0;
  if (no_writes && no_reads) return {};
  // Both being idle has already returned, so exactly one direction is active here.
  if (no_writes || no_reads) {
    // reads_type + 4 is the writes form of the same device kind.
    PerfRecord r = record(no_writes ? reads_type : uint8_t(reads_type + 4), perf::kCounterSize);
    r[1] = b1, r[2] = b2, r[3] = b3;
    put_u32le(&r[4], no_writes ? c.reads : c.writes);
    put_u32le(&r[8], no_writes ? c.read_kb : c.write_kb);
    r[12] = no_writes ? c.read_hit : c.write_hit;
    return r;
  }
  PerfRecord r = record(uint8_t(reads_type + 8), perf::kCounterBothSize);
  r[1] = b1, r[2] = b2, r[3] = b3;
  put_u32le(&r[4], c.reads);
  put_u32le(&r[8], c.read_kb);
  put_u32le(&r[12], c.writes);
  put_u32le(&r[16], c.write_kb);
  r[20] = c.read_hit;
  r[21] = c.write_hit;
  return r;
}

} // namespace

PerfRecord perf_header() {
  PerfRecord r = record(perf::kHeader, perf::kHeaderSize);
  std::memcpy(&r[4], perf::kHeaderText, sizeof perf::kHeaderText); // with its terminating zero
  return r;
}

PerfRecord perf_type2() {
  PerfRecord r = record(perf::kType2, perf::kType2Size);
  r[3] = 16;
  return r;
}

PerfRecord perf_pause() { return record(perf::kPause, perf::kPauseSize); }

PerfRecord perf_abs_time(uint32_t seconds, uint32_t hundredths) {
  PerfRecord r = record(perf::kAbsTime, perf::kAbsTimeSize);
  // These three bytes run high byte first, unlike the seconds below; bits 24-31 of hundredths are
  // dropped.
  r[1] = uint8_t(hundredths >> 16);
  r[2] = uint8_t(hundredths >> 8);
  r[3] = uint8_t(hundredths);
  put_u32le(&r[4], seconds);
  return r;
}

PerfRecord perf_time_delta(uint32_t delta_hundredths) {
  PerfRecord r = record(perf::kTimeDelta, perf::kTimeDeltaSize);
  put_u16le(&r[2], uint16_t(delta_hundredths));
  return r;
}

PerfRecord perf_interval(uint32_t seconds) {
  PerfRecord r = record(perf::kInterval, perf::kIntervalSize);
  // The field holds at most 655 seconds; 656 would wrap to 64.
  put_u16le(&r[2], uint16_t(seconds * 100));
  return r;
}

PerfRecord perf_driver_id(const DriverVersion &version) {
  PerfRecord r = record(perf::kDriverId, perf::kDriverIdSize);
  encode_fields(version, std::span<uint8_t>(&r[4], DriverVersion::kSize));
  std::memcpy(&r[20], "KIV", 3);
  return r;
}

PerfRecord perf_phys_counts(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun, const PerfCounts &c) {
  // Controller must stay below 32 and channel below 8 to share the byte: channel 2, controller 3
  // gives 67.
  return counts(perf::kPhysReads, uint8_t(channel * 32 + controller), target, lun, c);
}

PerfRecord perf_log_counts(uint8_t controller, uint8_t logdev, const PerfCounts &c) {
  return counts(perf::kLogReads, controller, 0, logdev, c);
}

uint8_t perf_hit_figure(uint32_t hit_kb, uint32_t read_kb) {
  if (read_kb == 0) return 0;
  // The cap comes before the narrowing, so a hit figure above 100 percent cannot wrap in the byte.
  // Fractions are cut: 2 of 3 KB gives 66.
  return uint8_t(std::min<uint64_t>(uint64_t(hit_kb) * 100 / read_kb, 100));
}

PerfRecord perf_controller(const ControllerInfo &info) {
  const auto src = encode_fields(info);
  PerfRecord r = record(perf::kController, perf::kControllerSize);
  struct Span {
    uint8_t to, from, length;
  };
  // Record bytes copied from the information record as they stand.
  static constexpr Span kCopies[] = {
      {4, 4, 4},   {8, 59, 1},   {9, 13, 7},   {16, 20, 8},  {24, 28, 2},  {28, 60, 4},   {32, 32, 8},
      {40, 40, 3}, {44, 64, 4},  {48, 44, 7},  {56, 52, 2},  {60, 74, 2},  {62, 10, 2},   {64, 84, 8},
      {88, 128, 8}, {100, 144, 8}, {112, 176, 16},
  };
  // The copies leave gaps at 72-87 and 96-99, which the converted fields below fill.
  for (const auto &s : kCopies) std::memcpy(&r[s.to], &src[s.from], s.length);
  const auto kb = [&](size_t at) { return get_u32le(&src[at]) / 1024; };
  put_u32le(&r[72], kb(96));
  put_u32le(&r[76], kb(100));
  // From here on only 16 bits are kept, so 65536 KB would read as 0.
  put_u16le(&r[80], uint16_t(kb(92)));
  put_u16le(&r[82], uint16_t(kb(104)));
  put_u16le(&r[84], uint16_t(kb(120)));
  put_u16le(&r[86], uint16_t(kb(124)));
  put_u16le(&r[96], uint16_t(get_u32le(&src[136])));
  put_u16le(&r[98], uint16_t(get_u32le(&src[140])));
  return r;
}

PerfRecord perf_physdev(const PhysDevStat &d) {
  PerfRecord r = record(perf::kPhysDev, perf::kPhysDevSize);
  ByteWriter w(r);
  w.u8(4, d.controller);
  w.u8(5, d.channel);
  w.u8(6, d.target);
  w.u8(7, d.lun);
  w.u8(9, d.ctl_type);
  w.u16(10, d.speed_flags);
  w.u8(12, d.dev_type);
  w.u8(13, d.inq1);
  w.u8(14, d.inq2);
  w.u8(15, d.inq3);
  w.u8(16, d.inq7);
  w.u8(17, d.dev_state);
  w.u8(18, d.present_bits);
  w.u8(20, d.encl_kind);
  w.u8(21, d.encl_zero);
  w.copy(22, d.encl_config.data(), d.encl_config.size());
  w.u32(28, d.copied44);
  w.u32(32, d.copied48);
  w.u32(36, d.temp_critical);
  w.u32(40, d.fan_failed);
  w.u32(44, d.power_failed);
  w.u32(48, d.temp_too_hot);
  w.u32(52, d.size_kb);
  w.u32(56, d.org_size_kb);
  w.u32(60, d.block_size);
  w.copy(64, d.inquiry_id.data(), d.inquiry_id.size());
  w.u16(96, d.bus_speed);
  w.u8(98, d.bus_width);
  return r;
}

PerfRecord perf_logdev(const LogDevStat &d, std::span<const uint8_t> controller_record) {
  PerfRecord r = record(perf::kLogDev, perf::kLogDevSize);
  r[4] = d.ctl_type;
  r[5] = d.controller;
  r[6] = d.logdev;
  r[8] = d.dev_state;
  r[9] = d.raid_level;
  put_u32le(&r[12], d.size_kb);
  // Bytes 80-83 hold two 16-bit KB sizes set by perf_controller; a shorter or empty span leaves
  // them 0.
  if (controller_record.size() >= 84) std::memcpy(&r[80], &controller_record[80], 4);
  return r;
}

} // namespace proto
