/*
 * Converts LUN maps between the 32-byte form and the full image, clearing the target first so that
 * whatever is not converted stays unmapped.
 */
#include "clients/san/engine/lun_map_image.h"

namespace san {

void LunMap32ToImage(const LunMap32 &map32, LunMapImage &image) {
  image.fill(0);
  for (size_t d = 0; d < kLunMap32Drives; ++d)
    for (size_t p = 0; p < kLunMapPorts; ++p) {
      const uint8_t bits = map32[d * kLunMapPorts + p];
      if (!bits) continue;
      // Ends by LUN 7 because bits is not 0. For 0x30 it stops at LUN 2, and the lower bit is
      // ignored.
      uint8_t lun = 0;
      while (!(bits & (0x80 >> lun))) ++lun;
      uint8_t *entry = &image[LunMapEntryOffset(d, p)];
      entry[kLunEntryFlags] = kLunMapped | kLunHostListValid;
      entry[kLunEntryLun] = lun;
    }
}

void ImageToLunMap32(LunMap32 &map32, const LunMapImage &image) {
  map32.fill(0);
  for (size_t d = 0; d < kLunMap32Drives; ++d)
    for (size_t p = 0; p < kLunMapPorts; ++p) {
      const uint8_t *entry = &image[LunMapEntryOffset(d, p)];
      const uint8_t lun = entry[kLunEntryLun];
      if ((entry[kLunEntryFlags] & kLunMapped) && lun < 8) map32[d * kLunMapPorts + p] = uint8_t(0x80 >> lun);
    }
}

} // namespace san
