// The configuration images of old-interface controllers and their
// conversion to and from ConfigModel.
//
// Both images share one layout and differ in their device entries:
//   0     8 bytes kept as read
//   8     logical-drive count
//   9     2 bytes kept as read
//   11    write control (0x80, or 0x20 from firmware number 1379)
//   12 + 420 d  logical drive d (0-7): state, RAID code (bit 7 write-back),
//         arm count, a byte kept as read, then eight 52-byte arms: extent
//         count, 3 bytes kept, four 12-byte extents (channel, target, 2
//         bytes, u32 start, u32 size)
//   3372  12-byte device entries 0 to N-1 (N 80 or 96): present, flags,
//         byte 2, state, 4 bytes, u32 size
//   3372 + 12 N  the 136-byte controller tail: the 64-byte parameter page
//         of command 61 (byte 6 the stripe-size code, KB / 8; byte 36 bits
//         4-6 the host-port mode), then 72 bytes kept
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "clients/san/engine/config_model.h"

namespace san {

struct ImageLayout {
  size_t length;         // 4468 or 4660
  size_t device_entries; // 80 or 96
  uint8_t parameter;     // command 97's first parameter: 0 or 1
  size_t Tail() const { return kDevices + 12 * device_entries; }
  size_t StripeCode() const { return Tail() + 6; }
  size_t HostPort() const { return Tail() + 36; }

  static constexpr size_t kCount = 8;
  static constexpr size_t kWriteControl = 11;
  static constexpr size_t kDrives = 12;
  static constexpr size_t kDevices = 3372;
  static constexpr size_t kMaxDrives = 8;
  static constexpr size_t kMaxArms = 8;
  static constexpr size_t kMaxExtents = 4;
};

inline constexpr ImageLayout kImage4468{4468, 80, 0};
inline constexpr ImageLayout kImage4660{4660, 96, 1};
inline constexpr size_t kImageBufferSize = 24576;

// Image to model (to_model) or model to image, for all 8 records and 8
// arms whatever the count; what the image does not carry stays. The image
// must hold layout.length bytes. Image to model is refused (false, model
// unchanged) for a count above 8, arms above 8 or extents above 4.
bool ConvertConfigImage(ConfigModel &model, std::span<uint8_t> image, bool to_model, const ImageLayout &layout);

// The same on the 21,004-byte wide layout: bytes 0-3 model bytes 0-3; 32
// records of 420 bytes from byte 4 (4 head bytes, 8 arms of 52); 630
// device entries from 13,444. Nothing in the client calls it.
inline constexpr size_t kWideImageSize = 21004;
bool ConvertWideConfigImage(ConfigModel &model, std::span<uint8_t> image, bool to_model);

} // namespace san
