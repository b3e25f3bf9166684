/*
 * Turns one group's configuration stream into the disk-array, group-map and logical-drive tables,
 * and offers lookups over the stream and those tables. ParseGroupStream runs a GroupParser once
 * over the records: array records register disk arrays, and logical-drive records are then built
 * on those arrays or directly on devices. The group map links a record's number to its disk array,
 * so two records on the same drives can share one array. Failures return 1, with the reason in the
 * shared third code that the lookups also set.
 */
#include "clients/common/engine/config_group_parse.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "clients/common/engine/config_stream.h"
#include "clients/common/engine/raid_arithmetic.h"
#include "protocol/bytes.h"

namespace common {

using proto::get_u32le;

namespace {

constexpr uint8_t kInitFlag = 0x80;
constexpr uint8_t kInitByte = 0x81;

// Builds the tables from one group's stream.
class GroupParser {
public:
  GroupParser(ConfigTableRefs t, std::span<const uint8_t> stream, const GroupParseOptions &options, uint32_t &third)
      : t_(t), stream_(stream), options_(options), third_(third) {}

  // Returns 0 at the end of the stream, at the drive limit or at an ending record, and 1 on
  // failure. The limit counts logical drives built in this run; records after the last one allowed
  // are not read, arrays included.
  int Run(uint16_t drive_limit) {
    size_t at = 0;
    uint16_t drives = 0;
    while (at < stream_.size() && drives < drive_limit) {
      std::optional<stream::Record> r = stream::ReadRecord(stream_, at);
      if (!r) return Malformed();
      at += r->Length();
      if (r->IsDevice()) continue;
      // A record that cannot be built fails the whole read: tables that
      // lack an array or a logical drive would let an edit plan over it.
      if (r->id > stream::kMaxDriveId) {
        // Numbers above the logical-drive range must be array numbers. This check also bounds the
        // index StartDrive uses into the logical-drive table.
        if (!stream::IsArrayId(r->id)) return Malformed();
        if (!RegisterArray(*r)) return 1;
        continue;
      }
      // A record without members, or naming member 0, ends the group.
      if (r->count == 0 || r->members.front().id == 0) break;
      // The first member decides for the whole record; a member of the other kind further on makes
      // the chosen builder fail.
      const bool on_arrays = !stream::IsDeviceId(r->members.front().id);
      if (!(on_arrays ? AddDriveOnArrays(*r) : AddDriveOnDevices(*r))) {
        t_.logical_drives[r->id] = LogicalDriveRecord{}; // no half-built record takes a model slot
        return 1;
      }
      ++drives;
    }
    return 0;
  }

private:
  // Same code as Overrun, but returns Run's failure value where Overrun returns the builders'
  // false.
  int Malformed() {
    third_ = kThirdBadRecord;
    return 1;
  }
  bool Overrun() {
    third_ = kThirdBadRecord;
    return false;
  }

  // The disk array of an array record (or of a logical drive built on
  // drives), mapped from the record's number. false when a member is not a
  // physical device of the stream or a table is full.
  bool RegisterArray(const stream::Record &r) {
    // Every member first: a missing one registers nothing.
    for (const stream::Member &m : r.members)
      if (!FindDeviceRecord(stream_, m.id, third_)) return false;
    DiskArrayRecord *array = nullptr;
    for (size_t i = 0; i < r.members.size(); ++i) {
      const stream::Member &m = r.members[i];
      const uint8_t *device = FindDeviceRecord(stream_, m.id, third_);
      const uint8_t channel = device[9], target = device[10];
      if (i == 0) {
        if (t_.map_count >= kMaxGroupMap) return Overrun();
        GroupMapEntry &entry = t_.map[t_.map_count++];
        entry.group_id = r.id;
        // The first member alone decides on sharing: if its channel and target already belong to
        // an array, this record's number maps to that array and no member is added. A second
        // logical drive on the drives of array 0 thus gets its own map entry with index 0.
        if (const DiskArrayRecord *holder = FindArrayOfDevice(ArraysInUse(t_.disk_arrays, t_.disk_array_count), channel, target)) {
          entry.array_index = holder->index;
          return true;
        }
        if (t_.disk_array_count >= kMaxDiskArrays || r.members.size() > kMaxArrayMembers) return Overrun();
        array = &t_.disk_arrays[t_.disk_array_count];
        *array = DiskArrayRecord{};
        // The index equals the array's position in the table, which lets FindDiskArrayByGroup use
        // a mapped index directly.
        array->index = uint8_t(t_.disk_array_count++);
        array->member_count = uint8_t(r.members.size());
        array->group_id = r.id;
        entry.array_index = array->index;
      }
      const uint32_t size = get_u32le(device + 4);
      // Added in 64 bits so that the sum cannot wrap before SaturateBlocks sees it.
      array->size = SaturateBlocks(uint64_t(array->size) + size);
      ArrayMemberRecord &member = array->members[i];
      member.channel = channel;
      member.target = target;
      member.lun = device[11];
      member.position = uint8_t(i);
      member.device = {1, 0, m.state, device[1]};
      member.size = size;
    }
    return true;
  }

  // Clears the slot of the record's number and fills what both kinds of logical drive share. The
  // count is raised by the callers once the drive is complete, so a failed build is not counted.
  LogicalDriveRecord &StartDrive(const stream::Record &r) {
    LogicalDriveRecord &drive = t_.logical_drives[r.id];
    drive = LogicalDriveRecord{};
    drive.state = (r.flags & kInitFlag) ? kInitByte : 0;
    // The sizes as the controller's record holds them, so whoever reads
    // the tables has them without a window's load of the drives.
    drive.stripe_code = r.stripe_code;
    drive.cache_line_code = r.cache_line_code;
    drive.group = options_.group;
    return drive;
  }

  bool AddDriveOnDevices(const stream::Record &r) {
    // Registers the drive's own number as a group, so the lookup below finds either the new array
    // or the one already holding its first member.
    if (!RegisterArray(r)) return false;
    const DiskArrayRecord *array = FindDiskArrayByGroup(t_, r.id, third_);
    if (!array) return false;
    LogicalDriveRecord &drive = StartDrive(r);
    drive.raid = uint8_t(r.type | (r.WriteBack() ? kWriteBackBit : 0));
    // Four members of 1000 blocks each give 4000, whatever the RAID type.
    drive.size = SaturateBlocks(uint64_t(r.count) * r.per_member);
    drive.span_count = 1;
    drive.span_arrays[0] = array->index;
    drive.span_sizes[0] = drive.size;
    for (const stream::Member &m : r.members) {
      const uint8_t *device = FindDeviceRecord(stream_, m.id, third_);
      if (!device) return false;
      drive.members[drive.member_count++] =
          DriveMemberRecord{device[9], device[10], device[11], array->index, m.start, r.per_member};
    }
    ++t_.logical_drive_count;
    return true;
  }

  // Builds a drive that spans array records, one span per member. Those array records must come
  // earlier in the stream: FindArrayRecord would find a later one, but the group map has no entry
  // for it yet and the build fails.
  bool AddDriveOnArrays(const stream::Record &r) {
    LogicalDriveRecord &drive = StartDrive(r);
    for (const stream::Member &m : r.members) {
      if (!stream::IsArrayId(m.id)) return Overrun();
      const uint8_t *head = FindArrayRecord(stream_, m.id, third_);
      if (!head) return false;
      // The lookup returns just the record's head, so the record is decoded again from its offset
      // in the stream.
      const std::optional<stream::Record> a = stream::ReadRecord(stream_, size_t(head - stream_.data()));
      if (!a || a->members.empty()) return false;
      const bool write_back = r.WriteBack() || (a->flags & stream::kWriteBackFlag);
      // Set anew for each span, so the last array's type and write-back flag stand, while sizes
      // add up.
      drive.raid = uint8_t(a->type | (write_back ? kWriteBackBit : 0));
      // The caller's span_size, when given, replaces the size stored in the array record.
      const uint32_t span = options_.span_size ? options_.span_size(*a) : a->size;
      drive.size = SaturateBlocks(uint64_t(drive.size) + span);
      const DiskArrayRecord *array = FindDiskArrayByGroup(t_, m.id, third_);
      if (!array) return false;
      if (drive.span_count >= kMaxDriveSpans) return Overrun();
      drive.span_arrays[drive.span_count] = array->index;
      drive.span_sizes[drive.span_count] = span;
      ++drive.span_count;
      for (size_t i = 0; i < array->member_count; ++i) {
        if (drive.member_count >= kMaxDriveMembers) return Overrun();
        const ArrayMemberRecord &member = array->members[i];
        // Channel, target and LUN come from the registered disk array; start and length come from
        // the array record, whose first member's start serves for all drives of the span.
        drive.members[drive.member_count++] = DriveMemberRecord{member.channel, member.target, member.lun,
                                                                array->index, a->members.front().start,
                                                                a->per_member};
      }
    }
    ++t_.logical_drive_count;
    return true;
  }

  ConfigTableRefs t_;
  std::span<const uint8_t> stream_;
  // Held by reference, as is the third code, so the parser must not outlive the call that made it.
  const GroupParseOptions &options_;
  uint32_t &third_;
};

// The head of the first record that pred accepts, or nullptr.
template <typename Pred> const uint8_t *FindRecord(std::span<const uint8_t> s, Pred pred) {
  for (const stream::Record &r : stream::ReadAll(s).records)
    if (pred(r)) return s.data() + r.offset;
  // Points into the stream itself, not into the decoded records, which end with the loop; it stays
  // valid as long as the stream's bytes do.
  return nullptr;
}

} // namespace

// Clears no table: counts go on from the caller's values, so the caller prepares the tables before
// the first group.
int ParseGroupStream(ConfigTableRefs t, std::span<const uint8_t> stream, uint16_t drive_limit,
                     const GroupParseOptions &options, uint32_t &third) {
  third = kThirdFound;
  return GroupParser(t, stream, options, third).Run(drive_limit);
}

const uint8_t *FindDeviceRecord(std::span<const uint8_t> s, uint16_t device, uint32_t &third) {
  // A number of the wrong kind is a bad record; a proper one that the stream lacks is not found.
  if (!stream::IsDeviceId(device)) {
    third = kThirdBadRecord;
    return nullptr;
  }
  const uint8_t *found = FindRecord(s, [device](const stream::Record &r) { return r.IsDevice() && r.id == device; });
  third = found ? kThirdFound : kThirdNotFound;
  return found;
}

const uint8_t *FindArrayRecord(std::span<const uint8_t> s, uint16_t device, uint32_t &third) {
  if (!stream::IsArrayId(device)) {
    third = kThirdBadRecord;
    return nullptr;
  }
  const uint8_t *found = FindRecord(s, [device](const stream::Record &r) { return !r.IsDevice() && r.id == device; });
  third = found ? kThirdFound : kThirdNotFound;
  return found;
}

// The first map entry with the number wins. Here an unmapped number is the bad record, and not
// found means a mapped index beyond the arrays in use.
const DiskArrayRecord *FindDiskArrayByGroup(const ConfigTableRefs &t, uint16_t device, uint32_t &third) {
  for (size_t i = 0; i < t.map_count && i < kMaxGroupMap; ++i) {
    if (t.map[i].group_id != device) continue;
    const uint8_t index = t.map[i].array_index;
    if (index >= t.disk_array_count) {
      third = kThirdNotFound;
      return nullptr;
    }
    third = kThirdFound;
    return &t.disk_arrays[index];
  }
  third = kThirdBadRecord;
  return nullptr;
}

std::span<const DiskArrayRecord> ArraysInUse(const std::array<DiskArrayRecord, kMaxDiskArrays> &arrays,
                                             uint32_t count) {
  // Clamped because taking more elements than the table holds is undefined.
  return std::span<const DiskArrayRecord>(arrays).first(std::min<size_t>(count, kMaxDiskArrays));
}

const ArrayMemberRecord *FindArrayMember(std::span<const DiskArrayRecord> arrays, uint8_t channel, uint8_t target) {
  for (const DiskArrayRecord &array : arrays)
    for (size_t i = 0; i < array.member_count && i < kMaxArrayMembers; ++i) {
      const ArrayMemberRecord &m = array.members[i];
      if (m.channel == channel && m.target == target) return &m;
    }
  return nullptr;
}

// Matches channel and target without the LUN; RegisterArray relies on it to detect an array it can
// share.
const DiskArrayRecord *FindArrayOfDevice(std::span<const DiskArrayRecord> arrays, uint8_t channel, uint8_t target) {
  for (const DiskArrayRecord &array : arrays)
    for (size_t i = 0; i < array.member_count && i < kMaxArrayMembers; ++i) {
      const ArrayMemberRecord &m = array.members[i];
      if (m.channel == channel && m.target == target) return &array;
    }
  return nullptr;
}

// Returns 1 or 0, not a drive number: whether the device belongs to a mirrored or parity logical
// drive. Slots without spans count as unused, and membership in other RAID types gives 0.
int FindLogicalDriveOfDevice(std::span<const LogicalDriveRecord> drives, uint8_t channel, uint8_t target) {
  for (const LogicalDriveRecord &drive : drives) {
    const uint8_t raid = drive.raid & kRaidCodeMask;
    if (drive.span_count == 0 || !(IsMirrorRaid(raid) || IsParityRaid(raid))) continue;
    for (size_t i = 0; i < drive.member_count && i < kMaxDriveMembers; ++i)
      if (drive.members[i].channel == channel && drive.members[i].target == target) return 1;
  }
  return 0;
}

// Counts from one, with 0 for no bit set: 1 gives 1, 8 gives 4.
uint8_t HighestBitIndex(uint32_t value) {
  uint8_t bits = 0;
  for (; value; value >>= 1) ++bits;
  return bits;
}

uint32_t DecodeSizeCode(uint32_t code) {
  // Codes 2 to 33 give 1 to 2^31, so code 9 gives 128. Others give 0, since a shift by 32 or more
  // is undefined.
  if (code < 2 || code - 2 >= 32) return 0;
  return 1u << (code - 2);
}

} // namespace common
