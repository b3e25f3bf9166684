// The command forms external controllers take over SCSI: old-interface
// commands wrapped in a 10-byte CDB with opcode 0x20, SCSI commands for a
// device behind the controller wrapped with opcode 0x21, the parameter
// adjustments of new-interface commands sent over SCSI, and the controller
// status carried in sense data. Pure table code, no I/O.
#pragma once

#include <array>
#include <cstdint>

namespace kiv {

inline constexpr uint8_t kOldCmdCdb = 0x20;
inline constexpr uint8_t kScsiRelayCdb = 0x21;
inline constexpr uint8_t kWrappedCdbLength = 10;
inline constexpr uint8_t kFlagsFromDevice = 0x91; // data from the device, disconnect allowed
inline constexpr uint8_t kFlagsToDevice = 0x03;

// True for the old-interface opcodes that send data to the controller:
// 0x06, 0x18, 0x21, 0x2A, 0x34, 0x3A, 0x3C, 0x49, 0x4B, 0x4C, 0x4D, 0x4F,
// 0x58, 0x60, 0x62, 0x66, 0xD2.
bool old_opcode_sends_data(uint8_t opcode);

struct OldCdb {
  std::array<uint8_t, kWrappedCdbLength> cdb{};
  uint8_t flags = 0;            // kFlagsFromDevice or kFlagsToDevice
  uint32_t transfer_length = 0; // what the block asks to move
};

// The 0x20 form of old-interface command `cmd` (byte 0 the opcode) moving
// `length` bytes. `byte1` is the CDB's byte 1 as it stood (its bits 0-4
// are kept).
OldCdb old_command_cdb(const std::array<uint8_t, 16> &cmd, uint32_t length, uint8_t byte1 = 0);

// The 0x21 form of SCSI command `inner` (12 bytes) for the device at
// channel-and-target byte `chn_tgt` (channel in bits 4-7).
std::array<uint8_t, kWrappedCdbLength> scsi_relay_cdb(const std::array<uint8_t, 12> &inner, uint8_t chn_tgt);

// Adjusts a new-interface command's parameters for the SCSI form by
// sub-code (byte 21): the channel byte (18) cut to 3 bits; 44, 129, 144
// and 148 move parameter bytes.
void adjust_external_ncmd(std::array<uint8_t, 64> &mailbox);

// Status from sense: a check condition (status 2) with sense key 9 carries
// the controller's own status in sense bytes 12-13; the result is that
// status with bit 15 cleared (the check condition itself where that leaves
// 0). Any other status is returned as it is.
uint16_t status_from_sense(const uint8_t *sense, uint16_t status);

// The transfer residue the controllers put in sense bytes 3-6 (bit 31:
// more data followed); 0 when the sense holds no valid fixed-format data.
uint32_t residue_from_sense(const uint8_t *sense);

} // namespace kiv
