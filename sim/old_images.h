// The configuration images of older firmware, rendered from the unit's
// one configuration and applied back to it.
//
// Every layout holds the logical-drive count, eight 420-byte entries by
// drive number (byte 0 state, 1 RAID code with bit 7 write-back, 2 arm
// count, 3 state; eight 52-byte arms: extent count, three bytes, four
// 12-byte extents: channel, target, two bytes, u32 start, u32 size; extent
// k of every arm is span k) and 12-byte device entries by device index
// (channel x targets + target: present, flags, byte 2, state in the older
// coding, four bytes, u32 size). The 3784-byte image (old 0x07) starts at
// byte 0 with 35 device entries from 3364; the 4468- and 4660-byte images
// (old 0x61, written with 0x60 or 0x06) start at byte 8 with 80 or 96
// device entries from 3372 and a 136-byte tail: the 64-byte parameter page
// of old 0x3D, then 72 bytes. Bytes the configuration does not own come
// back as they were last written.
#pragma once

#include "sim/model.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sim {

struct OldImageLayout {
  size_t length;
  size_t base;    // the count byte
  size_t devices; // first device entry
  size_t deviceEntries;
  bool tail;
};

inline constexpr OldImageLayout kOldImage3784{3784, 0, 3364, 35, false};
inline constexpr OldImageLayout kOldImage4468{4468, 8, 3372, 80, true};
inline constexpr OldImageLayout kOldImage4660{4660, 8, 3372, 96, true};

// The layout of an image of that length, if any.
std::optional<OldImageLayout> oldImageLayoutOf(size_t length);

// The 64-byte parameter page (old 0x3D; the images' tail).
std::vector<uint8_t> oldParameters(const Unit &u);
void setOldParameters(Unit &u, std::span<const uint8_t> page);
// The stripe of the parameter page (byte 6, the size in KB / 8) as a
// logical drive's size code, and the page's stripe set from one.
uint8_t oldStripeCode(const Unit &u);
void setOldStripe(Unit &u, uint8_t stripeCode);

std::vector<uint8_t> renderOldImage(const Unit &u, const OldImageLayout &layout);

// Makes the image the unit's configuration: 0, or a native status when
// the image does not describe a configuration the unit can hold (nothing
// changes then).
uint16_t applyOldImage(Unit &u, std::span<const uint8_t> image);

} // namespace sim
