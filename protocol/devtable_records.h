// Argument records of the device-table requests: one physical device
// (`qrc_physdev_stat_s`), one logical device (`qrc_logdev_stat_s`), the
// per-controller and per-channel sums (`qrc_ctl_stat_s`, two forms), and
// the size-limit entry (`qrc_sizelimit_s`). Byte offsets are the record's;
// integers are little-endian; bytes a layout does not name travel as zero.
//
//   proto::decode_fields(bytes, rec)   (false when bytes is too short)
//   proto::encode_fields(rec, out)
#pragma once

#include <array>
#include <cstdint>

#include "protocol/qrc_codes.h"
#include "protocol/qrc_records.h"
#include "protocol/record_io.h"

namespace proto {

// Inquiry identity: vendor (8), product (16), revision (4).
inline constexpr size_t kInquiryIdSize = 28;
using InquiryId = std::array<uint8_t, kInquiryIdSize>;

// `qrc_physdev_stat_s` (256 bytes): QRCIOC_GETPHYSDEVSTAT, ..STATBYINX,
// ..INFOVALID, QRCIOC_RESETPHYSDEVSTAT, QRCIOC_GETCABINETSTAT.
// Bytes 35 and 148-255 are zero.
struct PhysDevStat {
  static constexpr size_t kSize = 256;
  uint32_t status = 0;
  uint32_t index = 0;                    // 4: in for the by-index request; out: the record's index
  uint8_t controller = 0;                // 8: address (in for the by-address requests)
  uint8_t channel = 0;                   // 9
  uint8_t target = 0;                    // 10
  uint8_t lun = 0;                       // 11
  uint8_t if_index = 0;                  // 12: the controller's interface index
  uint8_t ctl_type = 0;                  // 13: the controller's type code
  uint16_t speed_flags = 0;              // 14: 64 or 0
  uint8_t dev_type = 0;                  // 16: SCSI peripheral device type
  uint8_t inq1 = 0, inq2 = 0, inq3 = 0;  // 17-19: inquiry bytes 1-3
  uint8_t inq7 = 0;                      // 20: inquiry byte 7
  uint8_t xfer_flags = 0;                // 21
  uint8_t dev_state = 0;                 // 22: the controller's device state
  uint8_t present_bits = 0;              // 23: bit 0 present and configured
  std::array<uint8_t, 8> errors{};       // 24-31: parity, soft, hard, miscellaneous, four more
  uint16_t copied32 = 0;                 // 32: copied as it is
  uint8_t max_lun = 0;                   // 34: highest LUN at this controller, channel and target (LUN-0 records)
  uint8_t encl_kind = 0;                 // 36: 0 none, 1-3 enclosure kinds
  uint8_t encl_zero = 0;                 // 37: always 0 (the cabinet lookup's key)
  std::array<uint8_t, 6> encl_config{};  // 38-43: fans, supplies, sensors, slots, door lock, alarm
  uint32_t copied44 = 0, copied48 = 0;   // 44, 48: copied as they are
  uint32_t temp_critical = 0;            // 52
  uint32_t fan_failed = 0;               // 56: 1 when a fan has failed
  uint32_t power_failed = 0;             // 60: 1 when a power supply has failed
  uint32_t temp_too_hot = 0;             // 64
  uint32_t valid = 0;                    // 68: nonzero while the record is in use
  uint32_t block_size = 0;               // 72
  uint32_t size_blocks = 0;              // 76
  uint32_t size_kb = 0;                  // 80
  uint32_t reads = 0, read_blocks = 0, read_kb = 0;     // 84, 88, 92
  uint32_t writes = 0, write_blocks = 0, write_kb = 0;  // 96, 100, 104
  InquiryId inquiry_id{};                // 108: vendor, product, revision
  uint32_t stat_time = 0;                // 136: the controller's last statistics refresh, hundredths
  uint32_t org_size_kb = 0;              // 140: full size before any size limit
  uint16_t bus_speed = 0;                // 144
  uint8_t bus_width = 0;                 // 146
  uint8_t further147 = 0;                // 147
  bool operator==(const PhysDevStat &) const = default;
};
template <typename IO, RecordOf<PhysDevStat> R> void visit_fields(IO &io, R &r) {
  io.u32(0, r.status);
  io.u32(4, r.index);
  io.u8(8, r.controller);
  io.u8(9, r.channel);
  io.u8(10, r.target);
  io.u8(11, r.lun);
  io.u8(12, r.if_index);
  io.u8(13, r.ctl_type);
  io.u16(14, r.speed_flags);
  io.u8(16, r.dev_type);
  io.u8(17, r.inq1);
  io.u8(18, r.inq2);
  io.u8(19, r.inq3);
  io.u8(20, r.inq7);
  io.u8(21, r.xfer_flags);
  io.u8(22, r.dev_state);
  io.u8(23, r.present_bits);
  io.bytes(24, r.errors);
  io.u16(32, r.copied32);
  io.u8(34, r.max_lun);
  io.u8(36, r.encl_kind);
  io.u8(37, r.encl_zero);
  io.bytes(38, r.encl_config);
  io.u32(44, r.copied44);
  io.u32(48, r.copied48);
  io.u32(52, r.temp_critical);
  io.u32(56, r.fan_failed);
  io.u32(60, r.power_failed);
  io.u32(64, r.temp_too_hot);
  io.u32(68, r.valid);
  io.u32(72, r.block_size);
  io.u32(76, r.size_blocks);
  io.u32(80, r.size_kb);
  io.u32(84, r.reads);
  io.u32(88, r.read_blocks);
  io.u32(92, r.read_kb);
  io.u32(96, r.writes);
  io.u32(100, r.write_blocks);
  io.u32(104, r.write_kb);
  io.bytes(108, r.inquiry_id);
  io.u32(136, r.stat_time);
  io.u32(140, r.org_size_kb);
  io.u16(144, r.bus_speed);
  io.u8(146, r.bus_width);
  io.u8(147, r.further147);
}
static_assert(PhysDevStat::kSize == qrc_record_size(QRCIOC_GETPHYSDEVSTAT));
static_assert(PhysDevStat::kSize == qrc_record_size(QRCIOC_GETPHYSDEVINFOVALID));

// `qrc_logdev_stat_s` (128 bytes): QRCIOC_GETLOGDEVSTAT, ..STATBYINX,
// ..INFOVALID, QRCIOC_RESETLOGDEVSTAT. Bytes 86-87 go back as the caller
// sent them; 88-127 are zero.
struct LogDevStat {
  static constexpr size_t kSize = 128;
  uint32_t status = 0;
  uint32_t index = 0;             // 4
  uint8_t controller = 0;         // 8: in/out
  uint8_t logdev = 0;             // 9: in/out, the logical drive number
  uint8_t dev_state = 0;          // 10
  uint8_t raid_level = 0;         // 11: bit 7 write-back
  uint8_t if_index = 0;           // 12
  uint8_t ctl_type = 0;           // 13
  uint8_t initializing = 0;       // 14
  uint8_t operation = 0;          // 15
  uint32_t op_done_blocks = 0;    // 16
  uint32_t op_done_kb = 0;        // 20
  uint32_t init_done_blocks = 0;  // 24
  uint32_t init_done_kb = 0;      // 28
  uint32_t ld_status = 0;         // 32: nonzero while the logical drive exists
  uint32_t block_size = 0;        // 36
  uint32_t size_blocks = 0;       // 40
  uint32_t size_kb = 0;           // 44
  uint32_t reads = 0, read_blocks = 0, read_kb = 0;   // 48, 52, 56
  uint32_t read_hit_blocks = 0, read_hit_kb = 0;      // 60, 64
  uint32_t writes = 0, write_blocks = 0, write_kb = 0; // 68, 72, 76
  uint32_t stat_time = 0;         // 80: hundredths
  std::array<uint8_t, 2> copied84{}; // 84-85
  std::array<uint8_t, 2> caller86{}; // 86-87: as the caller sent them
  bool operator==(const LogDevStat &) const = default;
};
template <typename IO, RecordOf<LogDevStat> R> void visit_fields(IO &io, R &r) {
  io.u32(0, r.status);
  io.u32(4, r.index);
  io.u8(8, r.controller);
  io.u8(9, r.logdev);
  io.u8(10, r.dev_state);
  io.u8(11, r.raid_level);
  io.u8(12, r.if_index);
  io.u8(13, r.ctl_type);
  io.u8(14, r.initializing);
  io.u8(15, r.operation);
  io.u32(16, r.op_done_blocks);
  io.u32(20, r.op_done_kb);
  io.u32(24, r.init_done_blocks);
  io.u32(28, r.init_done_kb);
  io.u32(32, r.ld_status);
  io.u32(36, r.block_size);
  io.u32(40, r.size_blocks);
  io.u32(44, r.size_kb);
  io.u32(48, r.reads);
  io.u32(52, r.read_blocks);
  io.u32(56, r.read_kb);
  io.u32(60, r.read_hit_blocks);
  io.u32(64, r.read_hit_kb);
  io.u32(68, r.writes);
  io.u32(72, r.write_blocks);
  io.u32(76, r.write_kb);
  io.u32(80, r.stat_time);
  io.bytes(84, r.copied84);
  io.bytes(86, r.caller86);
}
static_assert(LogDevStat::kSize == qrc_record_size(QRCIOC_GETLOGDEVSTAT));

// `qrc_ctl_stat_s` (64 bytes), physical-device form: QRCIOC_GETCTLPHYSDEVSTAT
// and QRCIOC_GETCHANPHYSDEVSTAT. Byte 5 (the channel) goes back as sent.
struct CtlPhysSums {
  static constexpr size_t kSize = 64;
  uint32_t status = 0;
  uint8_t controller = 0;  // 4: in
  uint8_t channel = 0;     // 5: in (channel form)
  uint32_t stat_time = 0;  // 8
  uint32_t devices = 0;    // 16: devices summed
  uint32_t size_kb = 0;    // 20
  uint32_t reads = 0, read_kb = 0, writes = 0, write_kb = 0; // 32, 36, 40, 44
  uint32_t parity = 0, soft = 0, hard = 0, misc = 0;         // 48, 52, 56, 60
  bool operator==(const CtlPhysSums &) const = default;
};
template <typename IO, RecordOf<CtlPhysSums> R> void visit_fields(IO &io, R &r) {
  io.u32(0, r.status);
  io.u8(4, r.controller);
  io.u8(5, r.channel);
  io.u32(8, r.stat_time);
  io.u32(16, r.devices);
  io.u32(20, r.size_kb);
  io.u32(32, r.reads);
  io.u32(36, r.read_kb);
  io.u32(40, r.writes);
  io.u32(44, r.write_kb);
  io.u32(48, r.parity);
  io.u32(52, r.soft);
  io.u32(56, r.hard);
  io.u32(60, r.misc);
}
static_assert(CtlPhysSums::kSize == qrc_record_size(QRCIOC_GETCTLPHYSDEVSTAT));

// `qrc_ctl_stat_s`, logical-device form: QRCIOC_GETCTLSYSDEVSTAT.
struct CtlLogSums {
  static constexpr size_t kSize = 64;
  uint32_t status = 0;
  uint8_t controller = 0;  // 4: in
  uint32_t stat_time = 0;  // 8
  uint32_t drives = 0;     // 12: logical drives summed
  uint32_t size_kb = 0;    // 16
  uint32_t reads = 0, read_kb = 0, read_hit_kb = 0; // 20, 24, 28
  uint32_t writes = 0, write_kb = 0;                // 32, 36
  bool operator==(const CtlLogSums &) const = default;
};
template <typename IO, RecordOf<CtlLogSums> R> void visit_fields(IO &io, R &r) {
  io.u32(0, r.status);
  io.u8(4, r.controller);
  io.u32(8, r.stat_time);
  io.u32(12, r.drives);
  io.u32(16, r.size_kb);
  io.u32(20, r.reads);
  io.u32(24, r.read_kb);
  io.u32(28, r.read_hit_kb);
  io.u32(32, r.writes);
  io.u32(36, r.write_kb);
}
static_assert(CtlLogSums::kSize == qrc_record_size(QRCIOC_GETCTLSYSDEVSTAT));

// `qrc_sizelimit_s` (48 bytes): QRCIOC_GETSIZELIMIT, QRCIOC_SETSIZELIMIT.
struct SizeLimitRecord {
  static constexpr size_t kSize = 48;
  uint32_t status = 0;
  uint32_t index = 0;        // 4: entry index (get)
  uint32_t limit_kb = 0;     // 8: out for get; in for set (0 removes the matching entry)
  InquiryId inquiry_id{};    // 20: identity pattern, '?' matches any byte
  bool operator==(const SizeLimitRecord &) const = default;
};
template <typename IO, RecordOf<SizeLimitRecord> R> void visit_fields(IO &io, R &r) {
  io.u32(0, r.status);
  io.u32(4, r.index);
  io.u32(8, r.limit_kb);
  io.bytes(20, r.inquiry_id);
}
static_assert(SizeLimitRecord::kSize == qrc_record_size(QRCIOC_GETSIZELIMIT));

// The logical-drive initialisation record (32 bytes): QRCIOC_SYSDEVINITSTART,
// ..STOP and ..STATUS; the progress words are answers of the status request.
struct LogDevInitRecord {
  static constexpr size_t kSize = 32;
  uint32_t status = 0;
  uint8_t controller = 0;    // 4
  uint8_t logdev = 0;        // 5
  uint32_t block_size = 0;   // 8
  uint32_t size_blocks = 0;  // 12
  uint32_t size_kb = 0;      // 16
  uint32_t done_blocks = 0;  // 20
  uint32_t done_kb = 0;      // 24
  bool operator==(const LogDevInitRecord &) const = default;
};
template <typename IO, RecordOf<LogDevInitRecord> R> void visit_fields(IO &io, R &r) {
  io.u32(0, r.status);
  io.u8(4, r.controller);
  io.u8(5, r.logdev);
  io.u32(8, r.block_size);
  io.u32(12, r.size_blocks);
  io.u32(16, r.size_kb);
  io.u32(20, r.done_blocks);
  io.u32(24, r.done_kb);
}
static_assert(LogDevInitRecord::kSize == qrc_record_size(QRCIOC_SYSDEVINITSTATUS));

} // namespace proto
