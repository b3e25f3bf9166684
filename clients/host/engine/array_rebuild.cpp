// Disk arrays rebuilt from a configuration model: one array per span of
// each logical drive (spans a drive shares with the one before it make
// none), arrays that repeat a drive dropped, and each drive's free ranges
// with the model's extents carved out.
#include <algorithm>
#include <memory>

#include "clients/host/engine/config_engine.h"

namespace host {

namespace {
// Free ranges shorter than this are dropped after a carve.
constexpr uint32_t kMinFreeRange = 8192;

bool SameDrive(const ArrayDrive &a, const ArrayDrive &b) { return a.channel == b.channel && a.target == b.target; }

bool SharesDriveWithEarlier(const ArrayState &table, int index) {
  const ArrayRecord &array = table.arrays[size_t(index)];
  for (int i = 0; i < index; ++i) {
    const ArrayRecord &earlier = table.arrays[size_t(i)];
    for (int a = 0; a < array.drive_count; ++a)
      for (int b = 0; b < earlier.drive_count; ++b)
        if (SameDrive(array.drives[size_t(a)], earlier.drives[size_t(b)])) return true;
  }
  return false;
}

// RemoveArraysSharingDrives: every array holding a drive of an earlier one
// goes; later arrays move down.
void RemoveArraysSharingDrives(ArrayState &table) {
  int count = std::min<int>(table.count, kMaxArrays);
  for (int j = 1; j < count;) {
    if (!SharesDriveWithEarlier(table, j)) {
      ++j;
      continue;
    }
    std::copy(table.arrays.begin() + j + 1, table.arrays.begin() + count, table.arrays.begin() + j);
    table.arrays[size_t(count - 1)] = ArrayRecord{};
    --count;
  }
  table.count = uint8_t(count);
}

bool SameRowDrive(const ModelRow &a, const ModelRow &b) { return a.channel == b.channel && a.target == b.target; }

// The logical size of a raw size by RAID code (bit 7 ignored); none for a
// code without one.
bool LogicalOfRebuilt(uint8_t raid, uint32_t raw, uint32_t n, uint32_t &logical) {
  switch (raid & kRaidCodeMask) {
  case kRaid0:
  case kRaidJbod: logical = raw; return true;
  case kRaid1:
  case kRaid0Plus1: logical = raw / 2; return true;
  case kRaid3:
  case kRaid5: logical = n == 0 ? 0 : uint32_t(uint64_t(raw) * (n - 1) / n); return true;
  default: return false;
  }
}
} // namespace

void ConfigEngine::RebuildArraysInto(const ConfigModel &model, ArraySet &set) const {
  RebuildArrays(model, set, true);
}

// Builds set's arrays, order, flags, marks, map, used sizes and drive
// sizes from model. The arrays' common sizes come from set.sizes, where a
// configured slot takes its usable size when take_usable_sizes is set.
void ConfigEngine::RebuildArrays(const ConfigModel &model, ArraySet &set, bool take_usable_sizes) const {
  const int count = std::min<int>(model.count, kModelDrives);
  set.used = {};
  set.marks.fill(kMarkNotUsable);
  set.map.fill(SlotMapEntry{});
  if (count > 0)
    for (int slot = 0; slot < SlotCount(); ++slot)
      if (model.devices[size_t(slot)].configured) {
        set.marks[size_t(slot)] = model.devices[size_t(slot)].mark;
        if (take_usable_sizes) set.sizes[size_t(slot)] = usable_sizes_[size_t(slot)];
      }

  // A drive holds at least what the model's logical drives take of it: its
  // usable size may have been rounded down below the end of a drive the
  // controller laid out to the disk's last block.
  SlotSizes drive_sizes = usable_sizes_;
  for (int i = 0; i < count; ++i) {
    const ModelLogicalDrive &drive = model.drives[size_t(i)];
    for (int c = 0; c < std::min<int>(drive.drive_count, kModelColumns); ++c) {
      const ModelColumn &column = drive.columns[size_t(c)];
      for (int r = 0; r < std::min<int>(column.span_count, kModelRows); ++r) {
        const ModelRow &row = column.rows[size_t(r)];
        const int slot = SlotOf(row.channel, row.target);
        if (slot < 0) continue;
        uint32_t &size = drive_sizes[size_t(slot)];
        size = std::max(size, common::SaturateBlocks(uint64_t(row.start) + row.size));
      }
    }
  }

  // One array per span row of column 0, after the rows shared with the
  // previous logical drive's last span.
  set.arrays = ArrayState{};
  for (int i = 0; i < count; ++i) {
    const ModelLogicalDrive &drive = model.drives[size_t(i)];
    const int n = drive.drive_count;
    const int spans = std::min<int>(drive.columns[0].span_count, kModelRows);
    if (n < 1 || n > kArrayDrives) continue;
    int k = 0;
    if (i > 0) {
      const ModelColumn &previous = model.drives[size_t(i - 1)].columns[0];
      if (previous.span_count > 0 && previous.span_count <= kModelRows) {
        const ModelRow &last = previous.rows[size_t(previous.span_count - 1)];
        while (k < spans && SameRowDrive(drive.columns[0].rows[size_t(k)], last)) ++k;
      }
    }
    for (; k < spans && set.arrays.count < kMaxArrays; ++k) {
      ArrayRecord array;
      array.in_use = 1;
      array.drive_count = uint8_t(n);
      bool placed = true;
      for (int d = 0; d < n && placed; ++d) {
        const ModelRow &row = drive.columns[size_t(d)].rows[size_t(k)];
        const int slot = SlotOf(row.channel, row.target);
        placed = slot >= 0;
        if (placed)
          array.drives[size_t(d)] = ArrayDrive{uint16_t(slot), row.channel, row.target, 1, drive_sizes[size_t(slot)],
                                               common::WholeDriveFree(drive_sizes[size_t(slot)])};
      }
      if (placed) set.arrays.arrays[set.arrays.count++] = array;
    }
  }

  for (int a = 0; a < set.arrays.count; ++a) {
    ArrayRecord &array = set.arrays.arrays[size_t(a)];
    uint32_t common_size = 0, largest = 0;
    for (int d = 0; d < array.drive_count; ++d) {
      const uint32_t size = set.sizes[array.drives[size_t(d)].slot];
      if (size != 0 && (common_size == 0 || size < common_size)) common_size = size;
      largest = std::max(largest, size);
    }
    array.common_size = common_size;
    array.largest = largest;
  }
  RemoveArraysSharingDrives(set.arrays);

  // The map from the arrays that stay, so no slot names a dropped array.
  for (int a = 0; a < set.arrays.count; ++a) {
    ArrayRecord &array = set.arrays.arrays[size_t(a)];
    for (int d = 0; d < array.drive_count; ++d) {
      ArrayDrive &member = array.drives[size_t(d)];
      set.map[member.slot] = SlotMapEntry{uint8_t(a), uint8_t(d)};
      for (int i = 0; i < count; ++i) {
        const ModelLogicalDrive &drive = model.drives[size_t(i)];
        for (int c = 0; c < std::min<int>(drive.drive_count, kModelColumns); ++c) {
          const ModelColumn &column = drive.columns[size_t(c)];
          for (int r = 0; r < std::min<int>(column.span_count, kModelRows); ++r) {
            const ModelRow &row = column.rows[size_t(r)];
            if (row.channel != member.channel || row.target != member.target) continue;
            common::CarveRange(member.free, row.start, row.size);
            common::DropShortRanges(member.free, kMinFreeRange);
            set.used[member.slot] = common::SaturateBlocks(uint64_t(set.used[member.slot]) + row.size);
          }
        }
      }
    }
  }

  set.order = ArrayOrder{};
  set.flags = {};
  for (int a = 0; a < set.arrays.count; ++a) {
    set.order.arrays[size_t(a)] = uint8_t(a);
    set.flags[size_t(a)] = kArrayAvailable;
  }
  set.order.count = set.arrays.count;

  for (int i = 0; i < count; ++i) {
    const ModelLogicalDrive &drive = model.drives[size_t(i)];
    uint64_t raw = 0;
    for (int c = 0; c < std::min<int>(drive.drive_count, kModelColumns); ++c) {
      const ModelColumn &column = drive.columns[size_t(c)];
      for (int r = 0; r < std::min<int>(column.span_count, kModelRows); ++r) raw += column.rows[size_t(r)].size;
    }
    SizePair &pair = set.drive_sizes[size_t(i)];
    pair.raw = common::SaturateBlocks(raw);
    LogicalOfRebuilt(drive.raid, pair.raw, drive.drive_count, pair.logical);
  }
}

void ConfigEngine::RebuildReadArrays() {
  ArraySet *set = &ResetScratch(*read_set_);
  // The device records give the common sizes; a configured slot's record
  // takes the size the configuration records for it.
  const bool has_drives = read_model.count > 0;
  for (int slot = 0; slot < kMaxSlots; ++slot) {
    const size_t s = size_t(slot);
    if (has_drives && slot < SlotCount() && read_model.devices[s].configured) devices_[s].size = read_model.devices[s].size;
    set->sizes[s] = devices_[s].size;
  }
  set->drive_sizes = read_sizes;
  RebuildArrays(read_model, *set, false);
  read_arrays = set->arrays;
  read_order = set->order;
  read_flags = set->flags;
  read_marks = set->marks;
  read_map = set->map;
  used_sizes_ = set->used;
  read_sizes = set->drive_sizes;
}

} // namespace host
