// Argument records of the driver requests that kivdrvd's dispatcher answers
// itself: driver version, time, trace interval, OS parameters, system
// information (the global area `tka`) and controller information.
// Byte offsets are those of the record; integers are little-endian.
//
// Each record has kSize and a visit_fields() layout, so
//   proto::decode_fields(bytes, rec)   (false when bytes is too short)
//   proto::encode_fields(rec, out)     (bytes the layout does not name are 0)
// are its codec.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "protocol/qrc_codes.h"
#include "protocol/record_io.h"

namespace proto {

template <typename R, typename T>
concept RecordOf = std::same_as<std::remove_const_t<R>, T>;

// QRCIOC_GET_DRIVER_VERSION, VQRCIOC_GETDRIVERVERSION (16 bytes).
struct DriverVersion {
  static constexpr size_t kSize = 16;
  uint32_t status = 0;
  uint8_t major = 0;    // 4
  uint8_t minor = 0;    // 5
  uint8_t level = 0;    // 6: third version part
  uint8_t reserved7 = 0;
  uint8_t month = 0;    // 8
  uint8_t day = 0;      // 9
  uint8_t century = 0;  // 10
  uint8_t year = 0;     // 11: year within the century
  uint16_t build = 0;   // 12
  uint8_t platform = 0; // 14
  uint8_t reserved15 = 0;
  bool operator==(const DriverVersion &) const = default;
};
template <typename IO, RecordOf<DriverVersion> R> void visit_fields(IO &io, R &r) {
  io.u32(0, r.status);
  io.u8(4, r.major);
  io.u8(5, r.minor);
  io.u8(6, r.level);
  io.u8(7, r.reserved7);
  io.u8(8, r.month);
  io.u8(9, r.day);
  io.u8(10, r.century);
  io.u8(11, r.year);
  io.u16(12, r.build);
  io.u8(14, r.platform);
  io.u8(15, r.reserved15);
}
static_assert(DriverVersion::kSize == qrc_record_size(QRCIOC_GET_DRIVER_VERSION));
static_assert(DriverVersion::kSize == qrc_record_size(VQRCIOC_GETDRIVERVERSION));

// QRCIOC_GETSYSTIME, QRCIOC_STARTHWCLK (32 bytes).
struct TimeRecord {
  static constexpr size_t kSize = 32;
  uint32_t status = 0;
  uint32_t seconds = 0;    // 4: seconds since 1970
  uint32_t hundredths = 0; // 8: seconds x 100, low 32 bits
  bool operator==(const TimeRecord &) const = default;
};
template <typename IO, RecordOf<TimeRecord> R> void visit_fields(IO &io, R &r) {
  io.u32(0, r.status);
  io.u32(4, r.seconds);
  io.u32(8, r.hundredths);
}
static_assert(TimeRecord::kSize == qrc_record_size(QRCIOC_GETSYSTIME));

// QRCIOC_SETTRACEINTERVAL (16 bytes): the new interval, 1 to 255 seconds.
struct TraceIntervalRecord {
  static constexpr size_t kSize = 16;
  uint32_t status = 0;
  uint32_t interval = 0; // 4
  bool operator==(const TraceIntervalRecord &) const = default;
};
template <typename IO, RecordOf<TraceIntervalRecord> R> void visit_fields(IO &io, R &r) {
  io.u32(0, r.status);
  io.u32(4, r.interval);
}
static_assert(TraceIntervalRecord::kSize == qrc_record_size(QRCIOC_SETTRACEINTERVAL));

// QRCIOC_CONFIGOSIPARAM (64 bytes).
struct OsParamsRecord {
  static constexpr size_t kSize = 64;
  uint32_t status = 0;
  uint8_t max_channels = 0;     // 6
  uint8_t max_targets = 0;      // 7
  uint32_t channel_mask = 0;    // 8: enabled channels
  uint32_t target_mask = 0;     // 12: enabled targets
  bool operator==(const OsParamsRecord &) const = default;
};
template <typename IO, RecordOf<OsParamsRecord> R> void visit_fields(IO &io, R &r) {
  io.u32(0, r.status);
  io.u8(6, r.max_channels);
  io.u8(7, r.max_targets);
  io.u32(8, r.channel_mask);
  io.u32(12, r.target_mask);
}
static_assert(OsParamsRecord::kSize == qrc_record_size(QRCIOC_CONFIGOSIPARAM));

// The daemon's global area `tka`, returned whole by QRCIOC_GETSYSINFO
// (256 bytes). Bytes not named here are daemon state without meaning to
// readers and travel as zero.
struct Tka {
  static constexpr size_t kSize = 256;
  uint32_t status = 0;
  uint8_t tka_Controllers = 0;        // 4: controllers in the controller table
  uint8_t tka_QRCControllers = 0;     // 5: internal controllers of the last discovery
  uint8_t tka_ExternalEntries = 0;    // 7: external controller entries created
  uint32_t tka_LogDevs = 0;           // 8: entries of the logical-device table
  uint32_t tka_PhysDevs = 0;          // 12: entries of the physical-device table
  uint32_t tka_Requests = 0;          // 64: requests served through the local entry point
  uint32_t tka_MonitorPasses = 0;     // 68: monitor passes since start-up
  std::array<char, 16> tka_Version{}; // 80: version text, NUL-filled
  std::array<char, 16> tka_Date{};    // 96: date text, NUL-filled
  uint8_t tka_OSControllers = 0;      // 114: external controllers of the last discovery
  uint8_t tka_TimerInterval = 0;      // 115: monitor interval in seconds
  uint32_t tka_events = 0;            // 116: events added to the event ring
  uint32_t tka_BadBlockCount = 0;     // 120: bad-block entries added
  uint32_t tka_ReqSenseCount = 0;     // 124: request-sense entries added
  uint8_t tka_TraceState = 0;         // 128: performance-trace state
  uint8_t tka_MaxChannels = 0;        // 130: from QRCIOC_CONFIGOSIPARAM
  uint8_t tka_MaxTargets = 0;         // 131
  uint32_t tka_ChannelMask = 0;       // 132
  uint32_t tka_TargetMask = 0;        // 136
  uint32_t tka_perfCurTime = 0;       // 140: time of the last trace record
  uint32_t tka_PerfCurPage = 0;       // 144: trace page being filled
  uint8_t tka_PerfTraceInterval = 0;  // 149
  uint16_t tka_PerfWaitCnts = 0;      // 150: waiters for the next trace page
  uint32_t tka_PerfWaitDeadline = 0;  // 152: when the first waiter gives up (s since 1970)
  uint8_t tka_KIVScanning = 0;        // 156: a controller scan is running
  uint8_t tka_UserScanning = 0;       // 157: a user-requested scan is running
  uint8_t tka_UserScanDone = 0;       // 158: the user-requested scan has finished
  uint8_t tka_ScanWaiter = 0;         // 159: a request waits for the user scan
  uint8_t tka_EventWaiting = 0;       // 168: an event wait is pending
  uint8_t tka_MonitorPass = 0;        // 169: a monitor pass is running
  uint8_t tka_NewEventScanning = 0;   // 172: the monitor's health pass is running
  uint32_t tka_HealthPasses = 0;      // 176: health passes since start-up

  std::string_view version_text() const { return text_of(tka_Version); }
  std::string_view date_text() const { return text_of(tka_Date); }
  bool operator==(const Tka &) const = default;

private:
  static std::string_view text_of(const std::array<char, 16> &a) {
    size_t n = 0;
    while (n < a.size() && a[n]) ++n;
    return std::string_view(a.data(), n);
  }
};
template <typename IO, RecordOf<Tka> R> void visit_fields(IO &io, R &r) {
  io.u32(0, r.status);
  io.u8(4, r.tka_Controllers);
  io.u8(5, r.tka_QRCControllers);
  io.u8(7, r.tka_ExternalEntries);
  io.u32(8, r.tka_LogDevs);
  io.u32(12, r.tka_PhysDevs);
  io.u32(64, r.tka_Requests);
  io.u32(68, r.tka_MonitorPasses);
  io.bytes(80, r.tka_Version);
  io.bytes(96, r.tka_Date);
  io.u8(114, r.tka_OSControllers);
  io.u8(115, r.tka_TimerInterval);
  io.u32(116, r.tka_events);
  io.u32(120, r.tka_BadBlockCount);
  io.u32(124, r.tka_ReqSenseCount);
  io.u8(128, r.tka_TraceState);
  io.u8(130, r.tka_MaxChannels);
  io.u8(131, r.tka_MaxTargets);
  io.u32(132, r.tka_ChannelMask);
  io.u32(136, r.tka_TargetMask);
  io.u32(140, r.tka_perfCurTime);
  io.u32(144, r.tka_PerfCurPage);
  io.u8(149, r.tka_PerfTraceInterval);
  io.u16(150, r.tka_PerfWaitCnts);
  io.u32(152, r.tka_PerfWaitDeadline);
  io.u8(156, r.tka_KIVScanning);
  io.u8(157, r.tka_UserScanning);
  io.u8(158, r.tka_UserScanDone);
  io.u8(159, r.tka_ScanWaiter);
  io.u8(168, r.tka_EventWaiting);
  io.u8(169, r.tka_MonitorPass);
  io.u8(172, r.tka_NewEventScanning);
  io.u32(176, r.tka_HealthPasses);
}
static_assert(Tka::kSize == qrc_record_size(QRCIOC_GETSYSINFO));

// A fixed text field: the text cut to N bytes, NUL-filled.
template <size_t N> std::array<char, N> fixed_text(std::string_view s) {
  std::array<char, N> a{};
  for (size_t i = 0; i < N && i < s.size(); ++i) a[i] = s[i];
  return a;
}

// `qrc_controller_info_s` (QRCIOC_GET_CONTROLLER_INFO, 260 bytes;
// QRCIOC_GET_CONTROLLER_INFO_OLD returns the first 256). The controller
// entry's values, byte for byte. "entry" fields carry controller-entry
// bytes the daemon does not interpret. Bytes 30-31, 43, 54-55 and 212-259
// are always zero.
struct ControllerInfo {
  static constexpr size_t kSize = 260;
  static constexpr size_t kOldSize = 256;
  static constexpr uint8_t kNoPartner = 255;
  // Bits of `flags` (byte 56).
  static constexpr uint16_t kFlagBatteryPresent = 0x0001;
  static constexpr uint16_t kFlagDual = 0x0004;
  static constexpr uint16_t kFlagPartnerFailed = 0x0008;
  static constexpr uint16_t kFlagNewInterface = 0x0100;
  // Bits of `state` (byte 80).
  static constexpr uint32_t kStateCritical = 1u << 5;
  static constexpr uint32_t kStateOffline = 1u << 22;

  uint32_t status = 0;
  uint8_t number = 0;                     // 4: controller number (in)
  uint8_t slot = 0;                       // 5: slot byte / low byte of the PCI address
  uint8_t bus_type = 0;                   // 6: 1-3 internal generations, 6 external
  uint8_t bus_number = 0;                 // 7: PCI bus number (internal)
  std::array<uint8_t, 2> entry8{};        // 8-9
  uint16_t bus_flags = 0;                 // 10: width class, speed class, bits 5/7, bit 6 new interface
  std::array<uint8_t, 8> entry12{};       // 12-19; byte 19 is 0x20 for new-interface controllers
  std::array<uint8_t, 8> kdrv_version{};  // 20-27: minor, major, two more, month, day, century, year
  uint16_t kdrv_build = 0;                // 28
  uint8_t fw_minor = 0;                   // 32
  uint8_t fw_major = 0;                   // 33
  std::array<uint8_t, 6> fw_more{};       // 34-39: further firmware version and date bytes
  uint16_t fw_build = 0;                  // 40
  uint8_t fw_turn = 0;                    // 42
  std::array<uint8_t, 2> kdrv_rec240{};   // 44-45
  std::array<uint8_t, 8> entry46{};       // 46-53
  uint16_t flags = 0;                     // 56
  std::array<uint8_t, 2> entry58{};       // 58-59; byte 59 fault-management type
  uint8_t phys_channels = 0;              // 60
  uint8_t channels = 0;                   // 61: physical and virtual
  uint8_t max_targets = 0;                // 62: most targets on any channel
  uint8_t byte63 = 1;                     // 63: always 1
  uint8_t enclosures = 0;                 // 64: entry byte (enclosure count)
  uint8_t memory_type = 0;                // 65: information byte 0xDF
  uint8_t irq = 0;                        // 66: interrupt line (internal)
  uint8_t irq_mode = 1;                   // 67: always 1
  uint8_t rebuild_rate = 0;               // 68: information byte 0x1C0
  std::array<uint8_t, 4> entry69{};       // 69-72
  uint8_t interface_index = 0;            // 73: index among its interface's controllers
  uint8_t type_code = 0;                  // 74: controller type code
  uint8_t entry75 = 0;                    // 75
  std::array<uint8_t, 4> entry76{};       // 76-79
  uint32_t state = 0;                     // 80
  uint32_t max_commands = 0;              // 84: information u16 at 0xAE
  uint32_t max_tagged = 64;               // 88: always 64
  uint32_t stripe_size = 0;               // 92: entry word
  uint32_t cache_size = 0;                // 96: bytes
  uint32_t memory_size = 0;               // 100: bytes
  uint32_t cache_line_size = 0;           // 104: entry word
  uint32_t entry108 = 0;                  // 108: entry word
  uint32_t logical_sector_size = 0;       // 112: entry word
  uint32_t physical_sector_size = 0;      // 116: entry word
  uint32_t eprom_size = 0;                // 120: bytes
  uint32_t size124 = 0;                   // 124: information u16 at 0x5A (KB) in bytes
  uint32_t kdrv_rec136 = 0;               // 128
  uint32_t kdrv_rec168 = 0;               // 132
  uint32_t pci_address = 0;               // 136
  uint32_t kdrv_rec164 = 0;               // 140
  std::array<uint8_t, 8> entry144{};      // 144-151
  uint8_t host_ports = 0;                 // 152
  uint8_t host_ports2 = 0;                // 153: the same value
  uint8_t cabinet_failed = 0;             // 154: entry byte, bit n for channel n
  uint8_t cabinet_present = 0;            // 155: entry byte, bit n for channel n
  uint8_t host_controller = 0;            // 156
  uint8_t channel = 0;                    // 157
  uint8_t target = 0;                     // 158
  uint8_t partner = kNoPartner;           // 159
  std::array<uint8_t, 16> entry160{};     // 160-175; first 6 the hardware address (new interface)
  std::array<char, 16> name{};            // 176-191: blank-trimmed, NUL-filled
  uint8_t entry192 = 0;                   // 192
  uint8_t dual_active = 0;                // 193: 0 or 4
  std::array<uint8_t, 2> entry194{};      // 194-195
  std::array<uint8_t, 16> identity{};     // 196-211: serial bytes (new interface)
  bool operator==(const ControllerInfo &) const = default;
};
template <typename IO, RecordOf<ControllerInfo> R> void visit_fields(IO &io, R &r) {
  io.u32(0, r.status);
  io.u8(4, r.number);
  io.u8(5, r.slot);
  io.u8(6, r.bus_type);
  io.u8(7, r.bus_number);
  io.bytes(8, r.entry8);
  io.u16(10, r.bus_flags);
  io.bytes(12, r.entry12);
  io.bytes(20, r.kdrv_version);
  io.u16(28, r.kdrv_build);
  io.u8(32, r.fw_minor);
  io.u8(33, r.fw_major);
  io.bytes(34, r.fw_more);
  io.u16(40, r.fw_build);
  io.u8(42, r.fw_turn);
  io.bytes(44, r.kdrv_rec240);
  io.bytes(46, r.entry46);
  io.u16(56, r.flags);
  io.bytes(58, r.entry58);
  io.u8(60, r.phys_channels);
  io.u8(61, r.channels);
  io.u8(62, r.max_targets);
  io.u8(63, r.byte63);
  io.u8(64, r.enclosures);
  io.u8(65, r.memory_type);
  io.u8(66, r.irq);
  io.u8(67, r.irq_mode);
  io.u8(68, r.rebuild_rate);
  io.bytes(69, r.entry69);
  io.u8(73, r.interface_index);
  io.u8(74, r.type_code);
  io.u8(75, r.entry75);
  io.bytes(76, r.entry76);
  io.u32(80, r.state);
  io.u32(84, r.max_commands);
  io.u32(88, r.max_tagged);
  io.u32(92, r.stripe_size);
  io.u32(96, r.cache_size);
  io.u32(100, r.memory_size);
  io.u32(104, r.cache_line_size);
  io.u32(108, r.entry108);
  io.u32(112, r.logical_sector_size);
  io.u32(116, r.physical_sector_size);
  io.u32(120, r.eprom_size);
  io.u32(124, r.size124);
  io.u32(128, r.kdrv_rec136);
  io.u32(132, r.kdrv_rec168);
  io.u32(136, r.pci_address);
  io.u32(140, r.kdrv_rec164);
  io.bytes(144, r.entry144);
  io.u8(152, r.host_ports);
  io.u8(153, r.host_ports2);
  io.u8(154, r.cabinet_failed);
  io.u8(155, r.cabinet_present);
  io.u8(156, r.host_controller);
  io.u8(157, r.channel);
  io.u8(158, r.target);
  io.u8(159, r.partner);
  io.bytes(160, r.entry160);
  io.bytes(176, r.name);
  io.u8(192, r.entry192);
  io.u8(193, r.dual_active);
  io.bytes(194, r.entry194);
  io.bytes(196, r.identity);
}
static_assert(ControllerInfo::kSize == qrc_record_size(QRCIOC_GET_CONTROLLER_INFO));
static_assert(ControllerInfo::kOldSize == qrc_record_size(QRCIOC_GET_CONTROLLER_INFO_OLD));

} // namespace proto
