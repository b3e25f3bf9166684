// The configuration read of the connection: new-interface controllers'
// record streams group by group into the disk-array, group-map,
// logical-drive and hot-spare tables; old controllers' images
// (config_image_read.cpp); and the copy of the tables into the engine's
// model.
#include <algorithm>
#include <vector>

#include "clients/san/config_stream.h"
#include "clients/san/controller_states.h"
#include "clients/san/server_connection.h"
#include "clients/san/engine/capacity.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace san {

namespace {

// Largest stream taken from one group. ReadConfiguration sizes its buffer to this plus four
// leading bytes and clamps the transferred length to it.
constexpr uint32_t kGroupConfSize = 12288;
constexpr size_t kMaxGroups = 64;
constexpr size_t kInfoLogicalDrives = 160; // u16 of the controller information
constexpr uint8_t kDriveStateFlag = 0x80;
constexpr uint8_t kDriveFlaggedState = 129;
// Values of m_FirmwareStatus. The searches in config_search.cpp write the same numbers, and their
// out-of-range code is also 1, so Run treats that failure like a malformed record.
constexpr uint8_t kFirmwareBadRecord = 1, kFirmwareNotFound = 2;
constexpr int kFamilyFsi = 4;

// Builds the tables from one group's stream.
class GroupParser {
public:
  // Holds a reference to the connection and a view of the stream, so both must outlive the parser.
  // The table counts live in the connection and go on growing from group to group.
  GroupParser(CServerConnection &c, std::span<const uint8_t> stream) : c_(c), stream_(stream) {}

  // 0, or 1 for a record past the stream or the tables, or an id outside
  // its range.
  int Run(uint16_t drive_limit) {
    size_t at = 0;
    uint16_t drives = 0;
    // Ends at the end of the stream or after drive_limit logical drives, whichever comes first;
    // array and device records do not count towards the limit.
    while (at < stream_.size() && drives < drive_limit) {
      std::optional<stream::Record> r = stream::ReadRecord(stream_, at);
      if (!r) return Malformed();
      // Advanced before the record is handled, so each continue below already stands at the next
      // record.
      at += r->Length();
      // Device records build nothing by themselves; FindDeviceRecord looks them up when an array
      // or drive names them as members.
      if (r->IsDevice()) continue;
      if (r->id > stream::kMaxDriveId) {
        if (!stream::IsArrayId(r->id)) return Malformed();
        // Unlike a failed logical drive, a failed array always ends the group, because later
        // drives may be built on it.
        if (!RegisterArrayGroup(*r, r->id)) return 1;
        continue;
      }
      // A logical drive without members ends the walk. The test must precede members.front(),
      // which needs a non-empty list.
      if (r->count == 0) break;
      // The first member decides the kind: a device id means the drive lies directly on physical
      // drives, anything else is handled as a list of arrays.
      const bool on_arrays = !stream::IsDeviceId(r->members.front().id);
      // A failure ends the group only with status 1. If a member's record was merely not found
      // (status 2), the drive is left out of m_LogicalDriveCount but still counts towards the
      // limit, and the walk goes on.
      if (!(on_arrays ? AddDriveOnArrays(*r) : AddDriveOnDevices(*r)) && c_.m_FirmwareStatus == kFirmwareBadRecord)
        return 1;
      ++drives;
    }
    return 0;
  }

private:
  int Malformed() {
    c_.m_FirmwareStatus = kFirmwareBadRecord;
    return 1;
  }

  // The disk array of an array record (or of a logical drive built on
  // drives), mapped from group_id. False when a member is not a described
  // drive or a table is full.
  bool RegisterArrayGroup(const stream::Record &r, uint16_t group_id) {
    DiskArrayRecord *array = nullptr;
    for (size_t i = 0; i < r.members.size(); ++i) {
      const stream::Member &m = r.members[i];
      const uint8_t *device = stream::IsDeviceId(m.id) ? c_.FindDeviceRecord(m.id, stream_) : nullptr;
      if (!device) return false;
      const uint8_t channel = device[9], target = device[10];
      // The first member settles which array the group maps to. If its drive already belongs to an
      // array, the new group id is pointed at that array and the remaining members are not looked
      // at; two logical drives on the same disks thus share one array record.
      if (i == 0) {
        if (c_.m_GroupMapCount >= kMaxGroupMap) return Malformed(), false;
        GroupMapEntry &entry = c_.m_GroupMap[c_.m_GroupMapCount++];
        entry.group_id = group_id;
        if (const DiskArrayRecord *holder = c_.FindArrayOfDevice(c_.m_DiskArrayCount, channel, target)) {
          entry.array_index = holder->index;
          return true;
        }
        // Checked before the new record is touched; the member limit keeps members[i] below in
        // range.
        if (c_.m_DiskArrayCount >= kMaxDiskArrays || r.members.size() > kMaxArrayMembers) return Malformed(), false;
        array = &c_.m_DiskArrays[c_.m_DiskArrayCount];
        *array = DiskArrayRecord{};
        // The index is the record's own position in m_DiskArrays, which FindDiskArrayByGroup
        // relies on when it turns a map entry into a record.
        array->index = uint8_t(c_.m_DiskArrayCount++);
        array->member_count = uint8_t(r.members.size());
        array->group_id = r.id;
        entry.array_index = array->index;
      }
      const uint32_t size = proto::get_u32le(device + 4);
      // Adds up member sizes in 64 bits and lets SaturateBlocks bring the sum back to the 32-bit
      // field; four members of 1000 blocks give 4000.
      array->size = SaturateBlocks(uint64_t(array->size) + size);
      ArrayMemberRecord &member = array->members[i];
      member.channel = channel;
      member.target = target;
      member.lun = device[11];
      member.position = uint8_t(i);
      // BuildArrayLayout reads bytes 2 and 3 of these as the spare mark and the state: the first
      // comes from the array's member entry, the second from the drive's own record.
      member.device = {1, 0, m.state, device[1]};
      member.size = size;
    }
    return true;
  }

  // The record id is the slot in m_LogicalDrives, so the table can have gaps. Run passes only ids
  // up to kMaxDriveId here. The slot is cleared first, since members and spans are appended by
  // count.
  LogicalDriveRecord &StartDrive(const stream::Record &r) {
    LogicalDriveRecord &drive = c_.m_LogicalDrives[r.id];
    drive = LogicalDriveRecord{};
    drive.state = (r.flags & kDriveStateFlag) ? kDriveFlaggedState : 0;
    return drive;
  }

  bool AddDriveOnDevices(const stream::Record &r) {
    // A drive built straight on disks has no array record, so its own id serves as the group id.
    // Registering must come first, because the lookup below goes through the map entry it adds.
    if (!RegisterArrayGroup(r, r.id)) return false;
    const DiskArrayRecord *array = c_.FindDiskArrayByGroup(r.id);
    if (!array) return false;
    LogicalDriveRecord &drive = StartDrive(r);
    // The top bit of raid carries write-back and the low seven bits the level; readers of the
    // level must mask it, as FindLogicalDriveOfDevice does.
    drive.raid = uint8_t(r.type | (r.WriteBack() ? 0x80 : 0));
    drive.size = SaturateBlocks(uint64_t(r.count) * r.per_member);
    drive.span_count = 1;
    drive.span_arrays[0] = array->index;
    drive.span_sizes[0] = drive.size;
    for (const stream::Member &m : r.members) {
      const uint8_t *device = c_.FindDeviceRecord(m.id, stream_);
      if (!device) return false;
      drive.members[drive.member_count++] =
          DriveMemberRecord{device[9], device[10], device[11], array->index, m.start, r.per_member};
    }
    // Reached only when every member was resolved, so a drive given up halfway is not counted.
    ++c_.m_LogicalDriveCount;
    return true;
  }

  bool AddDriveOnArrays(const stream::Record &r) {
    LogicalDriveRecord &drive = StartDrive(r);
    for (const stream::Member &m : r.members) {
      // Run looked at the first member only; this rejects a list that mixes in anything but array
      // ids.
      if (!stream::IsArrayId(m.id)) return Malformed(), false;
      const uint8_t *head = c_.FindArrayRecord(m.id, stream_);
      if (!head) return false;
      // FindArrayRecord returns only the head of the record, so it is parsed again from its offset
      // in the stream to get the type, size and members.
      const std::optional<stream::Record> a = stream::ReadRecord(stream_, size_t(head - stream_.data()));
      if (!a || a->members.empty()) return false;
      // Overwritten for each array, so the last one gives the drive its RAID level and write-back
      // bit.
      drive.raid = uint8_t(a->type | ((a->flags & stream::kWriteBackFlag) ? 0x80 : 0));
      const uint32_t usable = LogicalFromPhysicalSize(a->size, a->count, a->type);
      drive.size = SaturateBlocks(uint64_t(drive.size) + usable);
      // Finds only arrays already registered, so an array record must precede the drives that use
      // it. If its id is missing from the map, the status becomes 1 and Run ends the group.
      const DiskArrayRecord *array = c_.FindDiskArrayByGroup(m.id);
      if (!array || drive.span_count >= kMaxDriveSpans) return false;
      drive.span_arrays[drive.span_count] = array->index;
      drive.span_sizes[drive.span_count] = usable;
      ++drive.span_count;
      // Appends the members array by array. BuildArrayLayout depends on this order when it
      // computes a member's place from its span and arm.
      for (size_t i = 0; i < array->member_count; ++i) {
        if (drive.member_count >= kMaxDriveMembers) return Malformed(), false;
        const ArrayMemberRecord &member = array->members[i];
        drive.members[drive.member_count++] = DriveMemberRecord{member.channel, member.target, member.lun,
                                                                array->index, a->members.front().start,
                                                                a->per_member};
      }
    }
    ++c_.m_LogicalDriveCount;
    return true;
  }

  CServerConnection &c_;
  std::span<const uint8_t> stream_;
};

} // namespace

int CServerConnection::ReadConfiguration(uint8_t controller) {
  m_LogicalDriveCount = 0;
  m_DiskArrayCount = 0;
  // One map for every group of the read.
  m_GroupMapCount = 0;
  if (m_Family != kFamilyFsi) return ReadOldConfiguration(controller);

  m_HotSpareCount = 0;
  m_DiskArrays.fill(DiskArrayRecord{});
  m_LogicalDrives.fill(LogicalDriveRecord{});
  std::vector<uint8_t> record(4 + kGroupConfSize);
  int result = 0;
  size_t read = 0;
  // Group ids may have gaps, so read counts the groups found while group runs over the ids. With
  // two groups at ids 0 and 3, ids 1 and 2 are skipped and the loop ends after 3.
  for (uint16_t group = 0; read < m_GroupCount && group < kMaxGroups; ++group) {
    if (GetGroupConfInfo(group, record) != 0) {
      // A firmware status means the controller answered and refused the group; without one the
      // exchange itself failed, and the whole read is given up.
      if (m_FirmwareStatus) continue; // the controller has no such group
      return -1;
    }
    ++read;
    // The stream is what the controller transferred.
    const size_t moved = std::min<size_t>(proto::get_u32le(&m_Buffer[96]), kGroupConfSize);
    // Views the local buffer past its four leading bytes, not m_Buffer, because
    // ParseGroupConfiguration reuses m_Buffer for the controller information while the stream is
    // still needed.
    const std::span<const uint8_t> stream(record.data() + 4, moved);
    CollectHotSpares(stream);
    const int parsed = ParseGroupConfiguration(stream);
    if (parsed < 0) return -1;
    // A malformed group leaves 1 in the result, but the remaining groups are still read.
    result |= parsed;
  }
  return result;
}

int CServerConnection::ParseGroupConfiguration(std::span<const uint8_t> stream) {
  m_FirmwareStatus = 0;
  if (GetCurrentControllerInfo() != 0) return -1;
  const uint16_t drives = proto::get_u16le(&m_Buffer[proto::kNcmdData + kInfoLogicalDrives]);
  // Cleared again after the information request, so that the status Run tests comes from this
  // group's parsing alone.
  m_FirmwareStatus = 0;
  return GroupParser(*this, stream).Run(drives);
}

void CServerConnection::CollectHotSpares(std::span<const uint8_t> stream) {
  for (const stream::Record &r : stream::ReadAll(stream).records) {
    if (!r.IsDevice() || r.state != stream::kHotSpareState) continue;
    // A full table ends the collection without an error; further spares are left out.
    if (m_HotSpareCount >= kMaxHotSpares) return;
    m_HotSpares[m_HotSpareCount++] = HotSpareEntry{r.channel, r.target, r.id, r.size};
  }
}

void CServerConnection::BuildArrayLayout(ConfigModel &model) const {
  model.logical_drive_count = uint8_t(std::min<uint32_t>(m_LogicalDriveCount, kMaxModelLogicalDrives));
  size_t k = 0;
  // Packs the used slots together while number keeps the original one: drives in slots 0 and 3
  // become model entries 0 and 1 with numbers 0 and 3. An empty slot is known by a span count of
  // 0, which also keeps the division below from dividing by zero.
  for (size_t index = 0; index < kMaxLogicalDrives && k < kMaxModelLogicalDrives; ++index) {
    const LogicalDriveRecord &record = m_LogicalDrives[index];
    if (record.span_count == 0) continue;
    ConfigLogicalDrive &drive = model.logical_drives[k++];
    drive.number = uint8_t(index);
    drive.raid = record.raid;
    const int spans = std::min<int>(record.span_count, kMaxExtents);
    // Members are stored span by span. Six members over two spans give three arms, and arm 1 takes
    // its extents from members 1 and 1 * 3 + 1 = 4.
    const int arms = std::min<int>(record.member_count / record.span_count, kMaxArms);
    drive.arm_count = uint8_t(arms);
    drive.arms.fill(ModelArm{});
    for (int r = 0; r < arms; ++r) {
      ModelArm &arm = drive.arms[r];
      arm.extent_count = uint8_t(spans);
      for (int i = 0; i < spans; ++i) {
        const DriveMemberRecord &m = record.members[size_t(i) * arms + r];
        arm.extents[i] = ModelExtent{m.channel, m.target, {}, m.start, m.size};
      }
    }
  }
  model.devices.fill(ModelDevice{});
  const int targets = m_TargetsPerChannel;
  for (size_t a = 0; a < m_DiskArrayCount; ++a) {
    const DiskArrayRecord &array = m_DiskArrays[a];
    for (size_t i = 0; i < array.member_count; ++i) {
      const ArrayMemberRecord &m = array.members[i];
      // Devices are laid out channel by channel: with 16 targets a channel, channel 1 target 3 is
      // entry 19. Places beyond the model's table are skipped, and only drives in a disk array are
      // marked present here.
      const size_t device = size_t(m.channel) * targets + m.target;
      if (device >= model.devices.size()) continue;
      ModelDevice &entry = model.devices[device];
      entry.present = 1;
      entry.flags = 0;
      // New-interface states are converted to the legacy codes the model uses; the bytes from the
      // old images are copied as they are.
      entry.spare_mark = m_Family == kFamilyFsi ? ConvertDeviceStateToLegacy(m.device[2]) : m.device[2];
      entry.state = m_Family == kFamilyFsi ? ConvertDeviceStateToLegacy(m.device[3]) : m.device[3];
      entry.size = m.size;
    }
  }
}

} // namespace san
