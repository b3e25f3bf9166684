// The disk arrays, free lists, free area and size pairs rebuilt from a
// configuration: the as-read state after a read, and the snapshot that an
// edit load starts from.
#include <algorithm>
#include <map>
#include <vector>

#include "clients/common/engine/drive_extents.h"
#include "clients/san/engine/array_slots.h"
#include "clients/san/engine/capacity.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/model_walk.h"

namespace san {
namespace {

// Arm 0 stands for all arms: a logical drive counts as having as many spans as its first arm has
// extents.
int SpanCount(const ConfigLogicalDrive &drive) {
  return std::min<int>(drive.arms[0].extent_count, kMaxExtents);
}

int ArmCount(const ConfigLogicalDrive &drive) { return std::min<int>(drive.arm_count, kMaxArms); }

bool SameDrive(const ModelExtent &a, const ModelExtent &b) {
  return a.channel == b.channel && a.target == b.target;
}

// Leading spans of drive whose arm-0 drive is the given one.
int LeadingSpansOn(const ConfigLogicalDrive &drive, const ModelExtent &on) {
  // Stops at the first span on another drive; a later return to the given drive is not counted.
  int matched = 0;
  while (matched < SpanCount(drive) && SameDrive(drive.arms[0].extents[matched], on))
    ++matched;
  return matched;
}

} // namespace

// The counts are used unclamped, so they must be within the arrays' bounds already;
// ModelFitsController checks them before it calls this.
std::vector<common::DriveExtent> ModelExtents(const ConfigModel &model) {
  std::vector<common::DriveExtent> out;
  for (int k = 0; k < model.logical_drive_count; ++k) {
    const ConfigLogicalDrive &drive = model.logical_drives[k];
    for (int a = 0; a < drive.arm_count; ++a)
      for (int e = 0; e < drive.arms[a].extent_count; ++e) {
        const ModelExtent &extent = drive.arms[a].extents[e];
        out.push_back({extent.channel, extent.target, extent.start, extent.size});
      }
  }
  return out;
}

bool ConfigEngine::ExtentsFitDrives(std::span<const common::DriveExtent> extents) const {
  // The lambda supplies the size of one drive, or nullopt when the position is out of range, empty
  // or not a disk.
  return common::ExtentsFitDrives(extents, [this](uint8_t channel, uint8_t target) -> std::optional<uint64_t> {
    if (channel >= limits_.channel_count || target >= limits_.targets_per_channel) return std::nullopt;
    // The drives as the controller window last read them: a configuration
    // session's own list is stale or empty outside a session.
    const uint16_t device = DeviceIndex(channel, target);
    if (device >= kMaxDevices) return std::nullopt;
    const DeviceRecord &record = (*window_devices_)[device];
    if (!record.present || record.peripheral_type != kPeripheralDisk) return std::nullopt;
    return record.size;
  });
}

// Checks the limits first, since the later steps index by these counts, then overlaps, then
// whether the arrays fit the table. Actual drive sizes are not compared here; ExtentsFitDrives
// does that.
bool ConfigEngine::ModelFitsController(const ConfigModel &model) const {
  if (model.logical_drive_count > kMaxModelLogicalDrives)
    return false;
  for (int k = 0; k < model.logical_drive_count; ++k) {
    const ConfigLogicalDrive &drive = model.logical_drives[k];
    if (drive.arm_count > kMaxArms)
      return false;
    for (int a = 0; a < drive.arm_count; ++a) {
      const ModelArm &arm = drive.arms[a];
      if (arm.extent_count > kMaxExtents)
        return false;
      for (int e = 0; e < arm.extent_count; ++e) {
        const ModelExtent &extent = arm.extents[e];
        // The sum is formed in 64 bits, so a start near the 32-bit limit cannot wrap round to a
        // small end.
        if (extent.channel >= limits_.channel_count || extent.target >= limits_.targets_per_channel ||
            DeviceIndex(extent.channel, extent.target) >= kMaxDevices ||
            uint64_t{extent.start} + extent.size > kMaxBlocks)
          return false;
      }
    }
  }
  if (common::ExtentsOverlap(ModelExtents(model)))
    return false;
  // The rebuild runs on a scratch snapshot, so the engine's own tables stay as they are and only
  // the verdict is kept.
  auto trial = std::make_unique<EngineSnapshot>();
  return RebuildArrays(model, trial->records, trial->plan, trial->map, trial->used_size);
}

// Works in stages that build on each other: distinct arrays, their capacities, the free lists less
// every extent, then order, free area and size pairs. The plan is reset here, but map and
// used_size are only written into or added to, so the caller must clear them first. Returns false
// when the model needs more than kMaxArrays arrays; those beyond the limit are left out.
bool ConfigEngine::RebuildArrays(const ConfigModel &model, const DeviceRecordTable &records,
                                 ArrayPlan &plan, ArrayMap &map,
                                 std::array<uint32_t, kMaxDevices> &used_size) const {
  const int drive_count = std::min<int>(model.logical_drive_count, kMaxModelLogicalDrives);
  ArrayState &table = plan.arrays;
  table = ArrayState{};
  bool fits = true;

  // One array for span l of drive: slot i is the drive of arm i's extent l.
  // An array that repeats a drive of an earlier one is dropped as it is
  // made, so the table and the map only ever hold distinct arrays.
  auto make_span_array = [&](const ConfigLogicalDrive &drive, int l) {
    ArrayRecord array;
    array.slot_count = static_cast<uint8_t>(ArmCount(drive));
    for (int i = 0; i < array.slot_count; ++i) {
      const ModelExtent &extent = drive.arms[i].extents[l];
      const uint16_t device = DeviceIndex(extent.channel, extent.target);
      const uint32_t size = device < kMaxDevices ? devices_->size[device] : 0;
      array.drive_slots[i] = NewArraySlot(device, extent.channel, extent.target, 0, size);
    }
    if (SharesDriveWithEarlier(table, table.count, array))
      return;
    // Tested after the duplicate check, so a repeated array does not count as overflow when the
    // table is just full.
    if (table.count == kMaxArrays) {
      fits = false;
      return;
    }
    // The map gets the index that the array is about to take, so this has to precede the increment
    // below.
    for (int i = 0; i < array.slot_count; ++i)
      if (array.drive_slots[i].device < kMaxDevices)
        map[array.drive_slots[i].device] = ArrayMapEntry{table.count, static_cast<uint8_t>(i)};
    table.arrays[table.count++] = array;
  };

  // A logical drive whose leading spans lie on the drive of the previous
  // one's last span continues on that array.
  int k = 0;
  int start_span = 0;
  while (k < drive_count) {
    const ConfigLogicalDrive &drive = model.logical_drives[k];
    const int spans = SpanCount(drive);
    for (int l = start_span; l < spans; ++l)
      make_span_array(drive, l);
    // With no span there is no last extent to compare the following drives with, so the walk
    // starts afresh at the next logical drive.
    if (spans == 0) {
      ++k;
      start_span = 0;
      continue;
    }
    const ModelExtent &last = drive.arms[0].extents[spans - 1];
    int next = k + 1;
    start_span = 0;
    // Logical drives lying wholly on the last span's drive add no array and are skipped. If one
    // has spans on arrays X and Y and the next on Y and Z, one leading span matches, start_span
    // becomes 1 and only Z is made.
    while (next < drive_count) {
      const ConfigLogicalDrive &following = model.logical_drives[next];
      const int matched = LeadingSpansOn(following, last);
      if (matched < SpanCount(following)) {
        start_span = matched;
        break;
      }
      ++next;
    }
    k = next;
  }

  for (int a = 0; a < table.count; ++a) {
    ArrayRecord &array = table.arrays[a];
    auto size_of = [&](const ArraySlot &slot) {
      return slot.device < kMaxDevices ? records[slot.device].size : 0;
    };
    // The capacity is the smallest known size; a size of 0 means unknown and must not pull it
    // down. Sizes 0, 9000 and 8000 give capacity 9000, then 8000, with largest 9000.
    array.capacity = array.slot_count > 0 ? size_of(array.drive_slots[0]) : 0;
    array.largest = array.capacity;
    for (int i = 1; i < array.slot_count; ++i) {
      const uint32_t size = size_of(array.drive_slots[i]);
      if (size != 0 && (array.capacity == 0 || size < array.capacity))
        array.capacity = size;
      array.largest = std::max(array.largest, size);
    }
  }

  for (int a = 0; a < table.count; ++a) {
    ArrayRecord &array = table.arrays[a];
    for (int i = 0; i < array.slot_count; ++i) {
      ArraySlot &slot = array.drive_slots[i];
      // Every logical drive is searched, since several can share one drive. No two arrays share a
      // drive, which keeps an extent from being counted again in used_size for a second array.
      for (int d = 0; d < drive_count; ++d) {
        const ConfigLogicalDrive &drive = model.logical_drives[d];
        for (int arm = 0; arm < ArmCount(drive); ++arm) {
          const ModelArm &model_arm = drive.arms[arm];
          for (int e = 0; e < std::min<int>(model_arm.extent_count, kMaxExtents); ++e) {
            const ModelExtent &extent = model_arm.extents[e];
            if (extent.channel != slot.channel || extent.target != slot.target)
              continue;
            // The result is not needed: an extent that no free pair holds removes nothing but
            // still counts as used. Compacting drops short gaps: extents 0 to 20000 and 24000 to
            // 50000 leave a gap of 4000 blocks, below the minimum of 8192, so free space starts at
            // 50000.
            RemoveFreeExtent(slot, extent.start, extent.size);
            CompactFreeExtents(slot);
            if (slot.device < kMaxDevices)
              used_size[slot.device] = SaturateBlocks(uint64_t{used_size[slot.device]} + extent.size);
          }
        }
      }
    }
  }

  // The order list starts as the table's own order, array a at position a.
  plan.order = ArrayOrderList{};
  plan.marks.fill(0);
  for (int a = 0; a < table.count; ++a) {
    plan.order.arrays[a] = static_cast<uint8_t>(a);
    plan.marks[a] = 1;
  }
  plan.order.count = table.count;

  plan.free = FreeArea{};
  if (drive_count > 0 && table.count > 0) {
    const ArrayRecord &last = table.arrays[table.count - 1];
    // The table count doubles as the one-based number of the last array.
    plan.free.first_array = table.count;
    plan.free.drive_count = last.slot_count;
    plan.free.further_arrays = 1;
    const uint64_t offset = OffsetAfterLastSpan(model.logical_drives[drive_count - 1]);
    plan.free.offset = SaturateBlocks(offset);
    plan.free.size = FreeSizeAfter(last.slot_count, last.capacity, offset);
  }

  plan.pairs.fill(SizePair{});
  for (int d = 0; d < drive_count; ++d) {
    const ConfigLogicalDrive &drive = model.logical_drives[d];
    const uint32_t raw = RawSizeOf(drive);
    plan.pairs[d] = SizePair{LogicalFromPhysicalSize(raw, drive.arm_count, drive.raid), raw};
  }
  return fits;
}

// Usage and map are cleared because RebuildArrays adds to them. States and sizes from the model
// are copied before the rebuild, which takes capacities from the records; a model without logical
// drives leaves the record sizes alone.
void ConfigEngine::BuildAsReadState() {
  DeviceTables &tables = *devices_;
  const ConfigModel &model = *as_read_model_;
  tables.used_size.fill(0);
  tables.as_read_state.fill(0);
  tables.as_read_map.fill(ArrayMapEntry{});
  if (model.logical_drive_count > 0) {
    for (int d = 0; d < kMaxDevices; ++d) {
      if (!model.devices[d].present)
        continue;
      tables.as_read_state[d] = model.devices[d].state;
      tables.records[d].size = model.devices[d].size;
    }
  }
  RebuildArrays(model, tables.records, *as_read_, tables.as_read_map, tables.used_size);
  *saved_model_ = model;
}

// Expects snapshot.model to be filled in already. Drive states come from that model, but sizes
// come from the engine's device table; records of absent drives are not touched.
void ConfigEngine::BuildSnapshotFromModel(EngineSnapshot &snapshot, uint8_t /*controller*/) {
  snapshot.usage.fill(0);
  snapshot.map.fill(ArrayMapEntry{});
  snapshot.used_size.fill(0);
  for (int d = 0; d < kMaxDevices; ++d) {
    if (!snapshot.model.devices[d].present)
      continue;
    snapshot.usage[d] = snapshot.model.devices[d].state;
    snapshot.records[d].size = devices_->size[d];
  }
  RebuildArrays(snapshot.model, snapshot.records, snapshot.plan, snapshot.map, snapshot.used_size);
}

} // namespace san
