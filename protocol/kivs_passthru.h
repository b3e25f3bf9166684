// The pass-through frames of the client command protocol: requests that
// kivserv hands to kivdrvd almost as they stand. Each starts with a
// kivs_hdr_s; optional data follows the fixed part. Integers little-endian.
//
//   kivs_remoteioctl_s  46 KIVS_REMOTEIOCTL  a whole driver request and its record
//   kiv_qrc_ncmd_s      48 KIVS_QRC_NCMD     a new-interface controller command
//   kivs_qrc_cmd_s      21 KIVS_QRC_CMD      an old-interface controller command
//   kivs_qrc_cdb_s      20 KIVS_QRC_CDB      a SCSI command to a device behind a controller
//   kivs_hba_cmd_s      41 KIVS_HBA_CMD      a host-adapter request
//
// The server works on the frames in place (bytes it does not name come back
// as the client sent them), so each frame gives its field offsets; the
// structs with visit_fields() serve the clients that build frames whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "protocol/kivs_hdr.h"
#include "protocol/record_io.h"

namespace proto {

// Data direction byte of the frames.
inline constexpr uint8_t kPassDirNone = 0;
inline constexpr uint8_t kPassDirIn = 1;  // data from the controller or device
inline constexpr uint8_t kPassDirOut = 2; // data to the controller or device

// ---- kivs_remoteioctl_s (46): 32 bytes, then the driver argument record
// (size from the request code), then optional data.
//   16  u32 request code
//   20  u16 grtioc_DataAddrOffset: the record's data-pointer field, 0 for none
//   22  u16 cleared in the reply
//   24  u32 grtioc_DataSize: size of the data area behind the record
//   28  u32 cleared in the reply
//   32  the argument record
inline constexpr size_t kRioSize = 32;
inline constexpr size_t kRioCode = 16;
inline constexpr size_t kRioDataAddrOffset = 20;
inline constexpr size_t kRioCleared22 = 22;
inline constexpr size_t kRioDataSize = 24;
inline constexpr size_t kRioCleared28 = 28;
inline constexpr size_t kRioRecord = 32;

struct KivsRemoteIoctl { // kivs_remoteioctl_s, the fixed part
  static constexpr size_t kSize = kRioSize;
  KivsHdr hdr{0, KIVS_REMOTEIOCTL};
  uint32_t code = 0;
  uint16_t data_addr_offset = 0;
  uint32_t data_size = 0;
  bool operator==(const KivsRemoteIoctl &) const = default;
};
template <typename IO, typename R>
  requires std::same_as<std::remove_const_t<R>, KivsRemoteIoctl>
void visit_fields(IO &io, R &r) {
  visit_fields(io, r.hdr);
  io.u32(kRioCode, r.code);
  io.u16(kRioDataAddrOffset, r.data_addr_offset);
  io.u32(kRioDataSize, r.data_size);
}

// ---- kiv_qrc_ncmd_s (48): 156 bytes, then data.
//   16  u32 data length
//   20  u8  direction
//   21  u8  copied into byte 12 of the driver record
//   22  u16 reply: the controller's command status
//   24  u32 reply: the transfer residue
//   92  32-byte controller command block: block byte 2 (frame 94) the opcode,
//       32 for a controller request; 3 the control bits; 16-19 (108-111)
//       LUN, target, channel with the controller in bits 3-7; 20 (112) the
//       sense length; 21 (113) the VQRCIOCTL_ sub-opcode; 22-31 (114-123)
//       its parameters
//  124  32 bytes that travel unchanged
inline constexpr size_t kNcmdFrameSize = 156;
inline constexpr size_t kNcmdDataLength = 16;
inline constexpr size_t kNcmdDirection = 20;
inline constexpr size_t kNcmdRecordByte12 = 21;
inline constexpr size_t kNcmdCmdStatus = 22;
inline constexpr size_t kNcmdResidue = 24;
inline constexpr size_t kNcmdBlock = 92;
inline constexpr size_t kNcmdBlockSize = 32;
inline constexpr size_t kNcmdOpcode = kNcmdBlock + 2;
inline constexpr size_t kNcmdSubOpcode = kNcmdBlock + 21;
inline constexpr size_t kNcmdData = kNcmdFrameSize;
inline constexpr uint8_t kNcmdControllerRequest = 32; // block byte 2 of a controller request

struct KivQrcNcmd { // kiv_qrc_ncmd_s, the fixed part
  static constexpr size_t kSize = kNcmdFrameSize;
  KivsHdr hdr{0, KIVS_QRC_NCMD, kKivsFlagNewInterface};
  uint32_t data_length = 0;
  uint8_t direction = kPassDirNone;
  uint8_t record_byte12 = 0;
  uint16_t cmd_status = 0;
  uint32_t residue = 0;
  std::array<uint8_t, kNcmdBlockSize> block{};
  bool operator==(const KivQrcNcmd &) const = default;
};
template <typename IO, typename R>
  requires std::same_as<std::remove_const_t<R>, KivQrcNcmd>
void visit_fields(IO &io, R &r) {
  visit_fields(io, r.hdr);
  io.u32(kNcmdDataLength, r.data_length);
  io.u8(kNcmdDirection, r.direction);
  io.u8(kNcmdRecordByte12, r.record_byte12);
  io.u16(kNcmdCmdStatus, r.cmd_status);
  io.u32(kNcmdResidue, r.residue);
  io.bytes(kNcmdBlock, r.block);
}

// ---- kivs_qrc_cmd_s (21): 32 bytes, then data.
//   16  u32 data length
//   20  u16 reply: the controller's command status
//   22  u8  direction
//   24  u8  old-interface opcode
//   25  6 x u8 command bytes 2 to 7
//   31  u8  command byte 12
inline constexpr size_t kQrcCmdFrameSize = 32;
inline constexpr size_t kQrcCmdDataLength = 16;
inline constexpr size_t kQrcCmdCmdStatus = 20;
inline constexpr size_t kQrcCmdDirection = 22;
inline constexpr size_t kQrcCmdOpcode = 24;
inline constexpr size_t kQrcCmdBytes2to7 = 25;
inline constexpr size_t kQrcCmdByte12 = 31;
inline constexpr size_t kQrcCmdData = kQrcCmdFrameSize;

struct KivsQrcCmd { // kivs_qrc_cmd_s, the fixed part
  static constexpr size_t kSize = kQrcCmdFrameSize;
  KivsHdr hdr{0, KIVS_QRC_CMD};
  uint32_t data_length = 0;
  uint16_t cmd_status = 0;
  uint8_t direction = kPassDirNone;
  uint8_t opcode = 0;
  std::array<uint8_t, 6> bytes2to7{};
  uint8_t byte12 = 0;
  bool operator==(const KivsQrcCmd &) const = default;
};
template <typename IO, typename R>
  requires std::same_as<std::remove_const_t<R>, KivsQrcCmd>
void visit_fields(IO &io, R &r) {
  visit_fields(io, r.hdr);
  io.u32(kQrcCmdDataLength, r.data_length);
  io.u16(kQrcCmdCmdStatus, r.cmd_status);
  io.u8(kQrcCmdDirection, r.direction);
  io.u8(kQrcCmdOpcode, r.opcode);
  io.bytes(kQrcCmdBytes2to7, r.bytes2to7);
  io.u8(kQrcCmdByte12, r.byte12);
}

// ---- kivs_qrc_cdb_s (20): 112 bytes, then data. Header bytes 8-11 are
// the device's controller, channel, target and LUN.
//   16  u32 data length; reply: the length the device transferred
//   20  u16 reply: the SCSI status
//   22  u8  direction
//   24  88-byte device command block (frame byte 34 the operation code);
//       on a non-zero status the reply carries the 64 sense bytes at
//       46-109 and the SCSI status byte at 110
inline constexpr size_t kQrcCdbFrameSize = 112;
inline constexpr size_t kQrcCdbDataLength = 16;
inline constexpr size_t kQrcCdbScsiStatus = 20;
inline constexpr size_t kQrcCdbDirection = 22;
inline constexpr size_t kQrcCdbBlock = 24;
inline constexpr size_t kQrcCdbBlockSize = 88;
inline constexpr size_t kQrcCdbOpcode = kQrcCdbBlock + 10;     // CDB byte 0
inline constexpr size_t kQrcCdbSense = kQrcCdbBlock + 22;      // 64 bytes
inline constexpr size_t kQrcCdbSenseSize = 64;
inline constexpr size_t kQrcCdbStatusByte = kQrcCdbBlock + 86;
inline constexpr size_t kQrcCdbData = kQrcCdbFrameSize;

struct KivsQrcCdb { // kivs_qrc_cdb_s, the fixed part
  static constexpr size_t kSize = kQrcCdbFrameSize;
  KivsHdr hdr{0, KIVS_QRC_CDB};
  uint32_t data_length = 0;
  uint16_t scsi_status = 0;
  uint8_t direction = kPassDirNone;
  std::array<uint8_t, kQrcCdbBlockSize> block{};
  bool operator==(const KivsQrcCdb &) const = default;
};
template <typename IO, typename R>
  requires std::same_as<std::remove_const_t<R>, KivsQrcCdb>
void visit_fields(IO &io, R &r) {
  visit_fields(io, r.hdr);
  io.u32(kQrcCdbDataLength, r.data_length);
  io.u16(kQrcCdbScsiStatus, r.scsi_status);
  io.u8(kQrcCdbDirection, r.direction);
  io.bytes(kQrcCdbBlock, r.block);
}

// ---- kivs_hba_cmd_s (41): 32 bytes, then data. Header bytes 8-11 go to
// record bytes 4-7.
//   16  u8  reply: the adapter's result (record byte 11)
//   17  u8  direction
//   18  u8  record byte 8
//   19  u8  record byte 9
//   20  u32 record bytes 12-15
//   24  u32 record bytes 16-19
//   28  u32 data length (record bytes 20-23)
inline constexpr size_t kHbaFrameSize = 32;
inline constexpr size_t kHbaResult = 16;
inline constexpr size_t kHbaDirection = 17;
inline constexpr size_t kHbaByte18 = 18;
inline constexpr size_t kHbaByte19 = 19;
inline constexpr size_t kHbaWord20 = 20;
inline constexpr size_t kHbaWord24 = 24;
inline constexpr size_t kHbaDataLength = 28;
inline constexpr size_t kHbaData = kHbaFrameSize;

struct KivsHbaCmd { // kivs_hba_cmd_s, the fixed part
  static constexpr size_t kSize = kHbaFrameSize;
  KivsHdr hdr{0, KIVS_HBA_CMD};
  uint8_t result = 0;
  uint8_t direction = kPassDirNone;
  uint8_t byte18 = 0;
  uint8_t byte19 = 0;
  uint32_t word20 = 0;
  uint32_t word24 = 0;
  uint32_t data_length = 0;
  bool operator==(const KivsHbaCmd &) const = default;
};
template <typename IO, typename R>
  requires std::same_as<std::remove_const_t<R>, KivsHbaCmd>
void visit_fields(IO &io, R &r) {
  visit_fields(io, r.hdr);
  io.u8(kHbaResult, r.result);
  io.u8(kHbaDirection, r.direction);
  io.u8(kHbaByte18, r.byte18);
  io.u8(kHbaByte19, r.byte19);
  io.u32(kHbaWord20, r.word20);
  io.u32(kHbaWord24, r.word24);
  io.u32(kHbaDataLength, r.data_length);
}

} // namespace proto
