// Flashing a firmware image file through old-interface commands: each
// region written in pieces of at most 2048 bytes (old opcode 33) at its
// descriptor entry's flash address, the entry updated (opcode 43, sub-code
// 2 read, 3 write), and the flash committed (opcode 43, sub-code 1).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "clients/host/files/firmware_image.h"

namespace plat {
class Clock;
}

namespace host {

class CServerConnection;

// Results of the old-interface flash.
inline constexpr int kOldFlashNoEntry = 1, kOldFlashBadSize = 2, kOldFlashImageFailed = 7, kOldFlashCommitFailed = 8;
inline constexpr uint32_t kOldFlashBuffer = 256 * 1024;

// One region: length bytes of data at region offset of the entry of
// record_type (header: its versions and build date; none: zeros). 0,
// kOldFlashNoEntry, or the failing command's result.
int FlashOldRegion(CServerConnection &c, uint8_t controller, uint8_t record_type, std::span<const uint8_t> data,
                   uint32_t region_offset, const ImgFirmwareHeader *header, plat::Clock &clock);
// Every image of the file's bytes: 0 when the file ended (no more
// header), else the first failure (-1 an I2O image cut short or its
// region's failure, kOldFlashBadSize a size the header or the limits do
// not allow, or a region's result).
int FlashOldImages(CServerConnection &c, uint8_t controller, std::span<const uint8_t> file, plat::Clock &clock);
// FlashOldImages, then the commit: 0, kOldFlashImageFailed or kOldFlashCommitFailed.
int FlashImageFileOld(CServerConnection &c, uint8_t controller, std::span<const uint8_t> file, plat::Clock &clock);

} // namespace host
