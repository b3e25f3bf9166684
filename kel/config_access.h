// The checks every operation on an image starts with. Internal to kel/.
#pragma once

#include "kel/config_image.h"

// Controller number, then the transaction; image = the transaction image.
// 0, 0xFF000004, 0xFF00000E, 0xFF000014 or 0xFF000005.
uint32_t kelOpenTransaction(int32_t id, uint32_t controller, const char *operation, KelConfig *&image);
// Controller number; image = the current image (0xFF000005 before the
// first refresh, tracing "<operation>: Global data structure
// uninitialized").
uint32_t kelOpenCurrent(uint32_t controller, const char *operation, KelConfig *&image);
// The group (0xFF00000A) and array (0xFF00000D) of an image.
uint32_t kelCheckGroup(KelConfig &image, uint32_t group, KelGroup *&g);
uint32_t kelCheckArray(KelConfig &image, uint32_t group, uint32_t array, KelGroup *&g, KelArray *&a);
// Writes {channel, target} of each index into pairs; false when pairs is
// too short (nothing written).
bool kelWritePairs(const std::vector<uint16_t> &indices, std::span<uint8_t> pairs);
// Clears a disk's record in an image.
void kelClearDisk(KelConfig &image, uint16_t idx);
// The own texts of the answers a device command that may reach the
// enclosure services (locate, pause, background initialisation) can give.
extern const KelOwnText kelSesTexts[2];
