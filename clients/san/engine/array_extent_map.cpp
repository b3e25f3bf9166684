// Building the extent map, placing and removing logical drives, span
// groups, and storing the map back into a model.
#include "clients/san/engine/array_extent_map.h"

#include <algorithm>
#include <map>
#include <set>

#include "clients/san/engine/array_slots.h"
#include "clients/san/engine/capacity.h"

namespace san {
namespace {

// Member sizes in the map are whole MB, as the engine sizes the arrays it
// plans: a coarser unit would cut off the end of a drive it placed there.
uint32_t RoundDownToArrayUnit(uint64_t size) {
  // Dividing and multiplying back drops a remainder smaller than one unit, so that end of a drive
  // is not offered as space.
  return SaturateBlocks(size) / kArrayCapacityUnit * kArrayCapacityUnit;
}

bool IsUsed(const ArrayExtent &extent) { return extent.kind != kExtentFree; }

} // namespace

// The records are allocated here once and array_count_ tells how many at the front are valid, so
// adding an array does not move the others.
CArrayExtentMap::CArrayExtentMap(int max_span_arrays)
    : max_span_arrays_(max_span_arrays), arrays_(kMaxMapArrays) {}

void CArrayExtentMap::Init(bool spanning) {
  Clear();
  spanning_ = spanning;
}

void CArrayExtentMap::Clear() {
  array_count_ = 0;
  std::fill(arrays_.begin(), arrays_.end(), ExtentArray{});
}

// An array can use only as much of each member as its smallest one has: drives of 500, 400 and 600
// blocks give one free extent of 400. An empty list gives capacity 0, and drives past kMaxSlots
// are dropped.
int CArrayExtentMap::AddArray(uint32_t index, uint8_t tag, std::span<const ExtentDrive> drives) {
  if (array_count_ >= kMaxMapArrays)
    return 0;
  ExtentArray &array = arrays_[array_count_];
  array = ExtentArray{};
  array.tag = tag;
  array.number = index;
  array.drive_count = static_cast<uint32_t>(std::min<size_t>(drives.size(), kMaxSlots));
  std::copy_n(drives.begin(), array.drive_count, array.drives.begin());
  uint32_t capacity = array.drive_count == 0 ? 0 : array.drives[0].size;
  for (uint32_t i = 0; i < array.drive_count; ++i)
    capacity = std::min(capacity, array.drives[i].size);
  array.ResetExtents(capacity);
  ++array_count_;
  return 1;
}

// Must run before AddArray, because it records array_count_ as the index the coming array will
// get. With 16 targets, channel 2 and target 3 make entry 35; a number beyond the table is
// ignored.
void CArrayExtentMap::MarkArrayForDevice(std::vector<int> &table, uint8_t targets, uint8_t channel,
                                         uint8_t target) const {
  const uint32_t device = uint32_t{channel} * targets + target;
  if (device < table.size())
    table[device] = static_cast<int>(array_count_);
}

int CArrayExtentMap::BuildFromConfiguration(const ConfigModel &model, const ArrayItemList &arrays,
                                            uint8_t targets, uint32_t existing_count, bool first_free) {
  Clear();
  std::vector<int> device_arrays(kMaxDevices, -1);
  for (const CArrayItem &item : arrays) {
    const uint32_t count = std::min<uint32_t>(item.member_count, kMaxSlots);
    if (count == 0)
      continue;
    std::array<ExtentDrive, kMaxSlots> drives{};
    for (uint32_t i = 0; i < count; ++i) {
      const CDiskItem &member = item.members[i];
      drives[i] = ExtentDrive{member.channel, member.target, 0,
                              RoundDownToArrayUnit(uint64_t{member.size} * 2048)};
      // With the map full AddArray refuses the array, and an entry made here would name an array
      // that does not exist.
      if (array_count_ < kMaxMapArrays)
        MarkArrayForDevice(device_arrays, targets, member.channel, member.target);
    }
    AddArray(array_count_, item.array_number, std::span(drives.data(), count));
  }
  if (!PlaceModelDrives(model, device_arrays, targets, existing_count, first_free)) {
    Clear();
    return 0;
  }
  // Groups depend on which drives touch the borders between arrays, so they are set only after the
  // pieces are placed.
  AssignSpanGroups();
  return 1;
}

// Works as BuildFromConfiguration does, but slot sizes are already in blocks and the tag is the
// record's position in the table. If only record 1 is empty, record 2 becomes map array 1 with tag
// 2.
int CArrayExtentMap::BuildFromArrayState(const ConfigModel &model, const ArrayState &table,
                                         uint8_t targets, uint32_t existing_count, bool first_free) {
  Clear();
  std::vector<int> device_arrays(kMaxDevices, -1);
  for (int c = 0; c < std::min<int>(table.count, kMaxArrays); ++c) {
    const ArrayRecord &record = table.arrays[c];
    const int count = std::min<int>(record.slot_count, kMaxSlots);
    if (count == 0)
      continue;
    std::array<ExtentDrive, kMaxSlots> drives{};
    for (int i = 0; i < count; ++i) {
      const ArraySlot &slot = record.drive_slots[i];
      drives[i] = ExtentDrive{slot.channel, slot.target, slot.device,
                              RoundDownToArrayUnit(slot.drive_size)};
      if (array_count_ < kMaxMapArrays)
        MarkArrayForDevice(device_arrays, targets, slot.channel, slot.target);
    }
    AddArray(array_count_, static_cast<uint8_t>(c), std::span(drives.data(), count));
  }
  if (!PlaceModelDrives(model, device_arrays, targets, existing_count, first_free)) {
    Clear();
    return 0;
  }
  AssignSpanGroups();
  return 1;
}

// Only arm 0 is read, since a piece has one start and size for all members; its channel and target
// lead through device_arrays to the array. The existing drives must come first in the model,
// because the kind is chosen by position alone.
bool CArrayExtentMap::PlaceModelDrives(const ConfigModel &model, const std::vector<int> &device_arrays,
                                       uint8_t targets, uint32_t existing_count, bool first_free) {
  for (int d = 0; d < std::min<int>(model.logical_drive_count, kMaxModelLogicalDrives); ++d) {
    const ConfigLogicalDrive &drive = model.logical_drives[d];
    const uint32_t kind = static_cast<uint32_t>(d) < existing_count ? kExtentExisting : kExtentNew;
    const uint32_t spans = std::min<uint32_t>(drive.arms[0].extent_count, kMaxExtents);
    for (uint32_t e = 0; e < spans; ++e) {
      const ModelExtent &extent = drive.arms[0].extents[e];
      const uint32_t device = uint32_t{extent.channel} * targets + extent.target;
      if (device >= device_arrays.size() || device_arrays[device] < 0)
        continue; // the drive is in no listed array
      const uint32_t array = static_cast<uint32_t>(device_arrays[device]);
      // With first_free the model's start is ignored and only the array's first free extent is
      // tried. A new drive's piece that does not fit is left out and the build goes on.
      const int placed =
          first_free ? PlaceInNthFree(array, 0, drive.number, e, spans, drive.raid, extent.size, kind, 0, false)
                     : InsertExtent(array, drive.number, e, spans, drive.raid, extent.start, extent.size, kind, false);
      // A map without an existing drive would show its blocks as free.
      if (!placed && kind == kExtentExisting)
        return false;
    }
  }
  return true;
}

int CArrayExtentMap::InsertExtent(uint32_t array_index, uint32_t drive, uint32_t span_index,
                                  uint32_t span_count, uint8_t raid, uint32_t start, uint32_t size,
                                  uint32_t kind, bool test_only) {
  if (array_index >= array_count_)
    return 0;
  const ArrayExtent piece{kind, start, size, drive, raid, span_index, span_count};
  return arrays_[array_index].PlaceExtent(piece, test_only) ? 1 : 0;
}

int CArrayExtentMap::PlaceInNthFree(uint32_t array, uint32_t n, uint32_t drive, uint32_t span_index,
                                    uint32_t span_count, uint8_t raid, uint32_t size, uint32_t kind,
                                    uint32_t /*unit*/, bool test_only) {
  if (array >= array_count_)
    return 0;
  const ExtentArray &record = arrays_[array];
  uint32_t seen = 0;
  for (uint32_t e = 0; e < record.extent_count; ++e) {
    if (IsUsed(record.extents[e]))
      continue;
    // n counts from 0 and used extents are passed over: in free, used, free, n = 1 picks the third
    // extent.
    if (seen++ == n)
      return InsertExtent(array, drive, span_index, span_count, raid, record.extents[e].start, size,
                          kind, test_only);
  }
  return 0;
}

// Takes space extent by extent from one free entry. With unit 128, a size of 1000 becomes 1024,
// and free extents of 700 and 900 give pieces of 640 and 384. The drive must have no extents in
// the map beforehand, since undoing a failed or test placement frees everything under its number.
int CArrayExtentMap::AddLogicalDrive(uint8_t tag, uint32_t free_index, uint32_t drive, uint8_t raid,
                                     uint32_t size, uint32_t kind, uint32_t unit, bool test_only) {
  ExtentList free_entry;
  if (!GetFreeExtents(tag, free_index, free_entry))
    return 0;
  uint32_t rest = RoundUpToMultiple(size, unit);
  uint32_t pieces = 0;
  // Extents inserted so far in each array shift the later indices of that array.
  std::map<uint32_t, uint32_t> shift;
  for (const ExtentRef &ref : free_entry) {
    if (rest == 0 || pieces == kMaxExtents)
      break;
    // The refs were taken before anything was inserted. If an insertion split extent 2 of an array
    // in two, its former extent 4 is now 5.
    const uint32_t index = ref.extent + shift[ref.array];
    const ExtentArray &array = arrays_[ref.array];
    const uint32_t before = array.extent_count;
    if (index >= before || IsUsed(array.extents[index]))
      continue;
    const ArrayExtent &extent = array.extents[index];
    const uint32_t piece = unit == 0 ? extent.size : extent.size / unit * unit;
    const uint32_t take = std::min(piece, rest);
    if (take == 0)
      continue;
    // The span count goes in as 0 because the number of pieces is known only after the loop, where
    // SetSpanCount fills it in.
    if (!InsertExtent(ref.array, drive, pieces, 0, raid, extent.start, take, kind, false)) {
      RemoveLogicalDriveExtents(drive, nullptr);
      return 0;
    }
    shift[ref.array] += arrays_[ref.array].extent_count - before;
    ++pieces;
    rest -= take;
  }
  if (pieces == 0)
    return 0;
  if (test_only) {
    RemoveLogicalDriveExtents(drive, nullptr);
    return 1;
  }
  common::SetSpanCount(Arrays(), drive, pieces);
  return 1;
}

bool CArrayExtentMap::RemoveLogicalDriveExtents(uint32_t drive, SavedDrive *saved) {
  return common::FreeLogicalDriveExtents(Arrays(), drive, saved);
}

// The drive's place is worked out before it is freed, because freeing loses it. The later new
// drives are then all freed too, and only after that added again one by one at the same free
// entry, in ascending drive number.
void CArrayExtentMap::RemoveLogicalDrive(uint32_t drive, uint32_t unit) {
  const int tag = GetTagOfLogicalDrive(drive);
  uint32_t first = 0;
  uint32_t count = 0;
  if (tag < 0 || !GetGroupRange(static_cast<uint8_t>(tag), first, count))
    return;

  // The free entry the drive's space will belong to, and the later new
  // drives of the group up to the first existing one.
  uint32_t free_runs = 0;
  bool previous_free = false;
  bool found = false;
  uint32_t free_index = 0;
  std::set<uint32_t> later;
  bool at_existing = false;
  for (uint32_t a = first; a < first + count && !at_existing; ++a) {
    const ExtentArray &array = arrays_[a];
    for (uint32_t e = 0; e < array.extent_count && !at_existing; ++e) {
      const ArrayExtent &extent = array.extents[e];
      if (!found) {
        if (IsUsed(extent) && extent.number == drive) {
          found = true;
          // A free extent directly before the drive will join its space, so that run's index is
          // taken; otherwise the space becomes the next entry. For free, drive the index is 0; for
          // free, other drive, drive it is 1.
          free_index = previous_free ? free_runs - 1 : free_runs;
        } else if (!IsUsed(extent)) {
          const bool new_array_break = e == 0 && a > 0 && array.drive_count != arrays_[a - 1].drive_count;
          if (!previous_free || new_array_break)
            ++free_runs;
          previous_free = true;
        } else {
          previous_free = false;
        }
        continue;
      }
      if (!IsUsed(extent) || extent.number == drive)
        continue;
      // Existing drives are not moved, so the scan ends here and new drives found only beyond this
      // point keep their places.
      if (extent.kind == kExtentExisting)
        at_existing = true;
      else
        later.insert(extent.number);
    }
  }
  RemoveLogicalDriveExtents(drive, nullptr);
  std::map<uint32_t, SavedDrive> saved;
  for (uint32_t number : later)
    RemoveLogicalDriveExtents(number, &saved[number]);
  for (const auto &[number, record] : saved) {
    // The saved pieces are added up to one size per member: 640 and 384 become a request for 1024,
    // which may be cut up differently this time. The sum is 64 bits wide so that it cannot wrap.
    uint64_t per_drive = 0;
    for (uint32_t i = 0; i < record.count; ++i)
      per_drive += record.extents[i].size;
    const uint8_t raid = record.count > 0 ? record.extents[0].raid : 0;
    AddLogicalDrive(static_cast<uint8_t>(tag), free_index, number, raid, SaturateBlocks(per_drive),
                    kExtentNew, unit, false);
  }
}

// The first pass counts the following arrays that carry on each array's last drive; the second
// uses these counts to number groups of consecutive arrays with equal drive counts.
void CArrayExtentMap::AssignSpanGroups() {
  for (uint32_t a = 0; a < array_count_; ++a) {
    ExtentArray &array = arrays_[a];
    array.continuation = 0;
    if (array.extent_count == 0 || !IsUsed(array.extents[array.extent_count - 1]))
      continue;
    // The chain goes on while each array starts with the drive that ended the one before. If, of
    // three arrays, drive 5 ends the first, fills the second and opens the third, which ends in
    // free space, the counts are 2, 1 and 0.
    for (uint32_t next = a + 1; next < array_count_; ++next) {
      const ExtentArray &previous = arrays_[next - 1];
      const ExtentArray &following = arrays_[next];
      if (previous.extent_count == 0 || following.extent_count == 0)
        break;
      const ArrayExtent &tail = previous.extents[previous.extent_count - 1];
      const ArrayExtent &head = following.extents[0];
      if (!IsUsed(head) || head.number != tail.number)
        break;
      ++array.continuation;
    }
  }

  uint32_t group = 0;
  uint32_t group_size = 0;
  for (uint32_t a = 0; a < array_count_; ++a) {
    ExtentArray &array = arrays_[a];
    bool joins = false;
    if (a > 0 && array.drive_count == arrays_[a - 1].drive_count) {
      if (spanning_) {
        // The arrays that carry on this one's last drive are counted in advance, so the border
        // falls before such a run and not inside it. With a limit of 16 and 14 arrays in the
        // group, a continuation of 2 would make 17, so a new group starts.
        joins = group_size + array.continuation + 1 <= static_cast<uint32_t>(max_span_arrays_);
      } else {
        // Without spanning, arrays share a group only where one drive already crosses from one
        // into the next.
        const ExtentArray &previous = arrays_[a - 1];
        joins = previous.extent_count > 0 && array.extent_count > 0 &&
                IsUsed(previous.extents[previous.extent_count - 1]) && IsUsed(array.extents[0]) &&
                previous.extents[previous.extent_count - 1].number == array.extents[0].number;
      }
    }
    if (a > 0 && !joins) {
      ++group;
      group_size = 0;
    }
    array.span_group = group;
    ++group_size;
  }
}

void CArrayExtentMap::StoreIntoConfiguration(ConfigModel &model) const {
  std::vector<uint32_t> found;
  // Existing drives are stored first because PlaceModelDrives later tells them from new ones by
  // position.
  for (uint32_t kind : {kExtentExisting, kExtentNew}) {
    for (uint32_t a = 0; a < array_count_; ++a) {
      const ExtentArray &array = arrays_[a];
      for (uint32_t e = 0; e < array.extent_count; ++e) {
        const ArrayExtent &extent = array.extents[e];
        if (extent.kind != kind)
          continue;
        // The position in found is the drive's index in the model, so further pieces of a spanned
        // drive land in the same record.
        auto at = std::find(found.begin(), found.end(), extent.number);
        if (at == found.end()) {
          if (found.size() >= kMaxModelLogicalDrives)
            continue; // the model holds no more drives
          at = found.insert(found.end(), extent.number);
        }
        ConfigLogicalDrive &drive = model.logical_drives[at - found.begin()];
        drive.number = static_cast<uint8_t>(extent.number);
        drive.raid = extent.raid;
        drive.arm_count = static_cast<uint8_t>(std::min<uint32_t>(array.drive_count, kMaxArms));
        for (uint32_t arm = 0; arm < drive.arm_count; ++arm) {
          ModelArm &model_arm = drive.arms[arm];
          model_arm.extent_count = static_cast<uint8_t>(std::min<uint32_t>(extent.span_count, kMaxExtents));
          if (extent.span_index >= kMaxExtents)
            continue;
          // Arm n is the array's n-th member; the arms differ in channel and target but share
          // start and size.
          const ExtentDrive &member = array.drives[arm];
          model_arm.extents[extent.span_index] =
              ModelExtent{member.channel, member.target, {}, extent.start, extent.size};
        }
      }
    }
  }
  model.logical_drive_count = static_cast<uint8_t>(found.size());
}

} // namespace san
