// The older configuration text file that Open Configuration still reads:
// marker lines, drive-group lines, logical-drive lines, the hot-spare line,
// the controller's 64 parameter bytes and 256 information bytes, and the
// older 32-byte LUN map, one item a line:
//
//   FILE_TYPE = KIV_CONFIGURATION
//   BEGIN
//   P 0 = 3.0;5.4000;6.4000;7.4000;     group 0: 3 drives, devices 5-7 of 4000 MB
//   END
//   BEGIN
//   LD0 = 24576000.000000;16384000.000000;5;1;   physical, logical, RAID, write-back
//   END
//   BEGIN
//   H = 1;8;                               one hot spare, device 8
//   END
//   DATA_BEGIN
//   <up to 64 byte values separated by ";">
//   PLACE_HOLDER
//   <up to 256 byte values separated by ";">
//   DATA_END
//   LUN_MAP_BEGIN
//   <hexadecimal values, 4 a logical drive: C0P0, C0P1, C1P0, C1P1; 0x80 >> LUN or 0>
//   LUN_MAP_END
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "clients/san/engine/config_model.h"

namespace san {

class ConfigEngine;

// The drive sizes in MB of each drive group as the file records them:
// entry 0 the count token's second number (unused), entries 1-16 the drives'.
using OldGroupSizes = std::array<std::array<uint32_t, kMaxGroupDrives>, kDriveGroupCount>;

inline constexpr int kOldFileNoEquals = 1;

// ReadOldConfigurationFile: reads from the file's position into the
// engine's drive groups, planned logical drives and hot-spare list, the
// parameter and information bytes, group_sizes and the engine's file LUN
// map (FileLunMap, with FileLunMapPresent set when the file has one).
// placeholder_seen tells whether the file carried its controller data
// whole. Returns 0; kOldFileNoEquals for a group or logical-drive line
// without "="; else the number (from 1) of the line that broke the format
// or a limit (a line of 512 characters or more, a group above 64, more
// than 16 drives or a count unlike them, a device index from 756 on, a
// 33rd logical drive, a size outside 32 bits, a RAID code above 255, more
// than 64 spares or a count unlike them, too many or too large data
// values, a ninth LUN-map drive). What was read before stays in the tables.
int ReadOldConfigurationFile(ConfigEngine &engine, std::FILE *file, bool &placeholder_seen,
                             std::array<uint8_t, 64> &parameters, std::array<uint8_t, 256> &information,
                             OldGroupSizes &group_sizes);

} // namespace san
