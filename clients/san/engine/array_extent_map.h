// CArrayExtentMap: for every disk array of a configuration being edited,
// how the space of each member drive is cut into extents: free pieces and
// pieces of logical drives. Neighbouring arrays with the same number of
// drives join into span groups, so one logical drive may continue from
// the end of one array into the next. The Logical Drives page and the
// wizard's finish page build it from a configuration, add and remove
// logical drives in its free entries, and store the result back.
//
// Positions and sizes are per drive, in blocks. Each array keeps its
// extents as clients/common/engine/array_extents.h does.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "clients/common/engine/array_extents.h"
#include "clients/san/engine/array_items.h"
#include "clients/san/engine/config_model.h"
#include "clients/san/engine/engine_types.h"

namespace san {

inline constexpr int kMaxMapArrays = 64;
inline constexpr int kMaxArrayExtents = common::kArrayExtents;
inline constexpr int kMaxSavedExtents = common::kSavedExtents;

using common::kExtentExisting;
using common::kExtentFree;
using common::kExtentNew;

using common::ArrayExtent;
using common::ExtentRef;
using SavedDrive = common::SavedExtents;

struct ExtentDrive {
  uint8_t channel = 0;
  uint8_t target = 0;
  uint16_t device = 0; // 0 when built from the pages' array list
  uint32_t size = 0;
  bool operator==(const ExtentDrive &) const = default;
};

struct ExtentArray : common::ExtentRow {
  uint32_t span_group = 0;
  uint32_t continuation = 0; // following arrays that continue this array's last drive
  uint8_t tag = 0;           // the caller's identifier of the array
  std::array<ExtentDrive, kMaxSlots> drives{};
  bool operator==(const ExtentArray &) const = default;
};

using ExtentList = std::vector<ExtentRef>;

class CArrayExtentMap;

// The operand of GetSpanCapacity and SumSpanSizes.
struct SpanList {
  const CArrayExtentMap *map = nullptr;
  ExtentList pairs;
  uint32_t unit = 0; // rounding unit
};

class CArrayExtentMap {
public:
  // max_span_arrays: MaxSpanArrays of the controller, the most arrays a
  // span group may hold with spanning allowed.
  explicit CArrayExtentMap(int max_span_arrays = 16);

  void Init(bool spanning);
  void Clear(); // keeps the spanning flag
  void SetSpanningAllowed(bool spanning) { spanning_ = spanning; }
  bool IsSpanningAllowed() const { return spanning_; }

  // Rebuild the map: arrays from the pages' list (sizes in MB) or from an
  // ArrayState table, then the model's logical drives (kind 1 for the first
  // existing_count, else 2), at the model's starts or, with first_free, at
  // each array's first free extent. A piece on a drive of no listed array
  // is skipped. Return 1, or 0 (and an empty map) when a piece of an
  // existing drive does not fit its array.
  int BuildFromConfiguration(const ConfigModel &model, const ArrayItemList &arrays, uint8_t targets,
                             uint32_t existing_count, bool first_free);
  int BuildFromArrayState(const ConfigModel &model, const ArrayState &table, uint8_t targets,
                          uint32_t existing_count, bool first_free);
  // Appends an array with one free extent over the smallest drive size.
  // 1, or 0 when the map holds kMaxMapArrays arrays.
  int AddArray(uint32_t index, uint8_t tag, std::span<const ExtentDrive> drives);

  // Places a piece at start in the free extent holding it. 1 placed (or
  // placeable, with test_only), 0 when it does not fit or the array has no
  // room for the extents a split needs.
  int InsertExtent(uint32_t array, uint32_t drive, uint32_t span_index, uint32_t span_count,
                   uint8_t raid, uint32_t start, uint32_t size, uint32_t kind, bool test_only);
  // InsertExtent at the start of the array's n-th free extent (0 when there
  // is none); unit is not used.
  int PlaceInNthFree(uint32_t array, uint32_t n, uint32_t drive, uint32_t span_index,
                     uint32_t span_count, uint8_t raid, uint32_t size, uint32_t kind, uint32_t unit,
                     bool test_only);
  // Places a logical drive of size blocks per drive (rounded up to unit) in
  // the free_index-th free entry of the tag's group, whole extents
  // (rounded down to unit) first, at most 16 pieces. 1 placed (also when
  // the entry ended first: the drive keeps what was placed), 0 when
  // nothing could be placed (the map is as before). With test_only the
  // drive's extents are removed again.
  int AddLogicalDrive(uint8_t tag, uint32_t free_index, uint32_t drive, uint8_t raid, uint32_t size,
                      uint32_t kind, uint32_t unit, bool test_only);
  // Frees every extent of the drive (copied into saved first, when given).
  // true when extents were freed.
  bool RemoveLogicalDriveExtents(uint32_t drive, SavedDrive *saved);
  // Removes the drive and re-places the later new drives of its span group.
  void RemoveLogicalDrive(uint32_t drive, uint32_t unit);
  void AssignSpanGroups();
  // Writes the map's logical drives into model (existing ones first),
  // within its 32 drives, 16 arms and 16 extents.
  void StoreIntoConfiguration(ConfigModel &model) const;

  uint32_t GetArrayCount() const { return array_count_; }
  uint32_t GetTotalExtentCount() const;
  uint32_t CountExtentsOfKind(uint32_t kind) const;
  // Running extent index (over all arrays) of the first extent at or after
  // start with the kind, or of the last one; -1 when none.
  int FindExtentIndexOfKind(int start, uint32_t kind) const;
  int FindLastExtentIndexOfKind(uint32_t kind) const;
  // 1 when the running index names an extent.
  int LocateExtentByRunningIndex(int running, uint32_t &array, uint32_t &extent) const;
  // 1 when found.
  int GetArray(uint32_t index, ExtentArray &out) const;
  int GetExtent(uint32_t array, uint32_t extent, ArrayExtent &out) const;

  // Entries: runs of extents in array order; an array's first extent joins
  // the previous array's last one within a span group when both are free
  // or belong to the same logical drive.
  int GetEntryCount() const;
  int GetEntry(int n, ExtentList &out) const; // 1 when found
  // First entry at or after start (the last entry) whose first extent has
  // the kind; -1 when none.
  int FindEntryByKind(int start, uint32_t kind) const;
  int FindLastEntryByKind(uint32_t kind) const;

  // Span groups and their free entries, by array tag. 0 or -1 when the tag
  // is unknown.
  int GetGroupRange(uint8_t tag, uint32_t &first, uint32_t &count) const;
  int GetGroupOfTag(uint8_t tag) const;
  int CountFreeEntries(uint8_t tag) const;
  int GetFreeExtents(uint8_t tag, uint32_t n, ExtentList &out) const; // 1 when it exists
  // 1 when entry n is a free entry of its group; its tag and free index.
  int LocateEntry(int n, uint8_t &tag, int &free_index) const;
  // The largest per-drive size of a free entry of the group and its index
  // (the first on ties; -1 and 0 when there is none).
  uint32_t LargestFreeEntry(uint8_t tag, int &index) const;

  // The first array with a used extent of the drive, its tag; -1 when none.
  int FindArrayOfLogicalDrive(uint32_t drive) const;
  int GetTagOfLogicalDrive(uint32_t drive) const;
  int IsLogicalDriveInGroup(uint32_t drive, uint8_t tag) const;
  // 1 when equal, or when both arrays lie in one run of consecutive arrays
  // with the same drive count.
  int AreTagsChained(uint8_t a, uint8_t b) const;

private:
  std::span<ExtentArray> Arrays() { return {arrays_.data(), array_count_}; }
  int ArrayOfTag(uint8_t tag) const;
  std::vector<ExtentList> Entries() const;
  std::vector<ExtentList> FreeEntriesOfGroup(uint32_t first, uint32_t count) const;
  void MarkArrayForDevice(std::vector<int> &table, uint8_t targets, uint8_t channel,
                          uint8_t target) const;
  bool PlaceModelDrives(const ConfigModel &model, const std::vector<int> &device_arrays,
                        uint8_t targets, uint32_t existing_count, bool first_free);

  int max_span_arrays_;
  uint32_t array_count_ = 0;
  std::vector<ExtentArray> arrays_;
  bool spanning_ = false;
};

// Sum over the pairs of (extent size rounded down to the list's unit) x the
// array's drive count.
uint32_t GetSpanCapacity(const SpanList &list);
// Sum of the per-drive sizes of the list's extents.
uint32_t SumSpanSizes(const SpanList &list);

} // namespace san
