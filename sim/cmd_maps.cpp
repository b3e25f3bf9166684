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

// 260 bytes: byte 0 the members, then one 64-byte entry per member from
// byte 4: its 16-byte identifier (the serial number), byte 16 kept, bytes
// 17-24 the member's channel on the bus of each channel of the first
// member (255: none). The first member is the controller asked; the
// others are the cluster the scenario gives it, else the controllers of
// its unit, which share its channels.
constexpr size_t kClusterMapSize = 260, kMemberAt = 4, kMemberSize = 64, kMaxMembers = 4;
constexpr size_t kIdSize = 16, kLinksAt = 17, kLinks = 8;

void getClusterMap(CommandContext &c) {
  c.dataIn.assign(kClusterMapSize, 0);
  std::array<uint8_t, kLinks> same{};
  for (size_t b = 0; b < kLinks; ++b) same[b] = b < c.unit.channels ? uint8_t(b) : 255;
  std::vector<ClusterMember> members;
  if (!c.controller.cluster.empty()) {
    members.push_back({c.controller.serial, same});
    members.insert(members.end(), c.controller.cluster.begin(), c.controller.cluster.end());
  } else if (c.unit.members.empty()) {
    members.push_back({c.controller.serial, same});
  } else {
    for (const Controller *m : c.unit.members) members.push_back({m->serial, same});
  }
  const size_t count = std::min(members.size(), kMaxMembers);
  c.dataIn[0] = uint8_t(count);
  for (size_t m = 0; m < count; ++m) {
    const size_t entry = kMemberAt + m * kMemberSize;
    putBlankPadded(c.dataIn, entry, members[m].identity, kIdSize);
    std::copy(members[m].links.begin(), members[m].links.end(), c.dataIn.begin() + long(entry + kLinksAt));
  }
}

constexpr CommandRow kRows[] = {
    {CommandKind::NewInterface, 14, "VQRCIOCTL_GETXLDDMAP", getXlddMap},
    {CommandKind::NewInterface, 16, "VQRCIOCTL_GETCLUSTERMAP", getClusterMap},
};

} // namespace

std::span<const CommandRow> mapCommands() { return kRows; }

} // namespace sim
