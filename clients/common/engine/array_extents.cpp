/*
 * Keeps one array's extents in ascending start order without gaps, so an extent's end can be read
 * from its successor. ResetExtents sets up that state; placing splits a free extent, and freeing
 * turns pieces free before merging neighbours.
 */
#include "clients/common/engine/array_extents.h"

#include <algorithm>

namespace common {

void ExtentRow::ResetExtents(uint32_t size) {
  capacity = size;
  extents = {};
  extent_count = 1;
  extents[0] = ArrayExtent{kExtentFree, 0, size, 0, 0, 0, 0};
}

uint32_t ExtentRow::EndOf(uint32_t e) const { return e + 1 < extent_count ? extents[e + 1].start : capacity; }

bool ExtentRow::PlaceExtent(const ArrayExtent &piece, bool test_only) {
  if (piece.size == 0) return false;
  int i = int(extent_count) - 1;
  while (i >= 0 && extents[size_t(i)].start > piece.start) --i;
  if (i < 0) return false;
  const size_t at = size_t(i);
  const ArrayExtent free = extents[at];
  // Summed in 64 bits, so a start plus size beyond 32 bits fails the check below instead of
  // wrapping.
  const uint64_t end = uint64_t(piece.start) + piece.size;
  const uint32_t free_end = EndOf(uint32_t(at));
  if (free.kind != kExtentFree || end > free_end) return false;
  const bool at_start = piece.start == free.start, at_end = end == free_end;
  // A piece of 30 blocks at 20 in a free extent 0-100 adds two entries: free 0-20, the piece, free
  // 50-100.
  const uint32_t added = at_start && at_end ? 0 : at_start || at_end ? 1 : 2;
  if (extent_count + added > uint32_t(kArrayExtents)) return false;
  if (test_only) return true;

  std::copy_backward(extents.begin() + i + 1, extents.begin() + extent_count, extents.begin() + extent_count + added);
  const ArrayExtent rest{kExtentFree, uint32_t(end), uint32_t(free_end - end), 0, 0, 0, 0};
  size_t next = at;
  if (!at_start) extents[next++].size = piece.start - free.start; // the free part before stays
  extents[next++] = piece;
  if (!at_end) extents[next] = rest;
  extent_count += added;
  return true;
}

void ExtentRow::MergeFreeExtents() {
  uint32_t out = 0;
  for (uint32_t e = 0; e < extent_count; ++e) {
    const ArrayExtent extent = extents[e];
    if (out > 0 && extent.kind == kExtentFree && extents[out - 1].kind == kExtentFree)
      extents[out - 1].size += extent.size;
    else
      extents[out++] = extent;
  }
  // Equality compares the whole array, so stale entries past the count would make equal maps
  // differ.
  std::fill(extents.begin() + out, extents.end(), ArrayExtent{});
  extent_count = out;
}

bool ExtentRow::FreeExtentsOf(uint32_t number, SavedExtents *saved) {
  bool freed = false;
  for (uint32_t e = 0; e < extent_count; ++e) {
    ArrayExtent &extent = extents[e];
    if (extent.kind == kExtentFree || extent.number != number) continue;
    if (saved && saved->count < uint32_t(kSavedExtents)) saved->extents[saved->count++] = extent;
    extent = ArrayExtent{kExtentFree, extent.start, extent.size, 0, 0, 0, 0};
    freed = true;
  }
  // Merging waits until the loop ends because it moves entries down and would upset the index.
  if (freed) MergeFreeExtents();
  return freed;
}

} // namespace common
