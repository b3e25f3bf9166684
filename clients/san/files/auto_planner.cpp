// The automatic configuration's planner: the survey of the usable disks
// and the plan of a checked rule in the engine's working model (hot
// spares, the drives of each group's arms and spans, the logical drives'
// sizes and extents), the wizard's stripe size and the default LUN map.
//
// Sizes are in MB here and in blocks in the model (the engine's MB shift).
// A disk sits in the disk map at its channel and target by the engine's
// device index (index / targets per channel, remainder); the map covers 6
// channels of 16 targets and 32 distinct sizes, and a disk outside it is
// not usable.
#include <algorithm>

#include "clients/san/files/auto_configurator.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/engine/capacity.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/default_lun_maps.h"

namespace san {
namespace {

// The state byte of the logical drives a plan makes.
constexpr uint8_t kPlannedDriveState = 3;

// Model RAID codes by the rule's RAID kind (kAutoR0 .. kAutoJbod).
uint8_t ModelRaidCode(uint32_t kind) {
  switch (kind) {
  case kAutoR0: return kRaid0;
  case kAutoR1: return kRaid1;
  case kAutoR3: return kRaid3;
  case kAutoR5: return kRaid5;
  case kAutoR0Plus1: return kRaid0Plus1;
  case kAutoJbod: return kRaidJbod;
  }
  // A parsed rule does not get here, since the parser takes its kinds from a table of the six
  // handled above.
  return kRaid0;
}

// Raw MB a logical drive of size s takes on a group of n drives spanning m arrays.
uint64_t RawSizeMb(uint32_t kind, uint64_t s, uint64_t n, uint64_t m) {
  // Parity kinds are rounded down to whole MB per drive before scaling up: 1001 MB of RAID 5 on 5
  // drives and 1 array has 4 data drives, so 1001 / 4 = 250 and the raw size is 5 * 250 = 1250 MB.
  switch (kind) {
  case kAutoR0:
  case kAutoJbod: return s;
  case kAutoR1:
  case kAutoR0Plus1: return 2 * s;
  case kAutoR3:
  case kAutoR5: {
    const uint64_t data = (n - 1) * m;
    // Both tests come before the division, so a single drive or a span of 0 gives 0 instead of
    // dividing by zero.
    return n < 2 || data == 0 ? 0 : n * m * (s / data);
  }
  }
  return 0;
}

} // namespace

CAutoConfigurator::CAutoConfigurator(ConfigEngine &engine, AutoConfigSetup setup)
    : engine_(engine), setup_(std::move(setup)) {}

// The order is fixed: choosing a rule needs the disk count, parsing needs the chosen text, and
// planning needs the drive numbers and counts that CheckRules fills in. The first failing step
// ends the run and leaves its error. The working model has been cleared by then, so a failed run
// does not bring back the previous plan.
bool CAutoConfigurator::Run() {
  error_ = kAutoOk;
  disk_key_ = 0;
  value_offset_ = 0;
  return CollectDisks() && ReadRules() && ParseRule() && CheckRules() && PlanConfiguration();
}

// Inverse of the split in CollectDisks: with 16 targets per channel, channel 2 target 5 is device
// 37, and 37 / 16 and 37 % 16 give 2 and 5 back.
uint16_t CAutoConfigurator::DeviceAt(int channel, int target) const {
  return uint16_t(channel * engine_.Limits().targets_per_channel + target);
}

// Works in two passes: the first counts the disks per size in the order met, the second sorts the
// sizes and writes class numbers into the map. The classes cannot be stored earlier because
// sorting renumbers them.
bool CAutoConfigurator::CollectDisks() {
  ConfigModel &model = engine_.WorkingModel();
  model = ConfigModel{};
  available_ = 0;
  class_count_.fill(0);
  class_size_.fill(0);
  for (auto &channel : disk_map_) channel.fill(0);

  const DeviceRecordTable &records = engine_.Devices().records;
  const int targets = engine_.Limits().targets_per_channel;
  const int shift = engine_.BlockShift();
  int classes = 0;
  for (size_t d = 0; d < records.size(); ++d) {
    const DeviceRecord &record = records[d];
    ModelDevice &device = model.devices[d];
    device.present = record.present;
    device.flags = record.peripheral_type; // byte 1 of the entry: the planner carries the type there
    device.state = record.state_code;
    device.size = record.size;
    if (!record.present) continue;
    // The low five bits of the SCSI peripheral byte are the device type; the upper three are a
    // qualifier and must not affect the comparison.
    if ((record.peripheral_type & 0x1F) != kPeripheralDisk) {
      device.present = 0;
      continue;
    }
    // Such a disk stays present in the model but is not counted. The test for zero targets also
    // protects the division below.
    if (record.state_code == 0 || record.size == 0 || targets == 0) continue;
    const int channel = int(d) / targets, target = int(d) % targets;
    if (channel >= kAutoMapChannels || target >= kAutoMapTargets) continue;
    // The shift drops the fraction, so disks that differ by less than one MB can share a class.
    // With a shift of 11, 8388608 blocks are 4096 MB.
    const uint32_t mb = record.size >> shift;
    const auto known = std::find(class_size_.begin(), class_size_.begin() + classes, mb);
    if (known != class_size_.begin() + classes) {
      ++class_count_[size_t(known - class_size_.begin())];
    } else if (classes < kAutoSizeClasses) {
      class_size_[size_t(classes)] = mb;
      class_count_[size_t(classes++)] = 1;
    } else {
      continue; // a 33rd size
    }
    ++available_;
    disk_map_[size_t(channel)][size_t(target)] = kAutoDiskUsable;
  }
  if (available_ == 0) return Fail(kAutoNoDisks);

  // Classes by ascending size, and each disk's class in its map entry.
  std::array<int, kAutoSizeClasses> order{};
  for (int i = 0; i < classes; ++i) order[size_t(i)] = i;
  // Indices are sorted rather than sizes, so that each count can follow its size: sizes 9000 and
  // 4000 give the order 1, 0.
  std::sort(order.begin(), order.begin() + classes,
            [&](int a, int b) { return class_size_[size_t(a)] < class_size_[size_t(b)]; });
  // Copies are needed because the loop below overwrites both arrays while it still reads the old
  // positions.
  const auto sizes = class_size_;
  const auto counts = class_count_;
  for (int i = 0; i < classes; ++i) {
    class_size_[size_t(i)] = sizes[size_t(order[size_t(i)])];
    class_count_[size_t(i)] = counts[size_t(order[size_t(i)])];
  }
  for (int c = 0; c < kAutoMapChannels; ++c)
    for (int t = 0; t < kAutoMapTargets; ++t) {
      uint8_t &entry = disk_map_[size_t(c)][size_t(t)];
      if (!(entry & kAutoDiskUsable)) continue;
      const uint32_t mb = records[DeviceAt(c, t)].size >> shift;
      // The entry holds only the usable mark so far, so the class can be merged in with an OR. The
      // search finds a match because each mapped disk had its size entered in the first pass.
      entry |= uint8_t(std::find(class_size_.begin(), class_size_.begin() + classes, mb) - class_size_.begin());
    }
  return true;
}

// Spares count here too, unlike in CheckRules, which compares only the array drives. With 8 disks,
// a rule for 8 array drives and 1 spare passes there and fails here with 9 wanted.
bool CAutoConfigurator::TotalRequests() {
  requested_array_drives_ = requested_spares_ = leftover_ = 0;
  for (AutoGroupRule &group : groups_) {
    if (group.kind == kAutoSpareGroup) requested_spares_ += group.drive_count;
    if (group.kind != kAutoArrayGroup) continue;
    bool sized = false, unsized = false;
    group.sized_raw_mb = 0;
    for (const AutoDriveRule &drive : group.drives) {
      if (!drive.defined) continue;
      if (drive.size_given) {
        sized = true;
        group.sized_raw_mb += RawSizeMb(drive.raid_kind, drive.size_mb, group.drive_count, group.span_multiplier);
      } else {
        unsized = true;
      }
    }
    group.size_class = sized && !unsized ? kAutoAllSized : unsized && !sized ? kAutoNoneSized : kAutoMixedSized;
    requested_array_drives_ += group.total_drives;
  }
  const uint64_t wanted = requested_array_drives_ + requested_spares_;
  if (available_ < wanted) return Fail(kAutoTooManyDisks, wanted);
  leftover_ = available_ - wanted;
  return true;
}

bool CAutoConfigurator::PlanConfiguration() {
  if (!TotalRequests()) return false;
  // Spares taken now get the largest disks, before the arrays choose. Otherwise the arrays pick
  // first and the spares come from what remains, at the end of the plan.
  if (requested_spares_ == 1 || spares_best_fit_ == 0) {
    for (; requested_spares_ > 0; --requested_spares_) TakeSpare();
  }

  for (AutoGroupRule &group : groups_) {
    if (group.kind != kAutoArrayGroup || group.total_drives == 0) continue;
    const uint64_t drives = group.total_drives;
    // Unsized logical drives have no size to search by, so each adds a floor of 8 MB per disk. A
    // mixed group of 4 drives with 8000 MB sized and 2 logical drives looks for disks of 8000 / 4
    // + 16 = 2016 MB.
    const uint64_t per_ld = 8 * uint64_t(group.logical_drive_count);
    group.per_drive_mb = group.size_class == kAutoAllSized     ? group.sized_raw_mb / drives
                         : group.size_class == kAutoMixedSized ? group.sized_raw_mb / drives + per_ld
                                                               : per_ld;
  }
  // Groups with firm sizes choose first. An unsized group accepts nearly any disk, and if it went
  // earlier it could use up disks that a sized group needs.
  for (uint8_t size_class : {kAutoAllSized, kAutoMixedSized, kAutoNoneSized})
    for (AutoGroupRule &group : groups_) {
      if (group.kind != kAutoArrayGroup || group.size_class != size_class) continue;
      if (!AllocateDrives(group) || !SizeLogicalDrives(group)) return false;
      WriteModelDrives(group);
    }

  for (const AutoGroupRule &group : groups_)
    if (group.kind == kAutoArrayGroup) {
      // Only the first array group's first defined drive decides the stripe size; stripe sizes
      // given later in the rule do not change it.
      const auto first = std::find_if(group.drives.begin(), group.drives.end(),
                                      [](const AutoDriveRule &d) { return d.defined; });
      if (first != group.drives.end())
        engine_.Wizard().ControllerStripeSize = TheControllerDescription().ControllerStripeSize = first->stripe_kb;
      break;
    }

  for (; requested_spares_ > 0; --requested_spares_) TakeSpare();
  // Disks the rule did not ask for become spares as well: 10 usable disks and a rule for 9 leave
  // one more spare.
  for (; leftover_ > 0; --leftover_) TakeSpare();
  // The map an opened configuration would bring; whether one was loaded
  // stays as it is.
  LunMap32ToImage(DefaultLunMap32(lun_sequential_ == 0), engine_.LunMapState().FileLunMap);
  return true;
}

// Classes ascend in size, so this finds the last one with disks left: counts 2, 0, 1 give class 2.
// Class 0 is also the answer when all are empty, so a caller must check its count before taking a
// disk.
int CAutoConfigurator::LargestAvailableClass() const {
  int found = 0;
  for (int k = 1; k < kAutoSizeClasses; ++k)
    if (class_count_[size_t(k)] != 0 && class_size_[size_t(k)] > class_size_[size_t(found)]) found = k;
  return found;
}

void CAutoConfigurator::TakeSpare() {
  const int k = LargestAvailableClass();
  if (class_count_[size_t(k)] == 0) return; // nothing is left to take
  // The class count and the marks in the map describe the same free disks and must change
  // together.
  --class_count_[size_t(k)];
  for (int c = 0; c < kAutoMapChannels; ++c)
    for (int t = 0; t < kAutoMapTargets; ++t) {
      uint8_t &entry = disk_map_[size_t(c)][size_t(t)];
      // Equality with the usable mark alone means that the disk is usable and not yet claimed.
      if ((entry & kAutoDiskTaken) != kAutoDiskUsable || (entry & kAutoDiskClass) != k) continue;
      entry |= kAutoDiskSpare;
      engine_.WorkingModel().devices[DeviceAt(c, t)].state = kDeviceStandby;
      return;
    }
}

// Finds the smallest unclaimed disk of at least the required size. Equal sizes go to the first one
// met from the start channel: with 4000 MB disks on channels 0 and 2 and a start at 1, channel 2
// wins. The output arguments are written only when a disk is found.
bool CAutoConfigurator::FindBestFitDisk(uint64_t requirement, int start_channel, int &channel, int &target) const {
  uint32_t best_size = 0;
  bool found = false;
  for (int i = 0; i < kAutoMapChannels; ++i) {
    const int c = (start_channel + i) % kAutoMapChannels;
    for (int t = 0; t < kAutoMapTargets; ++t) {
      const uint8_t entry = disk_map_[size_t(c)][size_t(t)];
      if ((entry & kAutoDiskTaken) != kAutoDiskUsable) continue;
      const uint32_t size = class_size_[entry & kAutoDiskClass];
      if (size < requirement || (found && size >= best_size)) continue;
      found = true;
      best_size = size;
      channel = c;
      target = t;
    }
  }
  return found;
}

// Builds the arms in the model entry of the group's first logical drive, then hands them to the
// others, since all logical drives of a group lie on the same disks. After a failure the disks
// already claimed stay marked.
bool CAutoConfigurator::AllocateDrives(AutoGroupRule &group) {
  auto first = std::find_if(group.drives.begin(), group.drives.end(), [](const AutoDriveRule &d) { return d.defined; });
  if (first == group.drives.end()) return true;
  ConfigModel &model = engine_.WorkingModel();
  ConfigLogicalDrive &l0 = model.logical_drives[first->number % kMaxModelLogicalDrives];
  // CheckRules bounds both: at most 16 arms and 4 spans.
  const uint32_t arms = std::min<uint32_t>(group.drive_count, kMaxArms);
  const uint32_t spans = std::min<uint32_t>(group.span_multiplier, kMaxExtents);
  l0.arm_count = uint8_t(arms);
  int start = 0;
  // The spans of one arm are filled before the next arm, so consecutive picks land in the same
  // arm.
  for (uint32_t a = 0; a < arms && requested_array_drives_ > 0; ++a)
    for (uint32_t s = 0; s < spans && requested_array_drives_ > 0; ++s) {
      l0.arms[a].extent_count = uint8_t(spans);
      int channel = 0, target = 0;
      if (!FindBestFitDisk(group.per_drive_mb, start, channel, target))
        return Fail(kAutoCapacityMismatch, class_size_[size_t(LargestAvailableClass())], group.per_drive_mb);
      uint8_t &entry = disk_map_[size_t(channel)][size_t(target)];
      const int k = entry & kAutoDiskClass;
      // The first pick is also the smallest: the requirement is the same for the whole group and
      // each pick takes the smallest disk that fits, so later ones cannot be smaller.
      if (group.smallest_drive_mb == 0) group.smallest_drive_mb = class_size_[size_t(k)];
      --class_count_[size_t(k)];
      entry |= kAutoDiskMember;
      l0.arms[a].extents[s].channel = uint8_t(channel);
      l0.arms[a].extents[s].target = uint8_t(target);
      model.devices[DeviceAt(channel, target)].state = kDeviceOnline;
      --requested_array_drives_;
      // Balancing starts the next search one channel further, wrapping from 5 to 0, so equal disks
      // are spread over the channels. Without it the search stays on the channel until its equal
      // disks are used up.
      start = channel_balanced_ ? (channel + 1) % kAutoMapChannels : channel;
    }
  for (auto other = first + 1; other != group.drives.end(); ++other) {
    if (!other->defined) continue;
    ConfigLogicalDrive &drive = model.logical_drives[other->number % kMaxModelLogicalDrives];
    drive.arm_count = l0.arm_count;
    drive.arms = l0.arms;
  }
  return true;
}

bool CAutoConfigurator::SizeLogicalDrives(AutoGroupRule &group) {
  const uint64_t drives = group.total_drives;
  // Each disk counts only as much as the smallest one. The total is checked again because the
  // search size was rounded down: 10001 MB on 2 drives looks for 5000 MB disks, but two of those
  // hold only 10000.
  const uint64_t capacity = uint64_t(group.smallest_drive_mb) * drives;
  uint64_t sized = 0;
  uint32_t unsized_count = 0;
  for (AutoDriveRule &drive : group.drives) {
    if (!drive.defined) continue;
    if (drive.size_given) {
      const uint64_t raw = RawSizeMb(drive.raid_kind, drive.size_mb, group.drive_count, group.span_multiplier);
      drive.raw_mb = uint32_t(std::min<uint64_t>(raw, UINT32_MAX));
      sized += raw;
    } else {
      ++unsized_count;
    }
  }
  // The sized drives must fit the drives chosen; what they leave is shared.
  if (sized > capacity) return Fail(kAutoCapacityMismatch, group.smallest_drive_mb, (sized + drives - 1) / drives);
  // With 20000 MB of capacity, 8000 sized and two unsized drives, each unsized one gets 6000 MB
  // raw. The check above keeps the subtraction from wrapping.
  const uint64_t share = unsized_count ? (capacity - sized) / unsized_count : 0;
  for (AutoDriveRule &drive : group.drives) {
    if (!drive.defined) continue;
    if (!drive.size_given) drive.raw_mb = uint32_t(std::min<uint64_t>(share, UINT32_MAX));
    drive.per_drive_mb = drives ? uint32_t(drive.raw_mb / drives) : 0;
  }
  return true;
}

// Stacks the group's logical drives one behind the other on the same disks, starting at 0 for each
// group. With 1600 and 1200 MB per disk, the second drive starts at 1600. AllocateDrives must have
// set the arms and SizeLogicalDrives the sizes.
void CAutoConfigurator::WriteModelDrives(const AutoGroupRule &group) {
  ConfigModel &model = engine_.WorkingModel();
  const int shift = engine_.BlockShift();
  uint64_t offset = 0;
  for (const AutoDriveRule &rule : group.drives) {
    if (!rule.defined) continue;
    ConfigLogicalDrive &drive = model.logical_drives[rule.number % kMaxModelLogicalDrives];
    drive.number = rule.number;
    for (int s = 0; s < drive.arms[0].extent_count && s < kMaxExtents; ++s)
      for (int a = 0; a < drive.arm_count && a < kMaxArms; ++a) {
        ModelExtent &extent = drive.arms[size_t(a)].extents[size_t(s)];
        // The shift is done in 64 bits, so a large MB value does not wrap before SaturateBlocks
        // gets it.
        extent.start = SaturateBlocks(offset << shift);
        extent.size = SaturateBlocks(uint64_t(rule.per_drive_mb) << shift);
      }
    // The RAID code and the write-back bit share one byte; write-through leaves the bit clear.
    drive.raid = uint8_t(ModelRaidCode(rule.raid_kind) | (rule.cache_policy == kAutoWriteBack ? kWriteBackBit : 0));
    drive.state = kPlannedDriveState;
    if (model.logical_drive_count < kMaxModelLogicalDrives) ++model.logical_drive_count;
    offset += rule.per_drive_mb;
  }
}

} // namespace san
