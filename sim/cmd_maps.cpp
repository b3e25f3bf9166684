// The logical-drive number map (14, GETXLDDMAP) and the cluster map (16,
// GETCLUSTERMAP) of a new-interface controller.
#include "sim/commands.h"
#include "sim/pages.h"

#include "protocol/bytes.h"

#include <algorithm>

namespace sim {

namespace {

// 12 bytes: u32 count of logical-drive numbers (32), then two bitmaps of
// that many bits (bit n in byte n / 8): the numbers in use, and the ones
// the partner holds (none here: a pair shares its configuration).
constexpr uint32_t kDriveNumbers = 32;
constexpr size_t kXlddMapSize = 12;

void getXlddMap(CommandContext &c) {
  c.dataIn.assign(kXlddMapSize, 0);
  proto::put_u32le(c.dataIn.data(), kDriveNumbers);
  for (const auto &d : c.unit.config.drives)
    if (d.number < kDriveNumbers) c.dataIn[4 + d.number / 8] |= uint8_t(1u << (d.number % 8));
}

// 260 bytes: byte 0 the members (the controllers of the unit), then one
// 64-byte entry per member from byte 4: its 16-byte identifier (the serial
// number), byte 16 kept, bytes 17-24 the member's channel on the bus of
// each channel of the first member (the same channel; 255 past the last).
constexpr size_t kClusterMapSize = 260, kMemberAt = 4, kMemberSize = 64, kMaxMembers = 4;
constexpr size_t kIdSize = 16, kLinksAt = 17, kLinks = 8;

void getClusterMap(CommandContext &c) {
  c.dataIn.assign(kClusterMapSize, 0);
  std::vector<const Controller *> members(c.unit.members.begin(), c.unit.members.end());
  if (members.empty()) members.push_back(&c.controller);
  const size_t count = std::min(members.size(), kMaxMembers);
  c.dataIn[0] = uint8_t(count);
  for (size_t m = 0; m < count; ++m) {
    const size_t entry = kMemberAt + m * kMemberSize;
    putBlankPadded(c.dataIn, entry, members[m]->serial, kIdSize);
    for (size_t b = 0; b < kLinks; ++b) c.dataIn[entry + kLinksAt + b] = b < c.unit.channels ? uint8_t(b) : 255;
  }
}

constexpr CommandRow kRows[] = {
    {CommandKind::NewInterface, 14, "VQRCIOCTL_GETXLDDMAP", getXlddMap},
    {CommandKind::NewInterface, 16, "VQRCIOCTL_GETCLUSTERMAP", getClusterMap},
};

} // namespace

std::span<const CommandRow> mapCommands() { return kRows; }

} // namespace sim
