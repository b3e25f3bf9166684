// CArrayExtentMap's queries: free extents, span groups, the largest and
// the best-fitting free space, and capacities.
#include <algorithm>
#include <limits>

#include "clients/host/engine/array_extent_map.h"

namespace host {

ExtentPairs CArrayExtentMap::AllExtents() const {
  ExtentPairs all;
  for (uint32_t a = 0; a < array_count_; ++a)
    for (uint32_t e = 0; e < arrays_[a].extent_count; ++e) all.push_back(ExtentRef{a, e});
  return all;
}

ExtentPairs CArrayExtentMap::FreeExtents() const {
  ExtentPairs free;
  for (const ExtentRef &ref : AllExtents())
    if (arrays_[ref.array].extents[ref.extent].kind == kExtentFree) free.push_back(ref);
  return free;
}

// Collects runs of neighbouring free extents in AllExtents order, where a used extent ends a run.
// With spanning a run may cross an array boundary: if array 0 holds used, free and array 1 holds
// free, used, the result is one group of (0,1) and (1,0); without spanning it is two groups of one
// extent.
std::vector<ExtentPairs> CArrayExtentMap::SpanGroups() const {
  std::vector<ExtentPairs> groups;
  bool previous_free = false;
  for (const ExtentRef &ref : AllExtents()) {
    const bool free = arrays_[ref.array].extents[ref.extent].kind == kExtentFree;
    if (free) {
      // previous_free starts false, so the first free extent opens a group in either mode and
      // back() has something to return.
      if (!spanning_ || !previous_free) groups.emplace_back();
      groups.back().push_back(ref);
    }
    previous_free = free;
  }
  return groups;
}

bool CArrayExtentMap::GetArray(uint32_t index, ExtentArrayEntry &out) const {
  if (!IsArray(index)) return false;
  out = arrays_[index];
  return true;
}

bool CArrayExtentMap::GetExtent(uint32_t array, uint32_t extent, ArrayExtent &out) const {
  // The array index is tested before its extent count is read; out stays untouched on false.
  if (!IsArray(array) || extent >= arrays_[array].extent_count) return false;
  out = arrays_[array].extents[extent];
  return true;
}

uint32_t CArrayExtentMap::CountFreeExtents(uint32_t array) const {
  if (!IsArray(array)) return 0;
  const ExtentArrayEntry &entry = arrays_[array];
  // The count stops at extent_count, so entries stored beyond it do not matter.
  return uint32_t(std::count_if(entry.extents.begin(), entry.extents.begin() + entry.extent_count,
                                [](const ArrayExtent &e) { return e.kind == kExtentFree; }));
}

uint32_t CArrayExtentMap::GetTotalFreeExtentCount() const { return uint32_t(FreeExtents().size()); }

uint32_t CArrayExtentMap::GetSpanGroupCount() const { return uint32_t(SpanGroups().size()); }

bool CArrayExtentMap::GetSpanGroupExtents(uint32_t n, ExtentPairs &list) const {
  const std::vector<ExtentPairs> groups = SpanGroups();
  if (n >= groups.size()) return false;
  list = groups[n];
  return true;
}

// Here n counts the free extents of one array from 0, while index receives the position among all
// its extents. For used, free, free and n = 1, the first free extent takes n to 0 and the second
// matches, giving index 2. The outputs are unchanged on false.
bool CArrayExtentMap::GetFreeExtent(uint32_t array, uint32_t n, uint32_t &index, ArrayExtent &extent) const {
  if (!IsArray(array)) return false;
  const ExtentArrayEntry &entry = arrays_[array];
  for (uint32_t e = 0; e < entry.extent_count; ++e) {
    if (entry.extents[e].kind != kExtentFree) continue;
    if (n-- == 0) {
      index = e;
      extent = entry.extents[e];
      return true;
    }
  }
  return false;
}

// Here n runs over the free extents of all arrays in FreeExtents order, the numbering that
// GetLargestFreeExtent hands back.
bool CArrayExtentMap::GetNthFreeExtent(uint32_t n, uint32_t &array, uint32_t &extent) const {
  const ExtentPairs free = FreeExtents();
  if (n >= free.size()) return false;
  array = free[n].array;
  extent = free[n].extent;
  return true;
}

// Extent sizes are per drive, so each is multiplied by its own array's drive count: 100 on 4
// drives and 50 on 3 drives give 550. Pairs that no longer name an extent add nothing. The
// widening comes before the product, which could exceed 32 bits.
uint64_t CArrayExtentMap::GetSpanGroupCapacity(const ExtentPairs &pairs) const {
  uint64_t total = 0;
  for (const ExtentRef &ref : pairs)
    if (IsArray(ref.array) && ref.extent < arrays_[ref.array].extent_count)
      total += uint64_t(arrays_[ref.array].extents[ref.extent].size) * arrays_[ref.array].drive_count;
  return total;
}

// The same walk without the drive count, so the result is a per-drive size: extents of 100 and 50
// give 150 whatever their arrays hold.
uint64_t CArrayExtentMap::GetSpanGroupSize(const ExtentPairs &pairs) const {
  uint64_t total = 0;
  for (const ExtentRef &ref : pairs)
    if (IsArray(ref.array) && ref.extent < arrays_[ref.array].extent_count)
      total += arrays_[ref.array].extents[ref.extent].size;
  return total;
}

// Without spanning every free extent is its own span group, so the largest
// and the best free space walk the span groups either way.
uint64_t CArrayExtentMap::GetLargestFreeSpace(int &group) const {
  const std::vector<ExtentPairs> groups = SpanGroups();
  uint64_t largest = 0;
  group = -1;
  for (size_t g = 0; g < groups.size(); ++g) {
    const uint64_t size = GetSpanGroupSize(groups[g]);
    // The group < 0 test lets the first group win even at size 0, so group stays -1 just when
    // there are no groups. A tie keeps the earlier group.
    if (group < 0 || size > largest) {
      largest = size;
      group = int(g);
    }
  }
  return largest;
}

// Size is the space over all drives, so it is compared with the group's capacity and not with its
// per-drive size.
bool CArrayExtentMap::FindBestFreeSpace(uint64_t size, int &group) const {
  const std::vector<ExtentPairs> groups = SpanGroups();
  uint64_t best = std::numeric_limits<uint64_t>::max();
  group = -1;
  for (size_t g = 0; g < groups.size(); ++g) {
    const uint64_t capacity = GetSpanGroupCapacity(groups[g]);
    // The first test must come first, because the unsigned difference would wrap for a group that
    // is too small. For size 300 and capacities 500, 320 and 200, the remainders are 200 and 20,
    // the last group is skipped, and group 1 wins.
    if (capacity >= size && capacity - size < best) {
      best = capacity - size;
      group = int(g);
    }
  }
  return group >= 0;
}

uint64_t CArrayExtentMap::GetLargestFreeSpaceList(ExtentPairs &list) const {
  int group = -1;
  const uint64_t size = GetLargestFreeSpace(group);
  list.clear();
  // The groups are built a second time here; the index still fits because nothing changes the map
  // between the two calls.
  if (group >= 0) GetSpanGroupExtents(uint32_t(group), list);
  return size;
}

bool CArrayExtentMap::GetBestFreeSpaceList(uint64_t size, ExtentPairs &list) const {
  int group = -1;
  list.clear();
  // A failed search skips the second call, so -1 is not used as a group number and the list stays
  // empty.
  return FindBestFreeSpace(size, group) && GetSpanGroupExtents(uint32_t(group), list);
}

uint64_t CArrayExtentMap::GetFreeCapacity(uint32_t unit) const {
  uint64_t total = 0;
  for (const ExtentRef &ref : FreeExtents()) {
    const ExtentArrayEntry &array = arrays_[ref.array];
    const uint32_t size = array.extents[ref.extent].size;
    // Rounding down is done per extent and per drive, so remainders of separate extents do not add
    // up to a usable unit. Size 130 with unit 64 on 4 drives counts as 128 x 4 = 512. A unit of 0
    // means no rounding and also avoids the division.
    total += uint64_t(unit ? size / unit * unit : size) * array.drive_count;
  }
  return total;
}

bool CArrayExtentMap::FindExtentOf(uint32_t array, uint32_t number, uint32_t &extent) const {
  if (!IsArray(array)) return false;
  for (uint32_t e = 0; e < arrays_[array].extent_count; ++e) {
    const ArrayExtent &x = arrays_[array].extents[e];
    // The number of a free extent is ignored, so a value left in it cannot match.
    if (x.kind != kExtentFree && x.number == number) {
      extent = e;
      return true;
    }
  }
  return false;
}

// Adds up the extents in all arrays that carry the number, so a drive spread over several arrays
// is counted whole. An unknown number gives 0.
uint64_t CArrayExtentMap::GetLogicalDriveCapacity(uint32_t number) const {
  uint64_t total = 0;
  for (const ExtentRef &ref : AllExtents()) {
    const ExtentArrayEntry &array = arrays_[ref.array];
    const ArrayExtent &x = array.extents[ref.extent];
    if (x.kind != kExtentFree && x.number == number) total += uint64_t(x.size) * array.drive_count;
  }
  return total;
}

void CArrayExtentMap::ListLogicalDrives(uint32_t kind, uint32_t &count, std::vector<uint32_t> &numbers) const {
  numbers.clear();
  // The outer loop over numbers makes the list ascending, and the break enters a drive with
  // several extents once. Numbers from kModelDrives upwards are not looked for.
  for (uint32_t number = 0; number < uint32_t(kModelDrives); ++number)
    for (const ExtentRef &ref : AllExtents()) {
      const ArrayExtent &x = arrays_[ref.array].extents[ref.extent];
      if (x.kind == kind && x.number == number) {
        numbers.push_back(number);
        break;
      }
    }
  count = uint32_t(numbers.size());
}

// Compares per-drive sizes, not capacities, and sets n to the position in FreeExtents, or -1 when
// nothing is free.
uint32_t CArrayExtentMap::GetLargestFreeExtent(int &n) const {
  const ExtentPairs free = FreeExtents();
  uint32_t largest = 0;
  n = -1;
  for (size_t i = 0; i < free.size(); ++i) {
    const uint32_t size = arrays_[free[i].array].extents[free[i].extent].size;
    if (n < 0 || size > largest) {
      largest = size;
      n = int(i);
    }
  }
  return largest;
}

// A result of 0 stands for an invalid array as well as for one without free space.
uint32_t CArrayExtentMap::GetLargestFreeExtentOfArray(uint32_t array) const {
  if (!IsArray(array)) return 0;
  uint32_t largest = 0;
  for (uint32_t e = 0; e < arrays_[array].extent_count; ++e)
    if (arrays_[array].extents[e].kind == kExtentFree) largest = std::max(largest, arrays_[array].extents[e].size);
  return largest;
}

uint32_t CArrayExtentMap::LocateLargestFreeExtent(uint32_t &array, uint32_t &extent) const {
  int n = -1;
  const uint32_t largest = GetLargestFreeExtent(n);
  // Without a free extent, array and extent keep the caller's values.
  if (n >= 0) GetNthFreeExtent(uint32_t(n), array, extent);
  return largest;
}

// The smallest remainder wins, measured over all drives of the array; extent is written just when
// something fits, and a tie keeps the lower index.
bool CArrayExtentMap::FindBestFreeExtentOfArray(uint32_t array, uint64_t size, uint32_t &extent) const {
  if (!IsArray(array)) return false;
  uint64_t best = std::numeric_limits<uint64_t>::max();
  bool found = false;
  const ExtentArrayEntry &entry = arrays_[array];
  for (uint32_t e = 0; e < entry.extent_count; ++e) {
    if (entry.extents[e].kind != kExtentFree) continue;
    const uint64_t capacity = uint64_t(entry.extents[e].size) * entry.drive_count;
    if (capacity >= size && capacity - size < best) {
      best = capacity - size;
      extent = e;
      found = true;
    }
  }
  return found;
}

// The same rule over all arrays, where drive counts may differ. For size 400, an extent of 100 on
// 5 drives leaves 100 and one of 210 on 2 drives leaves 20, so the second is chosen.
bool CArrayExtentMap::LocateBestFreeExtent(uint64_t size, uint32_t &array, uint32_t &extent) const {
  uint64_t best = std::numeric_limits<uint64_t>::max();
  bool found = false;
  for (const ExtentRef &ref : FreeExtents()) {
    const ExtentArrayEntry &entry = arrays_[ref.array];
    const uint64_t capacity = uint64_t(entry.extents[ref.extent].size) * entry.drive_count;
    if (capacity >= size && capacity - size < best) {
      best = capacity - size;
      array = ref.array;
      extent = ref.extent;
      found = true;
    }
  }
  return found;
}

} // namespace host
