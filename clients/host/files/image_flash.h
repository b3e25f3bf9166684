// Flashing a firmware image file onto the current controller through the
// new interface's image store: each region is sent in pieces of at most
// 4096 bytes (sub-opcode 44, KB offset in the LUN and target bytes), its
// descriptor entry updated, and the images committed (sub-opcode 46).
#pragma once

#include <cstdint>
#include <span>

#include "clients/host/files/firmware_image.h"

namespace plat {
class Clock;
}

namespace host {

class CServerConnection;

inline constexpr uint32_t kFlashWindow = 256 * 1024;
inline constexpr uint32_t kStorePiece = 4096;
inline constexpr int kFlashFailed = -1;

// The flash region of each image record type in the 256 KB layout the
// Flash Utility uses (1 boot block, 2 firmware, 3 BIOS, 4 configuration
// utility, 5 diagnostics), in bytes; 0 for any other type.
uint32_t ImageRegionSize(uint8_t record_type);

// Stores size bytes of the file from offset as image record type; then
// its descriptor entry (versions and build date from header, flash date
// from clock, size, encoding) and flash count + 1. 0, -1 (a size of 0, a
// file shorter than offset + size, a size beyond the record's region: each
// before anything is sent; no entry of the record type) or the command's
// error.
int StoreImageRegion(CServerConnection &c, uint8_t controller, std::span<const uint8_t> file,
                     const ImgFirmwareHeader &header, uint8_t record_type, uint32_t size, uint64_t offset,
                     plat::Clock &clock);
// The whole new-interface flash of the file's first image, its header
// read from the same bytes (types 1-5 one region, 6 the BIOS then the
// firmware part), then the commit. 0, -1 (no acceptable header, an other
// type, or a part empty or larger than its region: sent nothing) or the
// first error.
int FlashImageFileNew(CServerConnection &c, uint8_t controller, std::span<const uint8_t> file, plat::Clock &clock);

} // namespace host
