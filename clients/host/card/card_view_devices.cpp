// The controller view's device load: the configuration read, the walk of
// the server's devices into the device table, the drive items and the
// highest-LUN map, and the expansion candidates with the application's two
// expansion flags.
#include <algorithm>
#include <cstring>

#include "clients/common/engine/device_states.h"
#include "clients/host/engine/config_engine.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/card/card_view_model.h"
#include "clients/host/card/card_view_queries.h"
#include "clients/host/card/device_display_kind.h"
#include "clients/host/engine/wizard_record.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace host {

using proto::get_u16le;
using proto::get_u32le;

namespace {

// qrc_physdev_stat_s (GetPhysDevInfoIoctl, at buffer byte 32): offsets.
constexpr size_t kDevStatus = 0, kDevChannel = 9, kDevTarget = 10, kDevType = 16, kDevState = 22, kDevFlags = 23,
                 kDevByte31 = 31, kDevHighestLun = 34, kDevBlocks = 76, kDevVendor = 108, kDevProduct = 116,
                 kDevRevision = 132;
constexpr size_t kWarningCounters[] = {44, 48, 52}, kFailureCounters[] = {56, 60, 64};
constexpr uint8_t kConfiguredBit = 0x01;
constexpr uint32_t kSmallestListed = 4096; // blocks: smaller devices get no table entry
constexpr uint8_t kLegacyOnline = 3, kLegacyStandby = 16, kLegacyUnconfigured = 4;
constexpr int kFirstExpandFirmware = 808;
constexpr uint8_t kJbod = 7;
constexpr int kNarrowBusTargets = 16;
constexpr uint8_t kControllerTarget = 7; // the controller's own position on a narrow bus

// SCSI peripheral device types (SPC-3, INQUIRY byte 0), and the daemon's
// codes for the host and a controller's own entry.
constexpr uint8_t kTypeDisk = 0, kTypeTape = 1, kTypeProcessor = 3, kTypeCdRom = 5, kTypeArrayController = 12,
                  kTypeEnclosure = 13, kTypeHostA = 199, kTypeHostB = 204;

const uint8_t *Record(const CServerConnection &c) { return &c.m_Buffer[proto::kRioRecord]; }

bool AnyCounter(const uint8_t *r, const size_t (&at)[3]) {
  return std::any_of(std::begin(at), std::end(at), [&](size_t o) { return get_u32le(r + o) != 0; });
}

} // namespace

int CardViewModel::DisplayKindOf(const uint8_t *r) const { return GetDeviceInfoDisplayKind(r, link_.m_NewInterface != 0); }

int GetDeviceInfoDisplayKind(const uint8_t *r, bool new_interface) {
  switch (r[kDevType]) {
  case kTypeDisk:
    return (r[kDevFlags] & kConfiguredBit) ? GetDeviceDisplayKind(r[kDevState], new_interface) : kDisplayUnconfigured;
  case kTypeTape: return 12;
  case kTypeProcessor: return AnyCounter(r, kFailureCounters) ? 15 : AnyCounter(r, kWarningCounters) ? 14 : 13;
  case kTypeCdRom: return 11;
  case kTypeArrayController: return 17;
  case kTypeEnclosure: return 18;
  case kTypeHostA:
  case kTypeHostB: return 16;
  default: return 19;
  }
}

int CardViewModel::LoadPhysicalDevices() {
  data.total_physical_mb = 0;
  const uint32_t drives = data.logical_drive_count;
  if (int(link_.m_FirmwareNumber) < kFirstExpandFirmware || int(drives) >= data.limits.max_logical_drives) {
    app_.m_ExpandManualAllowed = 0;
    app_.m_ExpandAutoAllowed = 0;
  }
  const bool has_drives = IsArrayController() && drives != 0;
  if (has_drives && link_.ReadConfiguration(ControllerNumber()) != 0) {
    ReportConnectError();
    return -1;
  }
  data.disk_device_count = 0;
  data.devices = {};
  data.highest_lun = {};
  for (CDiskItem &item : data.drive_items) item = CDiskItem{};

  data.channel_flag_bytes = {};
  data.channel_flags = 0;
  if (IsFirmwareNewerThan609(data) && link_.GetControllerInfo() == 0) {
    const uint8_t *d = &link_.m_Buffer[proto::kNcmdData];
    for (int c = 0; c < data.limits.channel_count && c < kViewChannelFlags; ++c) {
      data.channel_flag_bytes[size_t(c)] = d[info::kChannelFlags + size_t(c)];
      if (TestChannelBit1(data, c)) data.channel_flags |= 1u << c;
    }
  }
  if (!entries_.empty() && size_t(data.controller_index) < entries_.size()) {
    const ControllerListEntry &e = entries_[size_t(data.controller_index)];
    data.controller_name = e.model.data();
    data.controller_type = e.type_code;
  }

  ScanDevices();

  int manual_fit = 0, auto_fit = 0;
  if (has_drives) {
    CollectExpansionCandidates(manual_fit, auto_fit);
  } else {
    link_.m_DiskArrayCount = 0;
    link_.m_LogicalDriveCount = 0;
    app_.m_ExpandManualAllowed = 0;
    app_.m_ExpandAutoAllowed = 0;
  }
  if (data.limits.targets_per_channel < kNarrowBusTargets) ReadTarget7();
  if (manual_fit == 0) app_.m_ExpandManualAllowed = 0;
  if (auto_fit == 0) app_.m_ExpandAutoAllowed = 0;
  return 0;
}

// Asks for the first device at or after each address; the server names
// the device it found. A failing or refused request ends the scan, and so
// does a reply outside the view's geometry or not after the address asked
// (which would loop); what was read stays.
void CardViewModel::ScanDevices() {
  int channel = 0, target = 0;
  while (channel < data.limits.channel_count) {
    if (link_.GetPhysDevInfoIoctl(ControllerNumber(), uint8_t(channel), uint8_t(target), 0) != 0) return;
    const uint8_t *r = Record(link_);
    if (get_u32le(r + kDevStatus) != 0) return;
    const int found_channel = r[kDevChannel], found_target = r[kDevTarget];
    if (found_channel < channel || (found_channel == channel && found_target < target)) return;
    if (found_channel >= data.limits.channel_count || found_target >= data.limits.targets_per_channel) return;
    FillDevice(r);
    channel = found_channel;
    target = found_target + 1;
    if (target > 255) return; // the next address does not fit the request's byte
  }
}

void CardViewModel::FillDevice(const uint8_t *r) {
  const int channel = r[kDevChannel], target = r[kDevTarget];
  const int cell = data.CellOf(channel, target);
  const uint32_t blocks = get_u32le(r + kDevBlocks);
  const uint8_t state = r[kDevState], type = r[kDevType];
  const bool configured = (r[kDevFlags] & kConfiguredBit) != 0;
  const bool new_interface = link_.m_NewInterface != 0;
  if (blocks > kSmallestListed) {
    PhysicalDeviceEntry &e = data.devices[size_t(cell)];
    e.present = 1;
    e.size = blocks;
    e.state = !configured ? kLegacyUnconfigured : new_interface ? common::ConvertDeviceStateToLegacy(state) : state;
    e.device_type = type;
    std::memcpy(e.revision.data(), r + kDevRevision, 4);
    std::memcpy(e.vendor.data(), r + kDevVendor, 8);
    std::memcpy(e.product.data(), r + kDevProduct, 16);
  }
  const int kind = DisplayKindOf(r);
  if (kind == kDisplayUnconfigured && type == kTypeDisk) data.unconfigured_disk = 1;
  const bool standby = !new_interface && state == kLegacyStandby;
  if (configured && !standby) data.total_physical_mb += blocks >> 11;
  if (type == kTypeDisk) {
    data.highest_lun[size_t(cell)] = r[kDevHighestLun];
    ++data.disk_device_count;
  }
  CDiskItem &item = data.DriveItem(channel, target);
  item = CDiskItem{};
  item.present = 1;
  item.channel = channel;
  item.target = target;
  const DiskArrayRecord *array = link_.FindArrayOfDevice(link_.m_DiskArrayCount, uint8_t(channel), uint8_t(target));
  if (array) {
    item.array = array->index;
    for (size_t i = 0; i < array->member_count && i < array->members.size(); ++i)
      if (array->members[i].channel == channel && array->members[i].target == target) item.place = int32_t(i);
  }
  item.size = blocks >> 11;
  item.state = kind;
  item.status_mark = r[kDevByte31];
  item.shared = TestChannelBit1(data, channel);
}

// A disk array may grow when logical drives lie on it, each spanning only
// it with a drive count the array can still grow past (JBOD only in shared
// mode), and all its members are online. The expansion record keeps eight
// candidates, by array number.
void CardViewModel::CollectExpansionCandidates(int &manual_fit, int &auto_fit) {
  ExpandArrayInfo &expand = TheWizard().expand;
  expand.expandable_count = 0;
  const uint32_t arrays = std::min<uint32_t>(link_.m_DiskArrayCount, kMaxDiskArrays);
  const uint32_t drives = std::min<uint32_t>(link_.m_LogicalDriveCount, kMaxLogicalDrives);
  const bool shared = IsFirmwareNewerThan609(data) != 0;
  const int max_drives = data.limits.max_array_drives;
  const bool new_interface = link_.m_NewInterface != 0;
  for (uint32_t k = 0; k < arrays; ++k) {
    bool lies = false, fits = true;
    uint32_t drive_count = 0;
    for (uint32_t i = 0; i < drives; ++i) {
      const LogicalDriveRecord &ld = link_.m_LogicalDrives[i];
      if (ld.span_count == 0 || ld.span_arrays[0] != k) continue;
      lies = true;
      const int n = ld.member_count;
      const bool shared_fit = shared && ld.span_count == 1 && n >= 1 && n < max_drives;
      const bool plain_fit = ld.span_count == 1 && (ld.raid & 0x7F) != kJbod && n >= 2 && n < max_drives;
      fits = fits && (shared_fit || plain_fit);
      drive_count = uint32_t(n);
    }
    const DiskArrayRecord &array = link_.m_DiskArrays[k];
    const size_t members = std::min<size_t>(array.member_count, kMaxArrayMembers);
    bool online = true;
    uint32_t smallest = 0;
    for (size_t m = 0; m < members; ++m) {
      const ArrayMemberRecord &member = array.members[m];
      online = online && (new_interface ? (member.device[2] & 1) != 0 : member.device[3] == kLegacyOnline);
      const int cell = data.CellOf(member.channel, member.target);
      const uint32_t size = cell >= 0 && cell < kMaxSlots ? data.devices[size_t(cell)].size : 0;
      if (m == 0 || size < smallest) smallest = size;
    }
    if (!lies || !fits || !online) continue;
    if (expand.expandable_count >= expand.expandable_arrays.size() || k >= expand.member_size.size()) continue;
    expand.expandable_arrays[expand.expandable_count++] = uint8_t(k);
    expand.member_count[k] = drive_count;
    expand.member_size[k] = smallest;
  }
  if (expand.expandable_count == 0) return;
  for (const PhysicalDeviceEntry &e : data.devices) {
    if (!e.present || e.device_type != kTypeDisk) continue;
    bool big_enough = false;
    for (uint32_t i = 0; i < expand.expandable_count; ++i)
      big_enough = big_enough || e.size >= expand.member_size[expand.expandable_arrays[i]];
    if (!big_enough) continue;
    if (e.state == kLegacyUnconfigured) {
      ++manual_fit;
      ++auto_fit;
    } else if (e.state == kLegacyStandby) {
      ++manual_fit;
    }
  }
}

// On a narrow bus the controller sits at target 7, which the scan does not
// report; only a reply for that very address counts.
void CardViewModel::ReadTarget7() {
  if (kControllerTarget >= data.limits.targets_per_channel) return;
  for (int c = 0; c < data.limits.channel_count; ++c) {
    if (link_.GetPhysDevInfoIoctl(ControllerNumber(), uint8_t(c), kControllerTarget, 0) != 0) continue;
    const uint8_t *r = Record(link_);
    if (get_u32le(r + kDevStatus) != 0 || r[kDevChannel] != c || r[kDevTarget] != kControllerTarget) continue;
    CDiskItem &item = data.DriveItem(c, kControllerTarget);
    item = CDiskItem{};
    item.present = 1;
    item.channel = c;
    item.target = kControllerTarget;
    item.size = get_u32le(r + kDevBlocks) >> 11;
    item.state = DisplayKindOf(r);
  }
}

} // namespace host
