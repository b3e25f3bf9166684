// What both clients' extent maps keep of one disk array: its extents (free
// pieces and pieces of logical drives) in ascending start order, covering
// every member drive from block 0 up to the array's capacity without gaps,
// and the changes that keep that true: placing a piece inside a free
// extent, freeing a logical drive's pieces and merging free neighbours.
//
// Starts and sizes are per member drive, in blocks.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace common {

inline constexpr int kArrayExtents = 65;  // extents of one array
inline constexpr int kSavedExtents = 16;  // pieces one logical drive may have

// Extent kinds.
inline constexpr uint32_t kExtentFree = 0;
inline constexpr uint32_t kExtentExisting = 1; // a logical drive the controller has
inline constexpr uint32_t kExtentNew = 2;      // a logical drive planned on the pages

struct ArrayExtent {
  uint32_t kind = kExtentFree;
  uint32_t start = 0;
  uint32_t size = 0;
  uint32_t number = 0;     // logical-drive number
  uint8_t raid = 0;        // bit 7 write-back
  uint32_t span_index = 0; // position of this piece within its logical drive
  uint32_t span_count = 0; // pieces of the logical drive
  bool operator==(const ArrayExtent &) const = default;
};

// One extent of a map: array index and extent index.
struct ExtentRef {
  uint32_t array = 0;
  uint32_t extent = 0;
  bool operator==(const ExtentRef &) const = default;
};

// The extents a removed logical drive held.
struct SavedExtents {
  uint32_t count = 0;
  uint32_t drive_count = 0; // of the map's first array
  std::array<ArrayExtent, kSavedExtents> extents{};
};

// One array of an extent map; each client's array record adds its drives.
struct ExtentRow {
  uint32_t number = 0; // index of the array
  uint32_t extent_count = 0;
  uint32_t drive_count = 0;
  uint32_t capacity = 0; // blocks usable on every drive (its smallest)
  std::array<ArrayExtent, kArrayExtents> extents{};
  bool operator==(const ExtentRow &) const = default;

  // One free extent over [0, capacity).
  void ResetExtents(uint32_t capacity);
  // The end of extent e: the next extent's start, or the capacity.
  uint32_t EndOf(uint32_t e) const;
  // Places piece (of nonzero size) at its start inside the free extent
  // that holds it, splitting that extent. false when it does not fit there
  // or the split would pass kArrayExtents; with test_only, only whether it
  // would fit.
  bool PlaceExtent(const ArrayExtent &piece, bool test_only);
  // Joins neighbouring free extents; the entries past the count are cleared.
  void MergeFreeExtents();
  // Frees every piece of logical drive number, appending each to saved
  // (when given, up to kSavedExtents), then merges. true when any was freed.
  bool FreeExtentsOf(uint32_t number, SavedExtents *saved);
};

// FreeExtentsOf over the arrays of a map; saved (when given) starts afresh
// with the first array's drive count.
template <typename Row>
bool FreeLogicalDriveExtents(std::span<Row> arrays, uint32_t number, SavedExtents *saved) {
  if (saved) *saved = SavedExtents{0, arrays.empty() ? 0 : arrays.front().drive_count, {}};
  bool freed = false;
  for (ExtentRow &array : arrays) freed = array.FreeExtentsOf(number, saved) || freed;
  return freed;
}

// Every piece of logical drive number gets count as its piece count.
template <typename Row> void SetSpanCount(std::span<Row> arrays, uint32_t number, uint32_t count) {
  for (ExtentRow &array : arrays)
    for (uint32_t e = 0; e < array.extent_count; ++e)
      if (array.extents[e].kind != kExtentFree && array.extents[e].number == number) array.extents[e].span_count = count;
}

} // namespace common
