// The controller's LUN map as the client holds it (LunMapImage), the older
// 32-byte form of controllers below firmware number 1379 (LunMap32) and
// the conversions between them.
//
// LunMapImage: 32 logical-drive records of 144 bytes; record d holds four
// port entries of 36 bytes in the order C0P0, C0P1, C1P0, C1P1 (port p =
// controller x 2 + port). An entry: byte 0 flags (kLunMapped, ...), byte 1
// reserved (kept as read), byte 2 LUN, byte 3 target id, bytes 4-35 the
// host-access bits (host w is bit 0x80 >> (w mod 8) of byte 4 + w / 8).
//
// LunMap32: byte 4 d + p for drive d (0-7) and port p; 0 unmapped, else
// 0x80 >> LUN.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace san {

inline constexpr size_t kLunMapDrives = 32;
inline constexpr size_t kLunMapDriveSize = 144;
inline constexpr size_t kLunMapEntrySize = 36;
inline constexpr size_t kLunMapPorts = 4;
inline constexpr size_t kLunMapSize = kLunMapDrives * kLunMapDriveSize; // 4608
inline constexpr size_t kLunMap32Drives = 8;
inline constexpr size_t kLunMap32Size = kLunMap32Drives * kLunMapPorts; // 32

// Entry bytes and flags.
inline constexpr size_t kLunEntryFlags = 0, kLunEntryLun = 2, kLunEntryTarget = 3, kLunEntryHosts = 4;
inline constexpr size_t kLunEntryHostBytes = 32;
inline constexpr uint8_t kLunMapped = 0x80;         // byte 2 holds a valid LUN
inline constexpr uint8_t kLunHostsRestricted = 0x40; // only the hosts of bytes 4-35 see it
inline constexpr uint8_t kLunTargetValid = 0x20;     // byte 3 holds a valid target id
inline constexpr uint8_t kLunHostListValid = 0x10;   // set and cleared with kLunMapped

using LunMapImage = std::array<uint8_t, kLunMapSize>;
// The controller's host WWN table as the SAN mapping page keeps it
// (wwn_hosts.h): 256 entries of 12 bytes.
inline constexpr size_t kWwnTableSize = 3072;
using WwnTable = std::array<uint8_t, kWwnTableSize>;
using LunMap32 = std::array<uint8_t, kLunMap32Size>;

// Where the entry of drive d on port p (0-3) starts.
constexpr size_t LunMapEntryOffset(size_t drive, size_t port) {
  return drive * kLunMapDriveSize + (port / 2) * 72 + (port & 1) * kLunMapEntrySize;
}

// Clears image; every non-zero byte of map32 becomes an entry with flags
// 0x90 and the LUN of its highest set bit (0x80 LUN 0 ... 0x01 LUN 7).
void LunMap32ToImage(const LunMap32 &map32, LunMapImage &image);
// Clears map32; each mapped entry of drives 0-7 gives 0x80 >> LUN (0 for
// a LUN of 8 or more). Drives 8-31 are not represented.
void ImageToLunMap32(LunMap32 &map32, const LunMapImage &image);

// The LUN maps the client keeps for the whole run: the one the LUN pages
// edit and the configuration files save and fill (WorkingLunMap, the
// configuration file reader's LunMapBuffer), and the one an older
// configuration text file brought with its loaded flag.
struct LunMaps {
  LunMapImage WorkingLunMap{};
  LunMapImage FileLunMap{};
  uint32_t FileLunMapPresent = 0;
};

// The configuration file reader's buffers, which the apply sends: the
// configuration (an FSI record stream or an old image) with the number of
// its bytes to send, and the parameter block.
inline constexpr size_t kFileConfigDataSize = 16384;
inline constexpr size_t kParamBlockSize = 128;
struct ConfigFileBuffers {
  std::array<uint8_t, kFileConfigDataSize> FileConfigData{};
  uint32_t FileConfigLength = 0;
  std::array<uint8_t, kParamBlockSize> FileParamBlock{};
};

} // namespace san
