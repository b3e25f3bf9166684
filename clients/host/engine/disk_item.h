// CDiskItem: one physical drive as the controller view's drive table and
// the configuration pages hold it. The controller view fills one item per
// channel and target (DriveItemTable, channel x 126 + target) at every
// refresh; the pages copy items out of it and never write it.
#pragma once

#include <array>
#include <cstdint>

namespace host {

// Drive state indices (the controller view assigns them; the pages rely on
// the values). On the configuration pages 0 is an array member, 1 an
// available drive, 2 a hot spare and 4 a drive an expansion adds.
inline constexpr int32_t kDriveOnline = 0;
inline constexpr int32_t kDriveUnconfigured = 1;
inline constexpr int32_t kDriveHotSpare = 2;
inline constexpr int32_t kDriveFailed = 3;
inline constexpr int32_t kDriveBeingAdded = 4;
inline constexpr int32_t kDriveNone = 22;
// State indices from this one on are devices that are not disks.
inline constexpr int32_t kDriveFirstNonDisk = 11;

inline constexpr uint32_t kItemMarked = 1; // flags bit 0: selected, or shown as a member
inline constexpr uint32_t kItemFocus = 2;  // flags bit 1

struct CDiskItem {
  std::array<int32_t, 4> hit{}; // left, top, right, bottom of the last drawing
  int32_t shared = 0;           // 1 on a shared channel
  int32_t channel = 0;
  int32_t target = 0;
  int32_t status_mark = 0;
  int32_t place = -1; // position in its array
  int32_t array = -1; // array number
  uint32_t size = 0;  // MB
  int32_t state = kDriveNone;
  int32_t dedicated = 0;
  uint32_t flags = 0; // bit 0 marked, bit 1 focus
  int32_t present = 0;
  uint8_t alert_mark = 0;
  bool operator==(const CDiskItem &) const = default;

  // Back to "none": every field cleared, place and array -1, state 22; the
  // focus bit stays.
  void Reset() {
    const uint32_t focus = flags & kItemFocus;
    *this = CDiskItem{};
    flags = focus;
  }
  // Every field of other but the hit rectangle; of the flags bits 0 and 1.
  void CopyFrom(const CDiskItem &other) {
    const std::array<int32_t, 4> keep = hit;
    *this = other;
    hit = keep;
    flags = other.flags & (kItemMarked | kItemFocus);
  }
  bool SameDrive(const CDiskItem &other) const { return channel == other.channel && target == other.target; }
  bool Marked() const { return (flags & kItemMarked) != 0; }
  void SetMarked(bool on) { flags = on ? (flags | kItemMarked) : (flags & ~kItemMarked); }
};

inline constexpr size_t kDriveItemTargets = 126;
inline constexpr size_t kDriveItems = 6 * kDriveItemTargets;
using DriveItemTable = std::array<CDiskItem, kDriveItems>;

} // namespace host
