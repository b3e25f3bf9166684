// The controller window's device load: the configuration, the walk of the
// server's devices into the cells and the device table, and what the
// wizard may offer (expansion candidates, the illegal-configuration mark).
#include <algorithm>
#include <cstring>

#include "clients/san/card/card_model.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/engine/device_kinds.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"

namespace san {

namespace {

// Device information record (GetPhysDevInfoIoctl, at buffer byte 32).
constexpr size_t kRecordAt = 32, kRecordSize = 256;
constexpr size_t kDevStatus = 0, kDevChannel = 9, kDevTarget = 10, kDevType = 16, kDevByte21 = 21, kDevState = 22,
                 kDevFlags = 23, kDevLunByte = 34, kDevBlocks = 76, kDevKb = 80, kDevVendor = 108,
                 kDevProduct = 116, kDevRevision = 132;
constexpr uint8_t kDevConfigured = 0x01;
constexpr uint32_t kSmallestListed = 4096; // blocks: smaller devices get no table record
constexpr uint8_t kUnconfiguredLegacy = 4;
constexpr uint8_t kHotSpareFsi = 33, kHotSpareOld = 16, kOnlineOld = 3;
constexpr uint8_t kOpReadConfigHead = 97;
constexpr uint32_t kIllegalConfigMark = 0x4F4F5053; // "SPOO"
constexpr uint16_t kFirstExpandFirmware = 808, kFirstFsiFirmware = 1635;
constexpr uint8_t kTarget7 = 7;

std::span<const uint8_t> RecordOf(const CServerConnection &c) { return {&c.m_Buffer[kRecordAt], kRecordSize}; }

} // namespace

int CardModel::DisplayKindOf(std::span<const uint8_t> r) const {
  auto any = [&](std::initializer_list<size_t> at) {
    return std::any_of(at.begin(), at.end(), [&](size_t o) { return proto::get_u32le(&r[o]) != 0; });
  };
  switch (r[kDevType]) {
  case 0:
    // A disk the controller keeps in no configuration is drawn unconfigured,
    // as its Device Information names it: the new interface reports a free
    // disk as configured in state 0, which the state table reads as dead.
    if (InNoConfiguration(r[kDevState], r[kDevFlags] & kDevConfigured, StatesInFsiCoding())) return 1;
    return GetDeviceDisplayKind(r[kDevState], StatesInFsiCoding(), d_.FirmwareNumber);
  case 1: return 11;
  case 3: return any({56, 60, 64}) ? 14 : any({44, 48, 52}) ? 13 : 12;
  case 5: return 10;
  case 199:
  case 204: return 15;
  default: return 16;
  }
}

int CardModel::LoadDevices() {
  totalPhysicalMB = 0;
  if (d_.FirmwareNumber < kFirstExpandFirmware || d_.MaxLogicalDrives <= d_.ControllerLogicalDriveCount) {
    app_.m_bManualExpandAllowed = 0;
    app_.m_bAssistedExpandAllowed = 0;
  }
  app_.m_bIllegalConfig = 0;
  ConfigEngine *engine = app_.Context().engine;
  if (!d_.FsiMode) {
    app_.m_bManualExpandAllowed = 1;
    app_.m_bAssistedExpandAllowed = 0;
    // The configuration's head of this window's controller (the engine's
    // own current controller is set only once a configuration session
    // begins).
    std::array<uint8_t, 8> head{};
    if (d_.FirmwareNumber < kFirstFsiFirmware &&
        link_.SendQrcCmd(kOpReadConfigHead, uint8_t(controller), 0, 0, 0, 0, head) == 0)
      app_.m_bIllegalConfig = proto::get_u32le(head.data()) == kIllegalConfigMark;
  }
  if (d_.ControllerLogicalDriveCount != 0 && link_.ReadConfiguration(uint8_t(controller)) != 0) {
    app_.ReportServerConnectError(nullptr, app_.m_nServer);
    return -1;
  }

  d_.ReloadedDeviceCount = 0;
  d_.LunList.clear();
  d_.DeviceInfoTable = {};
  for (int c = 0; c < d_.ChannelCount; ++c)
    for (int t = 0; t < d_.TargetsPerChannel; ++t) DeviceCell(c, t) = CDiskItem{};
  WalkDevices();

  ExpandArrayInfo *expand = engine ? &engine->Wizard().expand : nullptr;
  if (expand) expand->candidate_count = 0;
  if (d_.ControllerLogicalDriveCount == 0) {
    link_.m_DiskArrayCount = 0;
    link_.m_LogicalDriveCount = 0;
    app_.m_bManualExpandAllowed = 0;
    app_.m_bAssistedExpandAllowed = 0;
  } else {
    CollectExpansionCandidates();
  }
  int spares = 0;
  if (expand && expand->candidate_count > 0) {
    for (const DeviceRecord &r : d_.DeviceInfoTable) {
      if (!r.present || r.peripheral_type != 0 || r.state_code != kHotSpareOld) continue;
      for (int i = 0; i < expand->candidate_count; ++i)
        if (r.size >= expand->member_size[expand->candidate_arrays[size_t(i)]]) {
          ++spares;
          break;
        }
    }
  }
  if (!d_.FsiMode && d_.TargetsPerChannel != 16) ReadTarget7();
  if (spares == 0) {
    app_.m_bManualExpandAllowed = 0;
    app_.m_bAssistedExpandAllowed = 0;
  }
  if (engine) engine->SetControllerDevices(d_.DeviceInfoTable);
  return 0;
}

// Asks for the first device at or after each address; the server names
// the device it found. A reply that does not lie after the address asked
// (or a failing or refused request) ends the walk.
void CardModel::WalkDevices() {
  int channel = 0, target = 0;
  while (channel < 256) {
    if (link_.GetPhysDevInfoIoctl(uint8_t(controller), uint8_t(channel), uint8_t(target), 0) != 0) return;
    const std::span<const uint8_t> r = RecordOf(link_);
    if (proto::get_u16le(&r[kDevStatus]) != 0) return;
    const int found_channel = r[kDevChannel], found_target = r[kDevTarget];
    if (found_channel < channel || (found_channel == channel && found_target < target)) return;
    FillDevice(r);
    channel = found_channel;
    target = found_target + 1;
    if (target > 255) {
      ++channel;
      target = 0;
    }
  }
}

void CardModel::FillDevice(std::span<const uint8_t> r) {
  const uint8_t channel = r[kDevChannel], target = r[kDevTarget];
  // Devices outside the controller's geometry have no cell and no slot.
  if (channel >= d_.ChannelCount || target >= d_.TargetsPerChannel) return;
  const uint32_t blocks = proto::get_u32le(&r[kDevBlocks]);
  const uint8_t state = r[kDevState];
  const bool configured = r[kDevFlags] & kDevConfigured;
  const bool free_disk = r[kDevType] == 0 && InNoConfiguration(state, configured, StatesInFsiCoding());
  if (blocks > kSmallestListed) {
    DeviceRecord &record = d_.DeviceInfoTable[size_t(d_.SlotOf(channel, target))];
    record.present = 1;
    record.peripheral_type = r[kDevType];
    record.state_code = free_disk              ? kUnconfiguredLegacy
                        : StatesInFsiCoding() ? ConvertDeviceStateToLegacy(state)
                                              : state;
    std::memcpy(record.revision.data(), &r[kDevRevision], 4);
    std::memcpy(record.vendor.data(), &r[kDevVendor], 8);
    std::memcpy(record.product.data(), &r[kDevProduct], 16);
    record.size = blocks;
  }
  CDiskItem item;
  item.present = 1;
  item.channel = channel;
  item.target = target;
  if (const DiskArrayRecord *array = link_.FindArrayOfDevice(link_.m_DiskArrayCount, channel, target)) {
    item.array = array->index;
    for (size_t i = 0; i < array->member_count && i < array->members.size(); ++i)
      if (array->members[i].channel == channel && array->members[i].target == target) item.place = uint8_t(i);
  }
  item.size = proto::get_u32le(&r[kDevKb]) >> 10;
  item.display_kind = uint32_t(DisplayKindOf(r));
  item.in_no_configuration = free_disk;
  item.target_view = r[kDevLunByte];
  DeviceCell(channel, target) = item;
  if (item.display_kind == 1 && r[kDevByte21] == 0) unconfiguredDrivePresent = 1;
  const bool hot_spare = StatesInFsiCoding() ? (state & ~0x04) == kHotSpareFsi : state == kHotSpareOld;
  if (configured && !hot_spare) totalPhysicalMB += item.size;
  if (r[kDevType] == 0) {
    d_.LunList.push_back(r[kDevLunByte]);
    ++d_.ReloadedDeviceCount;
  }
}

// A disk array may grow when logical drives start on it, each with one
// span, a RAID code other than JBOD and 2 to MaxDrivesPerArray - 1
// members, and all its members are online.
void CardModel::CollectExpansionCandidates() {
  ConfigEngine *engine = app_.Context().engine;
  const uint32_t arrays = std::min<uint32_t>(link_.m_DiskArrayCount, kMaxDiskArrays);
  if (engine) engine->Wizard().ExistingArraysForAdd = int(arrays);
  if (!engine) return;
  ExpandArrayInfo &expand = engine->Wizard().expand;
  for (uint32_t a = 0; a < arrays; ++a) {
    const DiskArrayRecord &array = link_.m_DiskArrays[a];
    bool starts = false, fits = true;
    int members = 0;
    for (const LogicalDriveRecord &drive : link_.m_LogicalDrives) {
      if (drive.span_count == 0 || drive.span_arrays[0] != a) continue;
      starts = true;
      members = drive.member_count;
      fits = fits && drive.span_count == 1 && (drive.raid & 0x7F) != 7 && members >= 2 &&
             members < d_.MaxDrivesPerArray;
    }
    const size_t count = std::min<size_t>(array.member_count, kMaxArrayMembers);
    bool online = true;
    uint32_t smallest = 0;
    for (size_t m = 0; m < count; ++m) {
      const ArrayMemberRecord &member = array.members[m];
      online = online && (d_.FsiMode ? (member.device[2] & 1) != 0 : member.device[3] == kOnlineOld);
      const int slot = d_.SlotOf(member.channel, member.target);
      const uint32_t size = slot < kMaxDevices ? d_.DeviceInfoTable[size_t(slot)].size : 0;
      if (m == 0 || size < smallest) smallest = size;
    }
    if (!starts || !fits || !online || expand.candidate_count >= kMaxArrays) continue;
    expand.candidate_arrays[size_t(expand.candidate_count++)] = uint8_t(a);
    expand.member_count[a] = members;
    expand.member_size[a] = smallest;
  }
}

// Older controllers with other than 16 targets keep a device at target 7
// the walk does not report; only a reply for that very address counts.
void CardModel::ReadTarget7() {
  for (int c = 0; c < d_.ChannelCount; ++c) {
    if (kTarget7 >= d_.TargetsPerChannel) break;
    if (link_.GetPhysDevInfoIoctl(uint8_t(controller), uint8_t(c), kTarget7, 0) != 0) continue;
    const std::span<const uint8_t> r = RecordOf(link_);
    if (proto::get_u16le(&r[kDevStatus]) != 0 || r[kDevChannel] != c || r[kDevTarget] != kTarget7) continue;
    CDiskItem &cell = DeviceCell(c, kTarget7);
    cell.present = 1;
    cell.channel = uint8_t(c);
    cell.target = kTarget7;
    cell.size = proto::get_u32le(&r[kDevBlocks]) >> 11;
    cell.display_kind = uint32_t(DisplayKindOf(r));
  }
}

} // namespace san
