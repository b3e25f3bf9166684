// The configuration read of the connection: new-interface controllers'
// record streams group by group into the disk-array, group-map,
// logical-drive and hot-spare tables; old controllers' images
// (config_image_read.cpp); and the copy of the tables into the engine's
// model.
#include <algorithm>
#include <vector>

#include "clients/common/engine/config_group_parse.h"
#include "clients/san/link/config_stream.h"
#include "clients/common/engine/device_states.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/engine/capacity.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace san {

namespace {

// Upper bound on the stream bytes of one group. The record buffers are 4 bytes longer, because the
// stream starts at byte 4 of the record.
constexpr uint32_t kGroupConfSize = 12288;
// Bounds the group numbers tried, not the groups found.
constexpr size_t kMaxGroups = 64;
constexpr size_t kInfoLogicalDrives = 160; // u16 of the controller information
constexpr size_t kInfoGroups = 474;        // u16 of the controller information
constexpr int kFamilyFsi = 4;

// rukcl counts a span of a spanned logical drive by its usable size.
uint32_t UsableSpanSize(const stream::Record &r) { return LogicalFromPhysicalSize(r.size, r.count, r.type); }

} // namespace

// The image reader, the stream parser and the group search all get the tables through this bundle,
// so old and new controllers fill the same ones.
common::ConfigTableRefs CServerConnection::Tables() {
  return {m_DiskArrayCount, m_DiskArrays, m_GroupMapCount, m_GroupMap, m_LogicalDriveCount, m_LogicalDrives};
}

// For family 4 m_GroupCount must be set beforehand: it ends the loop, and a count of 0 reads
// nothing and returns 0. A failed group read or parse gives -1, otherwise the parse results of the
// groups are ORed together.
int CServerConnection::ReadConfiguration(uint8_t controller) {
  m_LogicalDriveCount = 0;
  m_DiskArrayCount = 0;
  // One map for every group of the read.
  m_GroupMapCount = 0;
  if (m_Family != kFamilyFsi) return ReadOldConfiguration(controller);

  // The old-image path returns before this point, so it leaves the hot spares as they were.
  m_HotSpareCount = 0;
  m_DiskArrays.fill(DiskArrayRecord{});
  m_LogicalDrives.fill(LogicalDriveRecord{});
  std::vector<uint8_t> record(4 + kGroupConfSize);
  int result = 0;
  size_t read = 0;
  // Group numbers may have gaps, so found groups and tried numbers are counted apart. With
  // m_GroupCount 2 and groups 0 and 3 present, numbers 0 to 3 are tried and the loop ends before
  // 4.
  for (uint16_t group = 0; read < m_GroupCount && group < kMaxGroups; ++group) {
    if (GetGroupConfInfo(group, record) != 0) {
      // A nonzero status skips the number without counting it; a failure with status 0 ends the
      // whole read.
      if (m_FirmwareStatus) continue; // the controller has no such group
      return -1;
    }
    ++read;
    // The stream is what the controller transferred.
    const size_t moved = std::min<size_t>(proto::get_u32le(&m_Buffer[96]), kGroupConfSize);
    // The length was taken from m_Buffer before the parse, which issues a controller information
    // command that reuses that buffer. The stream itself lies in record and survives it.
    const std::span<const uint8_t> stream(record.data() + 4, moved);
    CollectHotSpares(stream);
    const int parsed = ParseGroupConfiguration(stream);
    if (parsed < 0) return -1;
    // A positive result of one group is kept, but the remaining groups are still read.
    result |= parsed;
  }
  return result;
}

// Sets the count that bounds the group loop of ReadConfiguration. On failure the former count
// stays.
int CServerConnection::RefreshGroupCount(uint8_t controller) {
  if (const int result = GetControllerInfo(controller)) return result;
  m_GroupCount = proto::get_u16le(&m_Buffer[proto::kNcmdData + kInfoGroups]);
  return 0;
}

// Works like the loop of ReadConfiguration but keeps the raw streams and leaves the tables alone.
// A failure returns the command's own code, with the streams read so far still in the vector.
int CServerConnection::ReadGroupStreams(uint8_t controller, std::vector<std::vector<uint8_t>> &streams) {
  streams.clear();
  if (const int result = GetControllerInfo(controller)) return result;
  m_GroupCount = proto::get_u16le(&m_Buffer[proto::kNcmdData + kInfoGroups]);
  std::vector<uint8_t> record(4 + kGroupConfSize);
  // A skipped number adds no entry, so an index in streams is not a group number: groups 0 and 3
  // end up at 0 and 1.
  for (uint16_t group = 0; streams.size() < m_GroupCount && group < kMaxGroups; ++group) {
    if (const int result = GetGroupConfInfo(group, record); result != 0) {
      if (m_FirmwareStatus) continue; // the controller has no such group
      return result;
    }
    const size_t moved = std::min<size_t>(proto::get_u32le(&m_Buffer[96]), kGroupConfSize);
    const std::span<const uint8_t> stream(record.data() + 4, moved);
    const size_t valid = stream::ValidLength(stream);
    // Copied because the next group overwrites record.
    streams.emplace_back(stream.begin(), stream.begin() + ptrdiff_t(valid));
  }
  return 0;
}

// Adds one group to the tables. On return from the parser m_FirmwareStatus holds the parser's
// third value, not the status of a controller command.
int CServerConnection::ParseGroupConfiguration(std::span<const uint8_t> stream) {
  m_FirmwareStatus = 0;
  if (GetCurrentControllerInfo() != 0) return -1;
  const uint16_t drives = proto::get_u16le(&m_Buffer[proto::kNcmdData + kInfoLogicalDrives]);
  common::GroupParseOptions options;
  options.span_size = UsableSpanSize;
  uint32_t third = 0;
  const int result = common::ParseGroupStream(Tables(), stream, drives, options, third);
  m_FirmwareStatus = int32_t(third);
  return result;
}

// Appends to the spares of earlier groups without looking for duplicates; ReadConfiguration resets
// the count first. Spares beyond kMaxHotSpares are dropped.
void CServerConnection::CollectHotSpares(std::span<const uint8_t> stream) {
  for (const stream::Record &r : stream::ReadAll(stream).records) {
    if (!r.IsDevice() || r.state != stream::kHotSpareState) continue;
    if (m_HotSpareCount >= kMaxHotSpares) return;
    m_HotSpares[m_HotSpareCount++] = HotSpareEntry{r.channel, r.target, r.id, r.size};
  }
}

// Logical drives are packed to the front of the model, while number keeps the table index: drives
// at 0 and 2 fill entries 0 and 1 with numbers 0 and 2.
void CServerConnection::BuildArrayLayout(ConfigModel &model) const {
  model.logical_drive_count = uint8_t(std::min<uint32_t>(m_LogicalDriveCount, kMaxModelLogicalDrives));
  size_t k = 0;
  for (size_t index = 0; index < kMaxLogicalDrives && k < kMaxModelLogicalDrives; ++index) {
    const LogicalDriveRecord &record = m_LogicalDrives[index];
    // A span count of 0 marks an unused slot, and skipping it also keeps the division below from
    // dividing by zero.
    if (record.span_count == 0) continue;
    ConfigLogicalDrive &drive = model.logical_drives[k++];
    drive.number = uint8_t(index);
    drive.raid = record.raid;
    const int spans = std::min<int>(record.span_count, kMaxExtents);
    // Members per span: 6 members in 2 spans give 3 arms of 2 extents each.
    const int arms = std::min<int>(record.member_count / record.span_count, kMaxArms);
    drive.arm_count = uint8_t(arms);
    drive.arms.fill(ModelArm{});
    for (int r = 0; r < arms; ++r) {
      ModelArm &arm = drive.arms[r];
      arm.extent_count = uint8_t(spans);
      for (int i = 0; i < spans; ++i) {
        // Members are stored span after span, so with 3 arms the extent of arm 2 in span 1 is
        // member 1 * 3 + 2 = 5.
        const DriveMemberRecord &m = record.members[size_t(i) * arms + r];
        arm.extents[i] = ModelExtent{m.channel, m.target, {}, m.start, m.size};
      }
    }
  }
  // Only members of disk arrays are entered below; every other device keeps the default entry.
  model.devices.fill(ModelDevice{});
  const int targets = m_TargetsPerChannel;
  for (size_t a = 0; a < m_DiskArrayCount; ++a) {
    const DiskArrayRecord &array = m_DiskArrays[a];
    for (size_t i = 0; i < array.member_count; ++i) {
      const ArrayMemberRecord &m = array.members[i];
      // Flat index by channel: with 16 targets per channel, channel 1 target 3 is entry 19.
      const size_t device = size_t(m.channel) * targets + m.target;
      if (device >= model.devices.size()) continue;
      ModelDevice &entry = model.devices[device];
      entry.present = 1;
      entry.flags = 0;
      // The model holds legacy state codes for all families, so only the family 4 bytes are
      // converted.
      entry.spare_mark = m_Family == kFamilyFsi ? common::ConvertDeviceStateToLegacy(m.device[2]) : m.device[2];
      entry.state = m_Family == kFamilyFsi ? common::ConvertDeviceStateToLegacy(m.device[3]) : m.device[3];
      entry.size = m.size;
    }
  }
}

} // namespace san
