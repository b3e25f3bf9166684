// The old families' configuration images into the connection's tables.
//
// The 420-byte layouts: the logical-drive count, eight 420-byte entries
// (byte 1 RAID code, 2 arm count, 3 state; eight 52-byte arms of an extent
// count and four 12-byte extents: channel, target, two bytes, u32 start,
// u32 size), then 12-byte device entries by device index. Family 0's 3784
// bytes start at byte 0 (devices from 3364); families 2 and 3 (4468, 4660
// bytes) at byte 8 (devices from 3372). Family 1's 3108 bytes: the count,
// 72-byte entries from 4 (byte 4 RAID code, 5 drives per span, 6 spans, 7
// state, 16-byte span descriptors from 8: u32 start, u32 size, a byte per
// drive, channel high and target low nibble), devices from 2308 (160 bytes
// a channel, 10 a target: bytes 0-2 state, u32 at 6 size).
#include <algorithm>
#include <cstring>
#include <vector>

#include "clients/san/server_connection.h"
#include "clients/san/engine/capacity.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace san {

using proto::get_u32le;

namespace {

constexpr size_t kMaxImageDrives = 8;
constexpr size_t kMaxImageArms = 8;
constexpr size_t kMaxImageExtents = 4;
constexpr size_t kEntrySize = 420, kArmSize = 52, kExtentSize = 12, kDeviceEntrySize = 12;

struct ImageLayout {
  size_t length;
  size_t base;    // the count byte
  size_t devices; // first device entry
  size_t device_count;
  uint8_t opcode;
  uint8_t parameter; // request byte 25
};

// By family: 0, 1, 2, 3.
constexpr ImageLayout kLayouts[] = {
    {3784, 0, 3364, (3784 - 3364) / kDeviceEntrySize, 7, 0},
    {3108, 0, 2308, 5 * 16, 78, 0},
    {4468, 8, 3372, 80, 97, 0},
    {4660, 8, 3372, 96, 97, 1},
};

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

int CServerConnection::ReadOldConfiguration(uint8_t controller) {
  if (m_Family < 0 || m_Family > 3) return -2;
  const ImageLayout &layout = kLayouts[m_Family];
  OldRequest r;
  r.opcode = layout.opcode;
  r.controller = controller;
  r.bytes[0] = layout.parameter;
  r.direction = kDirFromController;
  r.in_length = uint32_t(layout.length);
  if (ExchangeOldCommand(r) != 0) return -2;
  const std::vector<uint8_t> image(m_Buffer.begin() + proto::kQrcCmdData,
                                   m_Buffer.begin() + proto::kQrcCmdData + layout.length);
  return ConvertImageToTables(image, m_Family) ? 0 : 1;
}

bool CServerConnection::ConvertImageToTables(std::span<const uint8_t> image, int family) {
  if (family < 0 || family > 3) return false;
  const ImageLayout &layout = kLayouts[family];
  const int targets = family == 1 ? 16 : m_TargetsPerChannel;
  // The whole layout must have arrived before any entry is read.
  if (image.size() < layout.length || targets == 0) return false;
  const size_t count = image[layout.base];
  if (count > kMaxImageDrives) return false;

  auto device_of = [&](uint8_t channel, uint8_t target, DeviceBytes &out) {
    if (family == 1) {
      if (channel >= 5 || target >= 16) return false;
      const uint8_t *e = &image[layout.devices + 160 * channel + 10 * target];
      out.bytes = {e[0], e[1], e[2], e[2]};
      out.size = get_u32le(e + 6);
      return true;
    }
    if (target >= targets) return false;
    const size_t index = size_t(channel) * targets + target;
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
    if (family == 1) {
      const uint8_t *e = &image[4 + 72 * d];
      const size_t per_span = e[5], spans = e[6];
      if (per_span > 8 || spans > kMaxImageExtents) return false;
      drive.raid = e[4];
      drive.state = e[7];
      for (size_t s = 0; s < spans; ++s) {
        const uint8_t *span = e + 8 + 16 * s;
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
  m_DiskArrayCount = 0;
  m_DiskArrays.fill(DiskArrayRecord{});
  m_LogicalDrives.fill(LogicalDriveRecord{});
  m_LogicalDriveCount = 0;
  const size_t spans_kept = size_t(std::clamp(m_MaxSpans, 0, int(kMaxImageExtents)));
  for (const ImageDrive &drive : drives) {
    for (size_t k = 0; k < drive.spans.size() && k < spans_kept; ++k) {
      if (m_DiskArrayCount >= kMaxDiskArrays) return false;
      DiskArrayRecord &array = m_DiskArrays[m_DiskArrayCount];
      array = DiskArrayRecord{};
      array.index = uint8_t(m_DiskArrayCount);
      for (size_t a = 0; a < drive.spans[k].size(); ++a) {
        const Piece &p = drive.spans[k][a];
        DeviceBytes device;
        if (!device_of(p.channel, p.target, device)) return false;
        if (FindArrayOfDevice(uint32_t(m_DiskArrayCount), p.channel, p.target)) continue;
        array.members[array.member_count++] = ArrayMemberRecord{p.channel, p.target, 0, uint8_t(a), device.bytes,
                                                                device.size};
      }
      if (array.member_count == 0) continue;
      array.size = SaturateBlocks(uint64_t(array.member_count) * array.members[0].size);
      ++m_DiskArrayCount;
    }
  }

  // Logical drives: every piece, span by span, on the array holding its drive.
  for (size_t d = 0; d < count; ++d) {
    const ImageDrive &drive = drives[d];
    LogicalDriveRecord &record = m_LogicalDrives[d];
    record.raid = drive.raid;
    record.state = drive.state;
    uint64_t size = 0;
    for (const std::vector<Piece> &span : drive.spans)
      for (const Piece &p : span) {
        DeviceBytes device;
        if (!device_of(p.channel, p.target, device)) return false;
        const DiskArrayRecord *array = FindArrayOfDevice(uint32_t(m_DiskArrayCount), p.channel, p.target);
        const uint8_t index = array ? array->index : 0;
        record.members[record.member_count++] = DriveMemberRecord{p.channel, p.target, 0, index, p.start, p.size};
        size += p.size;
      }
    record.size = SaturateBlocks(size);
    for (size_t a = 0; a < m_DiskArrayCount; ++a) {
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
  m_LogicalDriveCount = uint32_t(count);
  return true;
}

} // namespace san
