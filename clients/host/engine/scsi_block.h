// The byte blocks the configuration engine sends with its controller
// commands: the 88-byte SCSI request block of command 4 (the SCSI
// pass-through, KIVS_QRC_CDB) with the CDBs the engine issues, and the
// 72-byte block of command 73 that carries the configuration stamp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>

namespace host {

inline constexpr size_t kScsiBlockSize = 88;
inline constexpr size_t kCommand73Size = 72;

// Flags of a SCSI request block.
inline constexpr uint8_t kScsiDataIn = 0x21;
inline constexpr uint8_t kScsiDataOut = 0x22;
inline constexpr uint8_t kScsiNoData = 0x80;
// The transfer length of every data-carrying command.
inline constexpr uint16_t kScsiTransferLength = 128;
// The data-address field only says that data go with the command; no
// client address travels (a fixed non-zero value, 0 without data).
inline constexpr uint32_t kScsiDataFollows = 1;
// Byte 86 of a FORMAT UNIT block.
inline constexpr uint8_t kFormatUnitByte86 = 127;

// CDBs (SPC-3 / SBC-2 operation codes).
inline constexpr std::array<uint8_t, 6> kCdbInquiry{0x12, 0, 0, 0, 0x40, 0};
inline constexpr std::array<uint8_t, 10> kCdbReadCapacity10{0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// MODE SENSE(6), all pages (0x3F), 12 bytes: mode header and block descriptor.
inline constexpr std::array<uint8_t, 6> kCdbModeSenseAll{0x1A, 0, 0x3F, 0, 0x0C, 0};
// MODE SELECT(6), page format and save pages, 12 bytes.
inline constexpr std::array<uint8_t, 6> kCdbModeSelect{0x15, 0x11, 0, 0, 0x0C, 0};
inline constexpr std::array<uint8_t, 6> kCdbFormatUnit{0x04, 0, 0, 0, 0, 0};

// Least reply data the engine needs: INQUIRY through the revision (SPC-3
// standard data bytes 0-35), READ CAPACITY(10) 8 bytes, the mode header
// and block descriptor 12 bytes.
inline constexpr size_t kInquiryDataNeeded = 36;
inline constexpr size_t kCapacityDataNeeded = 8;
inline constexpr size_t kModeDataNeeded = 12;

struct ScsiRequestBlock {
  uint8_t target_lun = 0; // (channel << 4) | (target & 15)
  uint8_t flags = 0;
  uint16_t transfer_length = 0;
  uint32_t data_address = 0;
  uint8_t cdb_length = 0;
  std::array<uint8_t, 12> cdb{};
  uint8_t byte86 = 0; // 127 for FORMAT UNIT
  bool operator==(const ScsiRequestBlock &) const = default;
};

// TargetLunByte: (channel << 4) | (target & 15).
constexpr uint8_t TargetLunByte(int channel, int target) {
  return static_cast<uint8_t>((channel << 4) | (target & 15));
}

// A block for a CDB: data in, data out (128 bytes, data address set) or no
// data (length and address 0).
template <size_t N>
ScsiRequestBlock MakeScsiBlock(int channel, int target, uint8_t flags, const std::array<uint8_t, N> &cdb) {
  static_assert(N <= 12);
  ScsiRequestBlock b;
  b.target_lun = TargetLunByte(channel, target);
  b.flags = flags;
  const bool data = flags != kScsiNoData;
  b.transfer_length = data ? kScsiTransferLength : 0;
  b.data_address = data ? kScsiDataFollows : 0;
  b.cdb_length = static_cast<uint8_t>(N);
  for (size_t i = 0; i < N; ++i) b.cdb[i] = cdb[i];
  return b;
}

// The block's 88 bytes (little-endian); bytes 22-85 and 87 are zero.
std::array<uint8_t, kScsiBlockSize> EncodeScsiBlock(const ScsiRequestBlock &block);

// The configuration stamp of a local time: (hour + day) | (minute +
// second) << 8 | (month + two-digit year) << 16, month counted from 1.
uint32_t ConfigurationStamp(const std::tm &local);
// Command 73's block: 64 zero bytes, the u32 stamp, two u16 zeros.
std::array<uint8_t, kCommand73Size> EncodeCommand73(uint32_t stamp);

} // namespace host
