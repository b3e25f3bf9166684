/*
 * Keeps each disk array as a list of free, existing and new extents and edits which blocks the
 * logical drives hold. BuildFromConfiguration fills the map from the model and the array table,
 * the change methods place, resize and remove extents, and StoreIntoConfiguration writes the
 * drives back to the model. Extent sizes and starts are per drive, and one extent stands for the
 * same blocks on each drive of its array. Placing or removing can shift extent indices, so an
 * index found earlier must be corrected or looked up again.
 */
#include "clients/host/engine/array_extent_map.h"

#include <algorithm>
#include <map>
#include <set>

#include "clients/host/engine/capacity.h"

namespace host {

// The table has its full length from the start; array_count_ says how many entries are in use.
CArrayExtentMap::CArrayExtentMap() : arrays_(kMapArrays) {}

void CArrayExtentMap::Init(bool spanning) {
  Clear();
  spanning_ = spanning;
}

void CArrayExtentMap::Clear() {
  array_count_ = 0;
  std::fill(arrays_.begin(), arrays_.end(), ExtentArrayEntry{});
}

// ---- Building and storing ----

int CArrayExtentMap::AddArray(uint32_t number, std::span<const ExtentDrive> drives) {
  // A full map, no drives or too many drives give 0 and leave the map unchanged.
  if (array_count_ >= uint32_t(kMapArrays) || drives.empty() || drives.size() > size_t(kArrayDrives)) return 0;
  ExtentArrayEntry &array = arrays_[array_count_++];
  array = ExtentArrayEntry{};
  array.number = number;
  array.drive_count = uint32_t(drives.size());
  // The smallest drive sets the capacity: sizes 500, 400 and 450 give 400.
  uint32_t capacity = common::kMaxBlocks;
  for (size_t d = 0; d < drives.size(); ++d) {
    array.drives[d] = drives[d];
    capacity = std::min(capacity, drives[d].size);
  }
  array.ResetExtents(capacity);
  return 1;
}

int CArrayExtentMap::BuildFromConfiguration(const ConfigModel &model, const ArrayState &table, int targets,
                                            uint32_t existing_count, bool place_freely) {
  Clear();
  // Maps a drive's place to the index of its array in this map. The key is target + targets *
  // channel, so with 16 targets, channel 1 and target 3 give 19.
  std::map<int, uint32_t> array_of_slot;
  for (int i = 0; i < std::min<int>(table.count, kMaxArrays); ++i) {
    const ArrayRecord &record = table.arrays[size_t(i)];
    std::vector<ExtentDrive> drives;
    for (int d = 0; d < std::min<int>(record.drive_count, kArrayDrives); ++d) {
      const ArrayDrive &drive = record.drives[size_t(d)];
      drives.push_back(ExtentDrive{drive.channel, drive.target, drive.slot, drive.size});
    }
    if (!AddArray(uint32_t(i), drives)) continue;
    // The index comes from array_count_ and not from i, because a refused record makes the map's
    // indices fall behind the table's.
    for (const ExtentDrive &drive : drives) array_of_slot[drive.target + targets * drive.channel] = array_count_ - 1;
  }
  for (int k = 0; k < std::min<int>(model.count, kModelDrives); ++k) {
    const ModelLogicalDrive &drive = model.drives[size_t(k)];
    // One column is enough to find the array and the blocks, since an extent covers the same range
    // on each drive.
    const ModelColumn &column = drive.columns[0];
    // The model must list its existing drives first: with an existing_count of 2, entries 0 and 1
    // are existing and the rest are new.
    const uint32_t kind = uint32_t(k) < existing_count ? kExtentExisting : kExtentNew;
    for (int r = 0; r < std::min<int>(column.span_count, kModelRows); ++r) {
      const ModelRow &row = column.rows[size_t(r)];
      const auto found = array_of_slot.find(row.target + targets * row.channel);
      if (found == array_of_slot.end()) continue;
      // Free placement ignores the recorded start and takes the start of the array's free extent
      // 0; otherwise the row goes exactly where the model has it.
      if (place_freely)
        PlaceInFreeExtent(found->second, 0, drive.number, uint32_t(r), column.span_count, drive.raid, row.size, kind,
                          false);
      else
        PlaceExtent(found->second, drive.number, uint32_t(r), column.span_count, drive.raid, row.start, row.size, kind,
                    false);
    }
  }
  return 1;
}

void CArrayExtentMap::StoreIntoConfiguration(ConfigModel &model) const {
  std::vector<ModelLogicalDrive> drives;
  std::vector<uint32_t> numbers;
  // Existing drives are gathered before new ones, which keeps the order that
  // BuildFromConfiguration's existing_count relies on.
  for (uint32_t kind : {kExtentExisting, kExtentNew})
    for (uint32_t a = 0; a < array_count_; ++a) {
      const ExtentArrayEntry &array = arrays_[a];
      for (uint32_t e = 0; e < array.extent_count; ++e) {
        const ArrayExtent &extent = array.extents[e];
        if (extent.kind != kind || extent.span_index >= uint32_t(kModelRows)) continue;
        // numbers and drives grow together, so a number's position is also its drive's index; a
        // position equal to the size means the number is new.
        size_t index = size_t(std::find(numbers.begin(), numbers.end(), extent.number) - numbers.begin());
        if (index == numbers.size()) {
          if (drives.size() >= size_t(kModelDrives)) continue;
          // A drive the model had keeps its state and initialisation byte;
          // a new one is a planned drive.
          ModelLogicalDrive drive;
          drive.state = kPlannedDriveState;
          drive.init_byte = kPlannedInitByte;
          for (int i = 0; i < std::min<int>(model.count, kModelDrives); ++i)
            if (model.drives[size_t(i)].number == extent.number) {
              drive.state = model.drives[size_t(i)].state;
              drive.init_byte = model.drives[size_t(i)].init_byte;
              break;
            }
          drive.number = uint8_t(extent.number);
          numbers.push_back(extent.number);
          drives.push_back(drive);
        }
        ModelLogicalDrive &drive = drives[index];
        drive.raid = extent.raid;
        drive.drive_count = uint8_t(array.drive_count);
        // The extent is spread over the array's drives, one column each, with the span index as
        // the row. A drive that spans two arrays of 3 drives gets 3 columns of 2 rows.
        for (uint32_t d = 0; d < array.drive_count; ++d) {
          ModelColumn &column = drive.columns[d];
          column.span_count = uint8_t(extent.span_count);
          column.rows[extent.span_index] =
              ModelRow{array.drives[d].channel, array.drives[d].target, {}, extent.start, extent.size};
        }
      }
    }
  // The model is replaced only now, because the loop above still reads its old states and
  // initialisation bytes.
  model.drives = {};
  for (size_t i = 0; i < drives.size(); ++i) model.drives[i] = drives[i];
  model.count = uint8_t(drives.size());
}

int CArrayExtentMap::AddDrivesToArray(uint32_t index, std::span<const ExtentDrive> drives) {
  if (!IsArray(index)) return 0;
  // The work is done on a copy, so the refusals below leave the array as it was.
  ExtentArrayEntry grown = arrays_[index];
  const uint32_t old_n = grown.drive_count;
  if (old_n + drives.size() > size_t(kArrayDrives)) return 0;
  for (const ExtentDrive &drive : drives) {
    grown.drives[grown.drive_count++] = drive;
    grown.capacity = std::min(grown.capacity, drive.size);
  }
  const uint32_t n = grown.drive_count;
  // The extents are packed again from block 0, each right after the one before. The sum is 64 bits
  // wide so that it cannot wrap before it is compared with the capacity.
  uint64_t start = 0;
  for (uint32_t e = 0; e < grown.extent_count; ++e) {
    ArrayExtent &extent = grown.extents[e];
    extent.start = common::SaturateBlocks(start);
    // The level is promoted first, since the new per-drive size depends on the level the extent
    // will have.
    extent.raid = PromoteRaidLevel(extent.raid, n);
    extent.size = PerDriveSizeAfterGrowth(extent.size, old_n, n, extent.raid, true, GetCapacityUnit(extent.raid));
    start += extent.size;
  }
  ArrayExtent &last = grown.extents[grown.extent_count - 1];
  // A free last extent does not count as used, because its size is set anew below; without one the
  // used space ends at the sum of all sizes.
  const uint64_t used_end = last.kind == kExtentFree ? last.start : start;
  // Extents re-spread past the new capacity would lie beyond a drive's end.
  if (used_end > grown.capacity) return 0;
  int result = 1;
  // The free tail takes all that remains: a start of 600 and a capacity of 1000 give 400.
  if (last.kind == kExtentFree) {
    last.size = grown.capacity - last.start;
  } else if (grown.extent_count < uint32_t(kArrayExtents)) {
    grown.extents[grown.extent_count++] =
        ArrayExtent{kExtentFree, uint32_t(start), uint32_t(grown.capacity - start), 0, 0, 0, 0};
  } else {
    // The extent table has no room for a free tail. The grown array is still stored, so a 0 from
    // here does not mean that nothing changed.
    result = 0;
  }
  arrays_[index] = grown;
  return result;
}

// ---- Changes ----

bool CArrayExtentMap::PlaceExtent(uint32_t index, uint32_t number, uint32_t span_index, uint32_t span_count,
                                  uint8_t raid, uint32_t start, uint32_t size, uint32_t kind, bool test_only) {
  // An extent placed here belongs to a logical drive, so the free kind is refused.
  if (!IsArray(index) || kind == kExtentFree) return false;
  return arrays_[index].PlaceExtent(ArrayExtent{kind, start, size, number, raid, span_index, span_count}, test_only);
}

bool CArrayExtentMap::PlaceInFreeExtent(uint32_t array, uint32_t n, uint32_t number, uint32_t span_index,
                                        uint32_t span_count, uint8_t raid, uint32_t size, uint32_t kind,
                                        bool test_only) {
  uint32_t index = 0;
  ArrayExtent extent;
  // With no such free extent the result is false and nothing is placed.
  if (!GetFreeExtent(array, n, index, extent)) return false;
  return PlaceExtent(array, number, span_index, span_count, raid, extent.start, size, kind, test_only);
}

bool CArrayExtentMap::PlaceInNthFreeExtent(uint32_t n, uint32_t number, uint32_t span_index, uint32_t span_count,
                                           uint8_t raid, uint32_t size, uint32_t kind, bool test_only) {
  // Here n counts free extents over the whole map, while PlaceInFreeExtent counts within one
  // array.
  uint32_t array = 0, extent = 0;
  if (!GetNthFreeExtent(n, array, extent)) return false;
  return PlaceExtent(array, number, span_index, span_count, raid, arrays_[array].extents[extent].start, size, kind,
                     test_only);
}

// Lays a drive over the free extents of a span group, in order, one span per extent used. size is
// per drive. A refused placement takes back the spans already placed.
bool CArrayExtentMap::AddLogicalDrive(uint32_t group, uint32_t number, uint8_t raid, uint32_t size, uint32_t kind,
                                      uint32_t unit, bool trial) {
  ExtentPairs pairs;
  if (!GetSpanGroupExtents(group, pairs)) return false;
  uint32_t remaining = RoundUpToMultiple(size, unit);
  uint32_t placed = 0;
  // A placement that splits an extent moves the later extents of its array.
  std::map<uint32_t, uint32_t> shift;
  for (const ExtentRef &ref : pairs) {
    // The pairs were read before any placement, so the index is moved by the extents added since:
    // if an earlier placement split one extent in two, index 3 is now 4. The reference points into
    // the array that PlaceExtent changes and must not be used after that call.
    const ArrayExtent &free = arrays_[ref.array].extents[ref.extent + shift[ref.array]];
    // Only whole units are used: 1000 free blocks with a unit of 128 offer 896. A unit of 0 offers
    // the whole extent.
    const uint32_t usable = unit ? free.size / unit * unit : free.size;
    const uint32_t take = std::min(remaining, usable);
    // An extent smaller than one unit is passed over while blocks remain to be placed.
    if (take == 0 && remaining != 0) continue;
    const uint32_t count_before = arrays_[ref.array].extent_count;
    // The number of spans is not known yet, so 0 is stored; SetSpanCount fills in the total after
    // the loop.
    if (!PlaceExtent(ref.array, number, placed, 0, raid, free.start, take, kind, false)) {
      RemoveExtentsOf(number, nullptr);
      return false;
    }
    shift[ref.array] += arrays_[ref.array].extent_count - count_before;
    ++placed;
    remaining -= take;
    if (remaining == 0) break;
  }
  // A trial places the spans for real and then removes them, so it goes through the same checks as
  // a real call.
  if (trial) {
    RemoveExtentsOf(number, nullptr);
    return true;
  }
  common::SetSpanCount(Arrays(), number, placed);
  return true;
}

bool CArrayExtentMap::RemoveExtentsOf(uint32_t number, SavedExtents *saved) {
  return common::FreeLogicalDriveExtents(Arrays(), number, saved);
}

bool CArrayExtentMap::FindFirstExtent(uint32_t number, uint32_t &array, uint32_t &extent) const {
  // Free extents are skipped by kind, because they carry number 0, which can also be a drive's
  // number.
  for (uint32_t a = 0; a < array_count_; ++a)
    for (uint32_t e = 0; e < arrays_[a].extent_count; ++e)
      if (arrays_[a].extents[e].kind != kExtentFree && arrays_[a].extents[e].number == number) {
        array = a;
        extent = e;
        return true;
      }
  return false;
}

// Removes a drive and lays the new drives behind it again, so that they can move into the gap.
// Collecting stops at the first existing drive after it, and the drives beyond that one are left
// in place.
void CArrayExtentMap::RemoveLogicalDrive(uint32_t number, uint32_t unit) {
  // Runs of free extents over the whole map, across array boundaries.
  const ExtentPairs all = AllExtents();
  int runs = 0, group = -1;
  bool previous_free = false, found = false;
  std::set<uint32_t> following;
  for (const ExtentRef &ref : all) {
    const ArrayExtent &extent = arrays_[ref.array].extents[ref.extent];
    const bool free = extent.kind == kExtentFree;
    if (!found && !free && extent.number == number) {
      found = true;
      // The freed blocks join the free run just before the drive if there is one, otherwise they
      // form a run of their own. With free, X the group is 0; with free, A, X it is 1.
      group = previous_free ? runs - 1 : runs;
    } else if (found) {
      if (extent.kind == kExtentExisting) break;
      if (extent.kind == kExtentNew && extent.number != number) following.insert(extent.number);
    }
    if (free && !previous_free) ++runs;
    previous_free = free;
  }
  if (!found) return;
  RemoveExtentsOf(number, nullptr);
  std::map<uint32_t, SavedExtents> saved;
  // All following drives are taken out before the first is laid again, so their blocks are free
  // for the new layout.
  for (uint32_t n : following) RemoveExtentsOf(n, &saved[n]);
  for (const auto &[n, extents] : saved) {
    // The spans are added up to one size, so 300 and 200 become 500 and may be split differently
    // this time. The drives return in ascending order of number.
    uint32_t size = 0;
    for (uint32_t i = 0; i < extents.count; ++i) size += extents.extents[i].size;
    const uint8_t raid = extents.count ? extents.extents[0].raid : 0;
    AddLogicalDrive(uint32_t(group), n, raid, size, kExtentNew, unit, false);
  }
}

// Changes the first extent found for the number and no other span. Each refusal comes before the
// first write, so false means nothing changed.
bool CArrayExtentMap::ResizeLogicalDrive(uint32_t number, uint32_t new_size) {
  uint32_t a = 0, i = 0;
  if (!FindFirstExtent(number, a, i)) return false;
  ExtentArrayEntry &array = arrays_[a];
  ArrayExtent &extent = array.extents[i];
  const uint32_t old_size = extent.size;
  if (new_size == old_size) return true;
  // Only the drive's own end moves: every other extent keeps its blocks,
  // since an existing drive's data lies there.
  const bool next_free = i + 1 < array.extent_count && array.extents[i + 1].kind == kExtentFree;
  if (new_size > old_size) {
    const uint32_t grow = new_size - old_size;
    // Growth can only come from a free extent directly behind. A drive at 100 with 50 blocks,
    // grown to 70, moves a free extent of 30 from start 150 to 170 and leaves it 10.
    if (!next_free || array.extents[i + 1].size < grow) return false;
    ArrayExtent &next = array.extents[i + 1];
    extent.size = new_size;
    next.start += grow;
    next.size -= grow;
    // A used-up free extent is removed: the later ones move down one place and the vacated last
    // entry is cleared.
    if (next.size == 0) {
      std::copy(array.extents.begin() + i + 2, array.extents.begin() + array.extent_count,
                array.extents.begin() + i + 1);
      array.extents[--array.extent_count] = ArrayExtent{};
    }
    return true;
  }
  const uint32_t shrink = old_size - new_size;
  // Without a free neighbour the released blocks need an entry of their own, which a full table
  // cannot give.
  if (!next_free && array.extent_count >= uint32_t(kArrayExtents)) return false;
  extent.size = new_size;
  if (next_free) {
    // The free neighbour grows towards the drive: shrinking 50 blocks to 30 moves its start from
    // 150 to 130 and adds 20.
    array.extents[i + 1].start -= shrink;
    array.extents[i + 1].size += shrink;
    return true;
  }
  // The later extents move up one place. Source and target overlap, so the copy runs from the end.
  std::copy_backward(array.extents.begin() + i + 1, array.extents.begin() + array.extent_count,
                     array.extents.begin() + array.extent_count + 1);
  array.extents[i + 1] = ArrayExtent{kExtentFree, extent.start + new_size, shrink, 0, 0, 0, 0};
  ++array.extent_count;
  return true;
}

// Marks each extent of the drive, in whichever array it lies, because StoreIntoConfiguration takes
// the RAID byte from the last extent it meets. False means the drive has no extent.
bool CArrayExtentMap::SetWriteBack(uint32_t number, bool on) {
  bool any = false;
  for (uint32_t a = 0; a < array_count_; ++a)
    for (uint32_t e = 0; e < arrays_[a].extent_count; ++e) {
      ArrayExtent &extent = arrays_[a].extents[e];
      if (extent.kind == kExtentFree || extent.number != number) continue;
      extent.raid = uint8_t(on ? extent.raid | kWriteBackBit : extent.raid & kRaidCodeMask);
      any = true;
    }
  return any;
}

// Takes out the new drives one at a time and saves each one's extents, in the order their first
// extents appear in the map.
void CArrayExtentMap::RemoveNewLogicalDrives(uint32_t &count, std::vector<SavedExtents> &saved) {
  count = 0;
  saved.clear();
  uint32_t array = 0, extent = 0;
  for (;;) {
    bool found = false;
    // The search starts again after each removal, since freeing a drive can shift the indices of
    // the extents that remain.
    for (const ExtentRef &ref : AllExtents())
      if (arrays_[ref.array].extents[ref.extent].kind == kExtentNew) {
        array = ref.array;
        extent = ref.extent;
        found = true;
        break;
      }
    if (!found) return;
    saved.emplace_back();
    RemoveExtentsOf(arrays_[array].extents[extent].number, &saved.back());
    ++count;
  }
}

} // namespace host
