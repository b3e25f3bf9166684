// CDiskItem: one physical drive as the controller view's drive table and
// the configuration pages hold it. The controller view fills one item per
// channel and target (DriveItemTable, channel x 126 + target) at every
// refresh; the pages copy items out of it and never write it.
#pragma once

#include <array>
#include <cstdint>

namespace host {

// Drive state indices (the controller view assigns them; the pages rely on
// the values).
inline constexpr int32_t kDriveOnline = 0;
inline constexpr int32_t kDriveUnconfigured = 1;
inline constexpr int32_t kDriveHotSpare = 2;
inline constexpr int32_t kDriveFailed = 3;
inline constexpr int32_t kDriveNone = 22;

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
};

inline constexpr size_t kDriveItemTargets = 126;
inline constexpr size_t kDriveItems = 6 * kDriveItemTargets;
using DriveItemTable = std::array<CDiskItem, kDriveItems>;

} // namespace host
