// The configuration read of the connection: a new-interface controller's
// configuration groups, record stream by stream, or an old-interface
// controller's image, into the disk-array, array-map and logical-drive
// tables, the device group map and the hot-spare list; and the tables
// into the engine's ConfigModel.
#include <algorithm>
#include <memory>
#include <vector>

#include "clients/common/engine/config_stream.h"
#include "clients/common/engine/device_states.h"
#include "clients/common/engine/raid_arithmetic.h"
#include "clients/host/link/config_model.h"
#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace host {

namespace stream = common::stream;
using proto::get_u16le;
using proto::get_u32le;

namespace {

constexpr size_t kGroupRecordSize = 16384;
constexpr uint16_t kMaxGroups = 64;
// The controller information: u16 logical devices at 160, u16
// configuration groups at 474.
constexpr size_t kInfoLogicalDevices = 160;
constexpr size_t kInfoGroups = 474;
constexpr uint8_t kHotSpareState = 33;
constexpr size_t kImage3108 = 3108;

// kiv2cl counts a span of a spanned logical drive by the raw blocks of its
// intermediate device: members x blocks per member, as it counts a logical
// drive on drives. (Its size word is not used: whether it holds raw or
// usable blocks differs between controllers.)
uint32_t RawSpanSize(const stream::Record &r) { return common::SaturateBlocks(uint64_t(r.count) * r.per_member); }

// The tables of one read, so that a failed image read changes nothing.
struct TableCopy {
  uint32_t disk_array_count = 0;
  std::array<DiskArrayRecord, kMaxDiskArrays> disk_arrays{};
  uint32_t map_count = 0;
  std::array<ArrayMapEntry, kMaxArrayMap> map{};
  uint32_t logical_drive_count = 0;
  std::array<LogicalDriveRecord, kMaxLogicalDrives> logical_drives{};
  common::ConfigTableRefs Refs() {
    return {disk_array_count, disk_arrays, map_count, map, logical_drive_count, logical_drives};
  }
};

// The model's drives in order of the first block of column 0, row 0.
bool CompareModelDrives(const ModelLogicalDrive &a, const ModelLogicalDrive &b) {
  return a.columns[0].rows[0].start < b.columns[0].rows[0].start;
}

} // namespace

common::ConfigTableRefs CServerConnection::Tables() {
  return {m_DiskArrayCount, m_DiskArrays, m_ArrayMapCount, m_ArrayMap, m_LogicalDriveCount, m_LogicalDrives};
}

int CServerConnection::RefreshConfigGroupCount() {
  if (const int result = GetControllerInfo(); result != 0) return result;
  m_ConfigGroupCount = get_u16le(&m_Buffer[proto::kNcmdData + kInfoGroups]);
  return 0;
}

int CServerConnection::ReadConfiguration(uint8_t controller) {
  if (m_ConfigKind != kConfigNew) {
    const size_t length = m_ConfigKind == kConfigOld ? kImage3108 : common::kImageLayout3784.length;
    std::vector<uint8_t> image(length);
    if (const int status = ReadOldConfiguration(controller, image); status != 0) return status;
    const common::ImageLayout &layout =
        m_ConfigKind == kConfigOld ? common::kImageLayout3108 : common::kImageLayout3784;
    auto copy = std::make_unique<TableCopy>();
    if (!common::ImageToTables(copy->Refs(), image, layout, int(m_TargetsPerChannel), int(m_MaxArraysPerDrive)))
      return 1;
    m_DiskArrayCount = copy->disk_array_count;
    m_DiskArrays = copy->disk_arrays;
    m_ArrayMapCount = copy->map_count;
    m_ArrayMap = copy->map;
    m_LogicalDriveCount = copy->logical_drive_count;
    m_LogicalDrives = copy->logical_drives;
    return 0;
  }

  m_HotSpareCount = 0;
  m_HotSpares.fill(CHotSpareEntry{});
  m_DiskArrayCount = m_ArrayMapCount = m_LogicalDriveCount = 0;
  m_DiskArrays.fill(DiskArrayRecord{});
  m_ArrayMap.fill(ArrayMapEntry{});
  m_LogicalDrives.fill(LogicalDriveRecord{});
  m_DeviceGroupMap.fill(kNoGroup);
  m_GroupRecords.clear();
  if (RefreshConfigGroupCount() != 0) return m_LastFirmwareStatus ? 1 : -1;

  std::vector<uint8_t> record(kGroupRecordSize);
  int result = 0;
  uint16_t found = 0;
  for (uint16_t group = 0; found < m_ConfigGroupCount && group < kMaxGroups; ++group) {
    const int read = GetGroupConfInfo(group, record);
    if (read == -1) continue; // no such group (0x8002)
    if (read != 0) {
      if (m_LastFirmwareStatus) continue;
      return -1;
    }
    ++found;
    // The byte count was checked against the record by the group read.
    const size_t n = std::min<size_t>(get_u32le(record.data()), record.size() - 4);
    const std::span<const uint8_t> s(record.data() + 4, n);
    if (m_GroupRecords.size() <= group) m_GroupRecords.resize(size_t(group) + 1);
    m_GroupRecords[group].emplace(s.begin(), s.end());
    CollectHotSpares(s);
    MarkDeviceGroups(s, group);
    result |= ParseGroupRecords(s, group);
  }
  return result;
}

const std::vector<uint8_t> *CServerConnection::LastReadGroupRecords(uint16_t group) const {
  return group < m_GroupRecords.size() && m_GroupRecords[group] ? &*m_GroupRecords[group] : nullptr;
}

void CServerConnection::CollectHotSpares(std::span<const uint8_t> s) {
  for (const stream::Record &r : stream::ReadAll(s).records) {
    if (!r.IsDevice() || r.state != kHotSpareState) continue;
    if (m_HotSpareCount >= kMaxHotSpares) return;
    CHotSpareEntry &entry = m_HotSpares[m_HotSpareCount++];
    entry.m_Device = r.id;
    entry.m_Channel = r.channel;
    entry.m_Target = r.target;
    entry.m_InUse = 1;
    entry.m_Released = 0;
  }
}

void CServerConnection::MarkDeviceGroups(std::span<const uint8_t> s, uint16_t group) {
  for (const stream::Record &r : stream::ReadAll(s).records) {
    if (!r.IsDevice()) continue;
    const size_t cell = CellOf(r.channel, r.target);
    if (r.target < kCellTargets && cell < kDeviceCells) m_DeviceGroupMap[cell] = group;
  }
}

int CServerConnection::ParseGroupRecords(std::span<const uint8_t> s, uint16_t group) {
  m_LastFirmwareStatus = 0;
  m_ArrayMapCount = 0;
  // Without the controller's count of logical devices the group is not read.
  if (GetControllerInfo() != 0) return 1;
  const uint16_t n = get_u16le(&m_Buffer[proto::kNcmdData + kInfoLogicalDevices]);
  common::GroupParseOptions options;
  options.group = uint8_t(group);
  options.span_size = RawSpanSize;
  return common::ParseGroupStream(Tables(), s, n, options, m_LastFirmwareStatus);
}

void CServerConnection::FillConfigModel(ConfigModel &model) const { FillConfigModelEx(model, kNoGroup); }

void CServerConnection::FillConfigModelEx(ConfigModel &model, uint16_t group) const {
  const bool every_group = group == kNoGroup;
  auto in_group = [&](uint8_t channel, uint8_t target) {
    if (every_group) return true;
    const size_t cell = CellOf(channel, target);
    return target < kCellTargets && cell < kDeviceCells && m_DeviceGroupMap[cell] == group;
  };

  size_t taken = 0;
  for (size_t index = 0; index < kMaxLogicalDrives && taken < size_t(kModelDrives); ++index) {
    const LogicalDriveRecord &record = m_LogicalDrives[index];
    if (record.span_count == 0 || record.member_count == 0) continue;
    if (!in_group(record.members[0].channel, record.members[0].target)) continue;
    ModelLogicalDrive &drive = model.drives[taken++];
    drive = ModelLogicalDrive{};
    drive.number = uint8_t(index);
    drive.raid = record.raid;
    const size_t spans = std::min<size_t>(record.span_count, kModelRows);
    const size_t columns = std::min<size_t>(record.member_count / record.span_count, kModelColumns);
    drive.drive_count = uint8_t(columns);
    for (size_t d = 0; d < columns; ++d) {
      ModelColumn &column = drive.columns[d];
      column.span_count = uint8_t(spans);
      for (size_t k = 0; k < spans; ++k) {
        // Members lie span by span: row k of column d is member d + k x columns.
        const size_t m = d + k * (record.member_count / record.span_count);
        if (m >= record.member_count || m >= kMaxDriveMembers) break;
        const DriveMemberRecord &member = record.members[m];
        column.rows[k] = ModelRow{member.channel, member.target, {}, member.start, member.size};
      }
    }
  }
  model.count = uint8_t(every_group ? std::min<size_t>(m_LogicalDriveCount, taken) : taken);
  if (every_group || m_NewerThan609)
    std::stable_sort(model.drives.begin(), model.drives.begin() + ptrdiff_t(taken), CompareModelDrives);

  model.devices.fill(ModelDevice{});
  const bool new_interface = m_ConfigKind == kConfigNew;
  for (size_t a = 0; a < m_DiskArrayCount && a < kMaxDiskArrays; ++a) {
    const DiskArrayRecord &array = m_DiskArrays[a];
    if (array.member_count == 0 || !in_group(array.members[0].channel, array.members[0].target)) continue;
    for (size_t i = 0; i < array.member_count && i < kMaxArrayMembers; ++i) {
      const ArrayMemberRecord &m = array.members[i];
      if (m_TargetsPerChannel == 0 || m.target >= m_TargetsPerChannel) continue;
      const size_t slot = size_t(m.channel) * m_TargetsPerChannel + m.target;
      if (slot >= model.devices.size()) continue;
      ModelDevice &entry = model.devices[slot];
      entry.configured = 1;
      entry.kind = 0;
      entry.spare = new_interface ? common::ConvertDeviceStateToLegacy(m.device[2]) : m.device[2];
      entry.mark = new_interface ? common::ConvertDeviceStateToLegacy(m.device[3]) : m.device[3];
      entry.size = m.size;
    }
  }
}

} // namespace host
