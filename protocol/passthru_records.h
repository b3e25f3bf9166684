// Argument records of kivdrvd's controller pass-through requests and of
// the two requests it passes to the kernel array driver:
//   `qrc_user_cmd_s`    QRCIOC_USER_CMD    old-interface controller command
//   `qrc_user_cdb_s`    QRCIOC_USER_CDB, QRCIOC_OSI_CDB   SCSI command
//   `qrc_user_ncmd_s`   QRCIOC_USER_NCMD   new-interface controller command
//   `vqr_controller_info_s`  VQRCIOC_GETCONTROLLERINFO (the bytes the daemon reads)
// The data of the pass-through requests travels behind the record; the
// record's data-pointer field only says whether it does (0: no data).
// Byte offsets are those of the record; integers are little-endian.
#pragma once

#include <array>
#include <cstdint>

#include "protocol/qrc_codes.h"
#include "protocol/qrc_records.h"
#include "protocol/record_io.h"

namespace proto {

// Data directions of the pass-through records.
inline constexpr uint8_t kDirFromDevice = 1; // data comes back to the caller
inline constexpr uint8_t kDirToDevice = 2;   // the caller's data goes out
// Any other value: no data is copied.

// The controller's direct-CDB block (88 bytes), carried at byte 20 of
// `qrc_user_cdb_s` and in every command descriptor.
struct DirectCdb {
  static constexpr size_t kSize = 88;
  static constexpr size_t kCdbMax = 12;
  static constexpr size_t kSenseSize = 64;
  // Bits of `flags`.
  static constexpr uint8_t kDirMask = 0x03;        // 1 data from the device, 2 data to it
  static constexpr uint8_t kEarlyStatus = 0x04;
  static constexpr uint8_t kDisconnect = 0x80;

  uint8_t chn_tgt = 0;         // 0: channel in bits 4-7, target in bits 0-3
  uint8_t flags = 0;           // 1
  uint16_t transfer_len = 0;   // 2: length asked; on return the length moved
  uint32_t data_address = 0;   // 4: not used by this daemon
  uint8_t cdb_len = 0;         // 8
  uint8_t sense_len = 0;       // 9
  std::array<uint8_t, kCdbMax> cdb{};        // 10
  std::array<uint8_t, kSenseSize> sense{};   // 22
  uint8_t scsi_status = 0;     // 86: SCSI status byte (SAM)
  uint8_t reserved = 0;        // 87
  bool operator==(const DirectCdb &) const = default;
};

// Visits the block's fields at base (20 in the record, 0 standalone).
template <typename IO, typename B> void visit_direct_cdb(IO &io, size_t base, B &b) {
  io.u8(base + 0, b.chn_tgt);
  io.u8(base + 1, b.flags);
  io.u16(base + 2, b.transfer_len);
  io.u32(base + 4, b.data_address);
  io.u8(base + 8, b.cdb_len);
  io.u8(base + 9, b.sense_len);
  io.bytes(base + 10, b.cdb);
  io.bytes(base + 22, b.sense);
  io.u8(base + 86, b.scsi_status);
  io.u8(base + 87, b.reserved);
}
template <typename IO, RecordOf<DirectCdb> R> void visit_fields(IO &io, R &r) { visit_direct_cdb(io, 0, r); }

// `qrc_user_cmd_s` (QRCIOC_USER_CMD, 32 bytes + data).
struct UserCmd {
  static constexpr size_t kSize = 32;
  uint32_t status = 0;
  uint32_t data_len = 0;      // 4
  uint32_t data_ptr = 0;      // 8: 0 when no data follows
  uint8_t controller = 0;     // 12
  uint8_t direction = 0;      // 13: kDirFromDevice, kDirToDevice, other: none
  uint16_t cmd_status = 0;    // 14: out: the controller's command status
  std::array<uint8_t, 16> command{}; // 16: old-interface command; byte 16 the opcode
  bool operator==(const UserCmd &) const = default;
};
template <typename IO, RecordOf<UserCmd> R> void visit_fields(IO &io, R &r) {
  io.u32(0, r.status);
  io.u32(4, r.data_len);
  io.u32(8, r.data_ptr);
  io.u8(12, r.controller);
  io.u8(13, r.direction);
  io.u16(14, r.cmd_status);
  io.bytes(16, r.command);
}
static_assert(UserCmd::kSize == qrc_record_size(QRCIOC_USER_CMD));

// `qrc_user_cdb_s` (QRCIOC_USER_CDB, QRCIOC_OSI_CDB; 112 bytes + data).
// On return the block's transfer length (22-23) is the length moved, its
// sense length (29) and SCSI status (106) are the command's, and its sense
// bytes (42-105) are filled when the status is not 0.
struct UserCdb {
  static constexpr size_t kSize = 112;
  uint32_t status = 0;
  uint32_t data_len = 0;      // 4
  uint32_t data_ptr = 0;      // 8: 0 when no data follows
  uint8_t controller = 0;     // 12
  uint8_t channel = 0;        // 13
  uint8_t target = 0;         // 14
  uint8_t lun = 0;            // 15
  uint8_t direction = 0;      // 16: kDirFromDevice, kDirToDevice, other: none
  uint16_t cmd_status = 0;    // 18: out: the command status
  DirectCdb block;            // 20
  bool operator==(const UserCdb &) const = default;
};
template <typename IO, RecordOf<UserCdb> R> void visit_fields(IO &io, R &r) {
  io.u32(0, r.status);
  io.u32(4, r.data_len);
  io.u32(8, r.data_ptr);
  io.u8(12, r.controller);
  io.u8(13, r.channel);
  io.u8(14, r.target);
  io.u8(15, r.lun);
  io.u8(16, r.direction);
  io.u16(18, r.cmd_status);
  visit_direct_cdb(io, 20, r.block);
}
static_assert(UserCdb::kSize == qrc_record_size(QRCIOC_USER_CDB));
static_assert(UserCdb::kSize == qrc_record_size(QRCIOC_OSI_CDB));

// `qrc_user_ncmd_s` (QRCIOC_USER_NCMD, 100 bytes + data).
struct UserNcmd {
  static constexpr size_t kSize = 100;
  static constexpr size_t kMailboxSize = 64;
  uint32_t uncmd_Status = 0;
  uint32_t uncmd_DataSize = 0;     // 4
  uint8_t uncmd_ControllerNo = 0;  // 8
  uint8_t uncmd_Direction = 0;     // 13: kDirFromDevice, kDirToDevice, other: none
  uint16_t uncmd_CmdStatus = 0;    // 14: out: the command's completion status
  uint32_t uncmd_SenseWord = 0;    // 16: out: the transfer residue (bit 31: more followed)
  uint32_t uncmd_DataPtr = 0;      // 20: 0 when no data follows
  std::array<uint8_t, kMailboxSize> uncmd_Mailbox{}; // 36: the command block
  bool operator==(const UserNcmd &) const = default;
};
template <typename IO, RecordOf<UserNcmd> R> void visit_fields(IO &io, R &r) {
  io.u32(0, r.uncmd_Status);
  io.u32(4, r.uncmd_DataSize);
  io.u8(8, r.uncmd_ControllerNo);
  io.u8(13, r.uncmd_Direction);
  io.u16(14, r.uncmd_CmdStatus);
  io.u32(16, r.uncmd_SenseWord);
  io.u32(20, r.uncmd_DataPtr);
  io.bytes(36, r.uncmd_Mailbox);
}
static_assert(UserNcmd::kSize == qrc_record_size(QRCIOC_USER_NCMD));

// `vqr_controller_info_s` (VQRCIOC_GETCONTROLLERINFO, 304 bytes), as the
// kernel array driver answers it; the daemon passes the record through
// unchanged and reads these fields at discovery.
struct VqrControllerInfo {
  static constexpr size_t kSize = 304;
  static constexpr uint8_t kFsiBit = 0x04; // byte 5: the controller takes new-interface commands
  uint32_t status = 0;
  uint8_t firmware_flags = 0;   // 5
  uint8_t controller = 0;       // 17: in: the controller asked for
  uint8_t pci_bus = 0;          // 18
  uint8_t bus_type = 0;         // 19
  uint8_t pci_low = 0;          // 21: low byte of the PCI address
  uint8_t channels = 0;         // 32
  uint8_t irq = 0;              // 42: interrupt line
  uint32_t pci_address = 0;     // 120
  uint32_t word136 = 0;         // 136
  uint32_t word164 = 0;         // 164
  uint32_t word168 = 0;         // 168
  uint8_t byte240 = 0;          // 240
  uint8_t byte241 = 0;          // 241
  std::array<char, 16> name{};  // 256
  bool operator==(const VqrControllerInfo &) const = default;
};
template <typename IO, RecordOf<VqrControllerInfo> R> void visit_fields(IO &io, R &r) {
  io.u32(0, r.status);
  io.u8(5, r.firmware_flags);
  io.u8(17, r.controller);
  io.u8(18, r.pci_bus);
  io.u8(19, r.bus_type);
  io.u8(21, r.pci_low);
  io.u8(32, r.channels);
  io.u8(42, r.irq);
  io.u32(120, r.pci_address);
  io.u32(136, r.word136);
  io.u32(164, r.word164);
  io.u32(168, r.word168);
  io.u8(240, r.byte240);
  io.u8(241, r.byte241);
  io.bytes(256, r.name);
}
static_assert(VqrControllerInfo::kSize == qrc_record_size(VQRCIOC_GETCONTROLLERINFO));

} // namespace proto
