// Old configuration images into the tables.
//
// The 420-byte layouts: the logical-drive count, eight 420-byte entries
// (byte 1 RAID code, 2 arm count, 3 state; eight 52-byte arms of an extent
// count and four 12-byte extents: channel, target, two bytes, u32 start,
// u32 size), then 12-byte device entries by device index (u32 size at 8).
// The 3108 layout: the count, 72-byte entries from 4 (entry byte 4 RAID code, 5
// drives per span, 6 spans, 7 state, 16-byte span descriptors from 8: u32
// start, u32 size, a byte per drive, channel high and target low nibble),
// devices from 2308 (160 bytes a channel, 10 a target: bytes 0-2 state,
// u32 at 6 size).
#include <algorithm>
#include <vector>

#include "clients/common/engine/config_group_parse.h"
#include "clients/common/engine/raid_arithmetic.h"
#include "protocol/bytes.h"

namespace common {

using proto::get_u32le;

namespace {

constexpr size_t kMaxImageArms = 8;
constexpr size_t kMaxImageExtents = 4;
constexpr size_t kMaxCompactDrives = 8;
constexpr size_t kEntrySize = 420, kArmSize = 52, kExtentSize = 12, kDeviceEntrySize = 12;
constexpr size_t kCompactEntrySize = 72, kCompactSpanSize = 16;
constexpr size_t kCompactChannels = 5, kCompactTargets = 16, kCompactChannelSize = 160, kCompactTargetSize = 10;

// One drive's piece as the image gives it.
struct Piece {
  uint8_t channel, target;
  uint32_t start, size;
};

// A logical drive of the image: pieces[span][arm].
struct ImageDrive {
  uint8_t raid = 0, state = 0;
  std::vector<std::vector<Piece>> spans;
};

// The first four bytes of the drive's device entry and its size.
struct DeviceBytes {
  std::array<uint8_t, 4> bytes{};
  uint32_t size = 0;
};

} // namespace

bool ImageToTables(ConfigTableRefs t, std::span<const uint8_t> image, const ImageLayout &layout, int targets,
                   int spans_kept_limit) {
  if (layout.compact) targets = kCompactTargets;
  // The whole layout must have arrived before any entry is read.
  if (image.size() < layout.length || targets <= 0) return false;
  const size_t count = image[layout.base];
  if (count > layout.max_drives || count > kMaxLogicalDrives) return false;

  auto device_of = [&](uint8_t channel, uint8_t target, DeviceBytes &out) {
    if (layout.compact) {
      if (channel >= kCompactChannels || target >= kCompactTargets) return false;
      const uint8_t *e = &image[layout.devices + kCompactChannelSize * channel + kCompactTargetSize * target];
      out.bytes = {e[0], e[1], e[2], e[2]};
      out.size = get_u32le(e + 6);
      return true;
    }
    if (target >= targets) return false;
    const size_t index = size_t(channel) * size_t(targets) + target;
    if (index >= layout.device_count) return false;
    const uint8_t *e = &image[layout.devices + kDeviceEntrySize * index];
    std::copy_n(e, 4, out.bytes.begin());
    out.size = get_u32le(e + 8);
    return true;
  };

  // The logical drives as pieces by span and arm.
  std::vector<ImageDrive> drives(count);
  for (size_t d = 0; d < count; ++d) {
    ImageDrive &drive = drives[d];
    if (layout.compact) {
      const uint8_t *e = &image[layout.base + 4 + kCompactEntrySize * d];
      const size_t per_span = e[5], spans = e[6];
      if (per_span > kMaxCompactDrives || spans > kMaxImageExtents) return false;
      drive.raid = e[4];
      drive.state = e[7];
      for (size_t s = 0; s < spans; ++s) {
        const uint8_t *span = e + 8 + kCompactSpanSize * s;
        std::vector<Piece> pieces;
        for (size_t a = 0; a < per_span; ++a)
          pieces.push_back(Piece{uint8_t(span[8 + a] >> 4), uint8_t(span[8 + a] & 0x0F), get_u32le(span),
                                 get_u32le(span + 4)});
        drive.spans.push_back(std::move(pieces));
      }
      continue;
    }
    const uint8_t *e = &image[layout.base + 4 + kEntrySize * d];
    const size_t arms = e[2];
    if (arms > kMaxImageArms) return false;
    drive.raid = e[1];
    drive.state = e[3];
    for (size_t a = 0; a < arms; ++a) {
      const uint8_t *arm = e + 4 + kArmSize * a;
      if (arm[0] > kMaxImageExtents) return false;
      for (size_t k = 0; k < arm[0]; ++k) {
        const uint8_t *x = arm + 4 + kExtentSize * k;
        if (drive.spans.size() <= k) drive.spans.resize(k + 1);
        drive.spans[k].push_back(Piece{x[0], x[1], get_u32le(x + 4), get_u32le(x + 8)});
      }
    }
  }

  // Disk arrays: span k of every drive, skipping drives an earlier array holds.
  t.disk_array_count = 0;
  t.map_count = 0;
  t.disk_arrays.fill(DiskArrayRecord{});
  t.logical_drives.fill(LogicalDriveRecord{});
  t.logical_drive_count = 0;
  const size_t spans_kept = size_t(std::clamp(spans_kept_limit, 0, int(kMaxImageExtents)));
  for (const ImageDrive &drive : drives) {
    for (size_t k = 0; k < drive.spans.size() && k < spans_kept; ++k) {
      if (t.disk_array_count >= kMaxDiskArrays) return false;
      DiskArrayRecord &array = t.disk_arrays[t.disk_array_count];
      array = DiskArrayRecord{};
      array.index = uint8_t(t.disk_array_count);
      for (size_t a = 0; a < drive.spans[k].size(); ++a) {
        const Piece &p = drive.spans[k][a];
        DeviceBytes device;
        if (!device_of(p.channel, p.target, device)) return false;
        if (FindArrayOfDevice(ArraysInUse(t.disk_arrays, t.disk_array_count), p.channel, p.target)) continue;
        if (array.member_count >= kMaxArrayMembers) return false;
        array.members[array.member_count++] = ArrayMemberRecord{p.channel, p.target, 0, uint8_t(a), device.bytes,
                                                                device.size};
      }
      if (array.member_count == 0) continue;
      array.size = SaturateBlocks(uint64_t(array.member_count) * array.members[0].size);
      ++t.disk_array_count;
    }
  }

  // Logical drives: every piece, span by span, on the array holding its drive.
  for (size_t d = 0; d < count; ++d) {
    const ImageDrive &drive = drives[d];
    LogicalDriveRecord &record = t.logical_drives[d];
    record.raid = drive.raid;
    record.state = drive.state;
    uint64_t size = 0;
    for (const std::vector<Piece> &span : drive.spans)
      for (const Piece &p : span) {
        DeviceBytes device;
        if (!device_of(p.channel, p.target, device)) return false;
        if (record.member_count >= kMaxDriveMembers) return false;
        const DiskArrayRecord *array = FindArrayOfDevice(ArraysInUse(t.disk_arrays, t.disk_array_count), p.channel, p.target);
        const uint8_t index = array ? array->index : 0;
        record.members[record.member_count++] = DriveMemberRecord{p.channel, p.target, 0, index, p.start, p.size};
        size += p.size;
      }
    record.size = SaturateBlocks(size);
    for (size_t a = 0; a < t.disk_array_count; ++a) {
      uint64_t used = 0;
      bool uses = false;
      for (size_t i = 0; i < record.member_count; ++i)
        if (record.members[i].array_index == a) uses = true, used += record.members[i].size;
      if (!uses || record.span_count >= kMaxDriveSpans) continue;
      record.span_arrays[record.span_count] = uint32_t(a);
      record.span_sizes[record.span_count] = SaturateBlocks(used);
      ++record.span_count;
    }
  }
  t.logical_drive_count = uint32_t(count);
  return true;
}

} // namespace common
