// The items that carry one drive slot, one disk array and one logical
// drive between the engine, the controller window's views and the manual
// configuration pages. Sizes in the items are MB (blocks >> 11). Drawing
// lives with the windows (item_drawing.h); these are plain records.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace san {

// Display kinds of a drive slot besides GetDeviceDisplayKind's disk
// states (0-9) and the other device types (10-16).
inline constexpr uint32_t kKindAddingToArray = 4; // an expansion is adding the drive
inline constexpr uint32_t kKindNoDevice = 19;
inline constexpr uint8_t kNoPlace = 255;
inline constexpr uint8_t kNoItemArray = 255;

// CDiskItem: one drive slot.
struct CDiskItem {
  uint8_t channel = 0;
  uint8_t target = 0;
  uint8_t target_view = 0; // the device's logical-unit byte; non-zero: a multi-unit target
  uint8_t place = kNoPlace;       // position in its disk array
  uint8_t array = kNoItemArray;   // its disk array's number
  uint32_t size = 0;              // usable MB
  uint32_t display_kind = kKindNoDevice;
  uint8_t selected : 1 = 0;       // selected on the pages, or a marked array member
  uint8_t focus : 1 = 0;          // keyboard focus mark
  uint8_t in_no_configuration : 1 = 0; // a disk its controller keeps in no configuration (InNoConfiguration)
  uint32_t present = 0;
  int32_t drawn_y = 0, drawn_x = 0; // where the member bar was last drawn

  // Everything but the drawn position.
  void CopyFrom(const CDiskItem &other);
  void ClearItemFlags() { selected = focus = 0; }
  void CopyItemFlags(const CDiskItem &other) {
    selected = other.selected;
    focus = other.focus;
  }
};

inline constexpr int kArrayItemMembers = 16;

// CArrayItem: one disk array of the Disk Arrays page.
struct CArrayItem {
  std::array<CDiskItem, kArrayItemMembers> members{};
  uint32_t smallest_size = 0; // MB; 0 when empty
  uint32_t member_count = 0;  // 0 to 16
  uint32_t locked = 0;        // an existing array in Add Logical Drives mode
  uint8_t targets_per_channel = 0;
  uint8_t array_number = 0;   // shown "A%d"

  // AddDrive: 1 when added, 0 when the array holds max_drives members
  // already or a member with the item's channel and target. The copy goes
  // to insert_position when that lies inside the member list (the rest
  // move up), else to the end; insert_position then grows by one so that
  // drives dropped together keep their order.
  int AddDrive(const CDiskItem &item, int max_drives, int &insert_position);
  // RemoveDrive: drops the member with the item's channel and target, if any.
  void RemoveDrive(const CDiskItem &item);
  void UpdateSmallestSize();
};

// ArrayItemList: the page's arrays in order.
using ArrayItemList = std::vector<CArrayItem>;

inline constexpr int kLogDrvSpans = 18;
inline constexpr uint32_t kNoListIndex = 0xFFFF;
inline constexpr uint16_t kSpanEnd = 0xFFFF;

// Logical-drive display states (picture index without highlight).
inline constexpr uint32_t kLdOnline = 0;
inline constexpr uint32_t kLdCritical = 1;
inline constexpr uint32_t kLdOffline = 2;
inline constexpr uint32_t kLdChecking = 3;
inline constexpr uint32_t kLdEmpty = 4; // a row not loaded: not drawn
inline constexpr uint32_t kLdOther = 5;

// CLogDrvItem: one logical drive of a list.
struct CLogDrvItem {
  uint32_t list_index = kNoListIndex;
  uint32_t number = 0;
  uint32_t logical_size = 0;  // MB
  uint32_t physical_size = 0; // MB
  uint8_t raid = 5;
  uint8_t initialise = 0;
  uint8_t write_back = 0;
  uint16_t stripe_kb = 0;
  uint16_t cache_line_kb = 0;
  std::array<uint16_t, kLogDrvSpans> spans{};
  uint32_t state = kLdEmpty;
  uint32_t highlight = 0;

  // Every field but the stripe and cache-line sizes.
  void CopyFrom(const CLogDrvItem &other);
};

} // namespace san
