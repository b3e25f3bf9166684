// The two configuration images old-interface controllers exchange, and
// their conversion to and from the ConfigModel:
//   ConfigImage3108 (firmware 3.00 and later, interface kind 1): 32
//     logical-drive records of 72 bytes (at most 8 drives and 4 spans,
//     one start and size per span) and 10-byte device entries for 5
//     channels of 16 targets;
//   ConfigImage3784 (older firmware, interface kind 0): 8 logical-drive
//     records of 420 bytes (8 columns of 4 rows in the model's layout) and
//     the model's 12-byte device entries of slots 0-34, byte for byte.
// Little-endian. Decoding checks every count, drive and slot against the
// image and the controller's geometry before it trusts them; encoding
// refuses a model the image cannot carry. Either way a refusal (-2)
// changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "clients/host/link/config_model.h"

namespace host {

inline constexpr size_t kImage3108Size = 3108;
inline constexpr size_t kImage3784Size = 3784;
inline constexpr int kImageRefused = -2;

// The controller's geometry, which places slots (channel x targets + target).
struct SlotGeometry {
  int channels = 0;
  int targets = 0;
  int slot_count = 0; // channels x targets, at most kMaxSlots
};

// The 3108 image into model (logical-drive numbers stay as they were). 0,
// or -2 for more than 32 logical drives, 8 drives or 4 spans, or a drive
// outside the geometry.
int Image3108ToModel(ConfigModel &model, std::span<const uint8_t, kImage3108Size> image,
                     const SlotGeometry &geometry);
// The model into the 3108 image. 0, or -2 when the image cannot carry it.
int ModelToImage3108(const ConfigModel &model, std::span<uint8_t, kImage3108Size> image,
                     const SlotGeometry &geometry);

// ConvertConfigImage directions.
inline constexpr int kImageToModel = 1;
inline constexpr int kModelToImage = 0;
// Between model and the 3784 image. 0, or -2 for more than 8 logical
// drives, 8 columns or 4 rows, or a drive outside the geometry or past slot
// 34.
int ConvertConfigImage(ConfigModel &model, std::span<uint8_t, kImage3784Size> image, int direction,
                       const SlotGeometry &geometry);
// ConvertConfigImage's model-to-image direction.
int ModelToImage3784(const ConfigModel &model, std::span<uint8_t, kImage3784Size> image,
                     const SlotGeometry &geometry);

} // namespace host
