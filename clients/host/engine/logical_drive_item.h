// CLogDrvItem: one logical drive as the configuration pages, the
// configuration groups and the controller view's logical-drive rows hold
// it: read from the controller (exists 1) or planned (new 1).
#pragma once

#include <array>
#include <cstdint>

namespace host {

class CControllerConfig;

// Row state indices (LogDrvStateIndex, and 4 for a new or empty row).
inline constexpr int32_t kLogDrvOnline = 0;
inline constexpr int32_t kLogDrvCritical = 1;
inline constexpr int32_t kLogDrvOffline = 2;
inline constexpr int32_t kLogDrvNew = 4;
inline constexpr int32_t kLogDrvOther = 5;
inline constexpr uint16_t kNoLogicalDriveNumber = 0xFFFF;
inline constexpr int kSpanWords = 18;
// Write policy of an item read from the controller with write-back.
inline constexpr int32_t kItemWriteBack = 0x80;

struct CLogDrvItem {
  int32_t exists = 0; // 1: read from the controller
  CControllerConfig *owner = nullptr;
  int32_t controller = -1;
  int32_t group = -1; // configuration group
  uint32_t number = kNoLogicalDriveNumber;
  std::array<int32_t, 4> hit{};
  uint32_t size = 0;     // usable MB
  uint32_t raw_size = 0; // MB over all drives
  int32_t raid = 5;
  int32_t initialise = 0;
  int32_t write_policy = 0; // nonzero: write-back (0x80 as read, 1 as planned)
  uint16_t stripe_kb = 0;
  uint16_t cache_line_kb = 0;
  std::array<uint16_t, kSpanWords> spans{}; // carried, ended by 0xFFFF
  int32_t state = kLogDrvNew;
  int32_t is_new = 0;
  int32_t selected = 0; // highlight

  // Number, sizes, RAID code, initialise, write policy, stripe and
  // cache-line size, span words, state, new and selected flags; not exists,
  // owner, controller, group or hit rectangle.
  void CopyFrom(const CLogDrvItem &other);
  // The owner group's shared-channel flag (0 without an owner): such rows
  // draw with the highlight font.
  int GetArrayFlag() const;
  // The state bitmap of (selected, state); states 5 and above take the
  // state-3 icon, a negative state none (0).
  int GetStateBitmap() const;
};

} // namespace host
