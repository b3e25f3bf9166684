// CArrayExtentMap: for each disk array of a configuration being edited,
// the ordered list of its extents (an existing logical drive's, a new
// one's, or free), covering every drive of the array from block 0 up to its
// capacity per drive without gaps. The newer Logical Drives page, the
// online-expansion pages and the finish page plan logical drives in it:
// where one fits, placing, resizing and removing it, and writing the result
// back into a configuration model.
//
// Span groups: with spanning allowed, a maximal run of free extents in the
// order array 0 .. n-1, extent 0 .. (a run continues from the last extent
// of one array to the first of the next when both are free); without it
// every free extent is a group of its own. Groups are numbered in that
// order from 0.
//
// Starts and sizes are per drive, in blocks; capacities (a size times the
// array's drive count) and sums over arrays are 64-bit. Each array keeps
// its extents as clients/common/engine/array_extents.h does.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "clients/common/engine/array_extents.h"
#include "clients/host/link/config_model.h"
#include "clients/host/engine/engine_types.h"

namespace host {

inline constexpr int kMapArrays = 64;
using common::kArrayExtents;
using common::kSavedExtents;

using common::kExtentExisting;
using common::kExtentFree;
using common::kExtentNew;

using common::ArrayExtent;
using common::ExtentRef;
using common::SavedExtents;

struct ExtentDrive {
  uint8_t channel = 0;
  uint8_t target = 0;
  uint16_t slot = 0;
  uint32_t size = 0;
  bool operator==(const ExtentDrive &) const = default;
};

struct ExtentArrayEntry : common::ExtentRow {
  std::array<ExtentDrive, kArrayDrives> drives{};
  bool operator==(const ExtentArrayEntry &) const = default;
};

using ExtentPairs = std::vector<ExtentRef>;

class CArrayExtentMap {
public:
  CArrayExtentMap();

  // ---- Building and storing ----

  void Init(bool spanning);
  // Empties everything but the spanning flag.
  void Clear();
  void SetSpanningAllowed(bool spanning) { spanning_ = spanning; }
  bool IsSpanningAllowed() const { return spanning_; }
  // The arrays of the table, then each span row of the model's logical
  // drives (kind 1 below existing_count, else 2) at its own start, or with
  // place_freely at its array's first free extent; placements that fail are
  // passed over, as are rows on a drive of no array. Returns 1.
  int BuildFromConfiguration(const ConfigModel &model, const ArrayState &arrays, int targets, uint32_t existing_count,
                             bool place_freely);
  // The logical drives of the map into model (existing ones first).
  void StoreIntoConfiguration(ConfigModel &model) const;
  // An array with one free extent over its smallest drive. 1, or 0 when the
  // map is full or the drive count is not 1-16.
  int AddArray(uint32_t number, std::span<const ExtentDrive> drives);
  // Appends drives and re-spreads every extent over them. 1; 0 when the
  // drives would pass 16 or the re-spread extents the new capacity (nothing
  // changes), or when the closing free extent would be the 66th.
  int AddDrivesToArray(uint32_t array, std::span<const ExtentDrive> drives);

  // ---- Queries ----

  uint32_t GetArrayCount() const { return array_count_; }
  bool GetArray(uint32_t index, ExtentArrayEntry &out) const;
  bool GetExtent(uint32_t array, uint32_t extent, ArrayExtent &out) const;
  uint32_t CountFreeExtents(uint32_t array) const;
  uint32_t GetTotalFreeExtentCount() const;
  uint32_t GetSpanGroupCount() const;
  bool GetSpanGroupExtents(uint32_t n, ExtentPairs &list) const;
  // The n-th free extent of one array, or over all arrays.
  bool GetFreeExtent(uint32_t array, uint32_t n, uint32_t &index, ArrayExtent &extent) const;
  bool GetNthFreeExtent(uint32_t n, uint32_t &array, uint32_t &extent) const;
  // The span group with the most blocks per drive (first on ties); 0 and
  // group -1 when there is none.
  uint64_t GetLargestFreeSpace(int &group) const;
  // Sum over the free extents of (size rounded down to unit) x drive count.
  uint64_t GetFreeCapacity(uint32_t unit) const;
  // The span group whose capacity holds size with the least to spare.
  bool FindBestFreeSpace(uint64_t size, int &group) const;
  bool FindExtentOf(uint32_t array, uint32_t number, uint32_t &extent) const;
  // The blocks logical drive number takes on the drives of every array it
  // lies on (each of its extents times its array's drive count); 0 when it
  // has none.
  uint64_t GetLogicalDriveCapacity(uint32_t number) const;
  // Logical-drive numbers 0-31, ascending, that have extents of kind.
  void ListLogicalDrives(uint32_t kind, uint32_t &count, std::vector<uint32_t> &numbers) const;
  // The largest free extent (first on ties) and its index among the free
  // extents; 0 and -1 when none.
  uint32_t GetLargestFreeExtent(int &n) const;
  uint32_t GetLargestFreeExtentOfArray(uint32_t array) const;
  uint32_t LocateLargestFreeExtent(uint32_t &array, uint32_t &extent) const;
  // Best fit by capacity (size x drive count) among one array's, or all,
  // free extents.
  bool FindBestFreeExtentOfArray(uint32_t array, uint64_t size, uint32_t &extent) const;
  bool LocateBestFreeExtent(uint64_t size, uint32_t &array, uint32_t &extent) const;
  uint64_t GetLargestFreeSpaceList(ExtentPairs &list) const;
  bool GetBestFreeSpaceList(uint64_t size, ExtentPairs &list) const;
  uint64_t GetSpanGroupCapacity(const ExtentPairs &pairs) const;
  uint64_t GetSpanGroupSize(const ExtentPairs &pairs) const;

  // ---- Changes ----

  // Places an extent at start in the free extent that holds it. With
  // test_only, only whether it would fit.
  bool PlaceExtent(uint32_t array, uint32_t number, uint32_t span_index, uint32_t span_count, uint8_t raid,
                   uint32_t start, uint32_t size, uint32_t kind, bool test_only);
  bool PlaceInFreeExtent(uint32_t array, uint32_t n, uint32_t number, uint32_t span_index, uint32_t span_count,
                         uint8_t raid, uint32_t size, uint32_t kind, bool test_only);
  bool PlaceInNthFreeExtent(uint32_t n, uint32_t number, uint32_t span_index, uint32_t span_count, uint8_t raid,
                            uint32_t size, uint32_t kind, bool test_only);
  // Places a logical drive of size blocks per drive (rounded up to unit)
  // over span group group's free extents, each taken in whole units. false
  // for no such group or a failed placement (nothing of the drive stays);
  // a group too small leaves the drive smaller. A trial places and removes.
  bool AddLogicalDrive(uint32_t group, uint32_t number, uint8_t raid, uint32_t size, uint32_t kind, uint32_t unit,
                       bool trial);
  // Frees every extent of the logical drive (saved first when given) and
  // merges the free neighbours. true when any was freed.
  bool RemoveExtentsOf(uint32_t number, SavedExtents *saved);
  // Removes the logical drive and places the new ones after it again, so
  // the freed space moves behind them.
  void RemoveLogicalDrive(uint32_t number, uint32_t unit);
  // Changes the size of the drive's first extent. Growing takes blocks only
  // from a free extent directly after it; shrinking frees blocks directly
  // after it. No other extent moves. false (nothing changes) for no such
  // drive, no free extent after it that holds the growth, or no room for
  // the freed extent.
  bool ResizeLogicalDrive(uint32_t number, uint32_t new_size);
  bool SetWriteBack(uint32_t number, bool on);
  // Takes out every new (kind 2) logical drive; saved gets each one's extents.
  void RemoveNewLogicalDrives(uint32_t &count, std::vector<SavedExtents> &saved);

private:
  bool IsArray(uint32_t array) const { return array < array_count_; }
  std::span<ExtentArrayEntry> Arrays() { return {arrays_.data(), array_count_}; }
  // Every extent in map order.
  ExtentPairs AllExtents() const;
  std::vector<ExtentPairs> SpanGroups() const;
  ExtentPairs FreeExtents() const;
  bool FindFirstExtent(uint32_t number, uint32_t &array, uint32_t &extent) const;

  uint32_t array_count_ = 0;
  std::vector<ExtentArrayEntry> arrays_;
  bool spanning_ = false;
};

} // namespace host
