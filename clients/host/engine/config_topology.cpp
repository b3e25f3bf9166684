/*
 * Turns one configuration group into lists of physical and RAID devices joined by plain pointers.
 * Load and LoadFromLastRead fetch the records and hand them to Parse, or go to
 * BuildFromOldInterface when the connection is not of the new kind. Parse walks the records in
 * order, resolves member numbers against the devices found so far, then has CountArrays count the
 * disk arrays. The two unique_ptr lists own the devices, so the pointers between them hold until
 * Reset. ReleaseGroup uses a topology of its own to find a group's drives before clearing the
 * group.
 */
#include "clients/host/engine/config_topology.h"

#include <algorithm>
#include <vector>

#include "clients/common/engine/config_group_parse.h"
#include "clients/host/engine/engine_types.h"
#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"

namespace host {

namespace {
// Room for the group read in Load: a 4-byte count followed by up to 16380 bytes of records.
constexpr size_t kGroupRecordSize = 16384;
// A RAID record takes 16 + 8 * members bytes, a physical one 16, and records of other types are
// stepped over as 8.
constexpr size_t kHeadSize = 16, kMemberSize = 8, kOtherSize = 8;
constexpr uint8_t kPhysicalType = 15;
constexpr uint8_t kSpannedType = 12;
constexpr uint32_t kFirstIntermediate = 0x8000;
constexpr uint32_t kFirstPhysical = 0xC000;
constexpr uint32_t kMemberState = 1;
constexpr uint32_t kSpareState = 33;

// RAID-device record types: the RAID codes and 12 (spanned).
bool IsRaidType(uint8_t type) { return IsFamilyRaidCode(type) || type == kSpannedType; }
} // namespace

// Looks at the device's own drives and one level of sub-devices, comparing device numbers rather
// than pointers.
bool CTopoRaidDevice::ContainsDrive(const CTopoPhysicalDevice &physical) const {
  auto holds = [&](const CTopoRaidDevice &d) {
    return std::any_of(d.m_Physical.begin(), d.m_Physical.end(),
                       [&](const CTopoPhysicalDevice *p) { return p->m_Device == physical.m_Device; });
  };
  return holds(*this) ||
         std::any_of(m_SubDevices.begin(), m_SubDevices.end(), [&](const CTopoRaidDevice *s) { return holds(*s); });
}

CConfigTopology::CConfigTopology(CServerConnection &connection, const ControllerViewTables *view)
    : connection_(&connection), view_(view) {}

CConfigTopology::~CConfigTopology() { Reset(); }

void CConfigTopology::Reset() {
  m_Spanned = 0;
  m_ArrayCount = 0;
  m_RaidDevices.clear();
  m_PhysicalDevices.clear();
}

// The early Reset means a failed read leaves an empty topology, not the previous group's. The
// group number plays no part on the old interface, where the whole logical-drive table is used.
int CConfigTopology::Load(uint16_t group) {
  Reset();
  if (connection_->m_ConfigKind != kConfigNew) return BuildFromOldInterface();
  std::vector<uint8_t> record(kGroupRecordSize);
  if (connection_->GetGroupConfInfo(group, record) != 0) return 0;
  // The byte count was checked against the record by the group read.
  const size_t n = std::min<size_t>(proto::get_u32le(record.data()), record.size() - 4);
  return Parse(std::span<const uint8_t>(record).subspan(4, n));
}

int CConfigTopology::LoadFromLastRead(uint16_t group) {
  Reset();
  if (connection_->m_ConfigKind != kConfigNew) return BuildFromOldInterface();
  const std::vector<uint8_t> *records = connection_->LastReadGroupRecords(group);
  return records ? Parse(*records) : 0;
}

// Resets by itself because callers may pass records directly. An empty span gives an empty
// topology and 1.
int CConfigTopology::Parse(std::span<const uint8_t> s) {
  Reset();
  size_t at = 0;
  auto malformed = [&] {
    Reset();
    connection_->m_LastFirmwareStatus = common::kThirdBadRecord;
    return 0;
  };
  // A skip over an unknown record may carry the offset past the end; the test then stops the walk,
  // so the subtraction below cannot wrap.
  while (at < s.size()) {
    // Each record's head, and its members, must lie inside the stream.
    const size_t left = s.size() - at;
    const uint8_t *r = s.data() + at;
    if (r[0] == kPhysicalType) {
      if (left < kHeadSize) return malformed();
      // State is byte 1, the number bytes 2-3 in little-endian order, the channel byte 9 and the
      // target byte 10.
      AddPhysical(r[1], proto::get_u16le(r + 2), r[9], r[10]);
      at += kHeadSize;
      continue;
    }
    if (!IsRaidType(r[0])) {
      at += kOtherSize;
      continue;
    }
    if (left < kHeadSize) return malformed();
    const size_t members = r[8];
    // A record without members or size ends the walk; what came before stays.
    if (members == 0 || proto::get_u32le(r + 4) == 0) break;
    // Dividing the remaining bytes gives how many whole members fit: with 40 bytes left, (40 - 16)
    // / 8 = 3, so a count of 4 is malformed.
    if ((left - kHeadSize) / kMemberSize < members) return malformed();
    auto device = std::make_unique<CTopoRaidDevice>();
    device->m_Device = proto::get_u16le(r + 2);
    if (r[0] == kSpannedType) m_Spanned = 1;
    for (size_t m = 0; m < members; ++m) {
      // The number sits 2 bytes into the member entry, so member 1's is read at offset 16 + 8 + 2
      // = 26.
      const uint32_t number = proto::get_u16le(r + kHeadSize + kMemberSize * m + 2);
      // Members name earlier records; one that names none is dropped.
      if (number >= kFirstPhysical) {
        if (CTopoPhysicalDevice *p = FindPhysicalDevice(number)) device->m_Physical.push_back(p);
      } else if (CTopoRaidDevice *sub = FindLogicalDevice(number)) {
        device->m_SubDevices.push_back(sub);
      }
    }
    // Listed after its members are resolved, so a record that names its own number cannot become
    // its own sub-device.
    m_RaidDevices.push_back(std::move(device));
    at += kHeadSize + kMemberSize * members;
  }
  CountArrays();
  return 1;
}

// Takes the first drive of a logical device, or of its first span, to stand for its array. If a
// device collected earlier contains that drive, both lie on the same array: two logical devices on
// drives A and B count once. Devices without drives are passed over.
void CConfigTopology::CountArrays() {
  std::vector<const CTopoRaidDevice *> collected;
  for (const auto &device : m_RaidDevices) {
    if (device->m_Device >= kFirstIntermediate) continue;
    const CTopoRaidDevice &holder = device->HasSubDevices() ? *device->m_SubDevices.front() : *device;
    if (holder.m_Physical.empty()) continue;
    const CTopoPhysicalDevice &drive = *holder.m_Physical.front();
    if (std::none_of(collected.begin(), collected.end(),
                     [&](const CTopoRaidDevice *d) { return d->ContainsDrive(drive); }))
      collected.push_back(device.get());
  }
  m_ArrayCount = uint32_t(collected.size());
}

// Numbers the devices itself, since the tables hold none: logical devices by table index, spans
// from 0x8000 and drives from 0xC000. The counters run on across logical drives, so two drives of
// two spans each use 0x8000 to 0x8003. m_ArrayCount stays 0.
int CConfigTopology::BuildFromOldInterface() {
  Reset();
  uint32_t next_physical = kFirstPhysical, next_intermediate = kFirstIntermediate;
  const CServerConnection &c = *connection_;
  for (size_t i = 0; i < c.m_LogicalDriveCount && i < kMaxLogicalDrives; ++i) {
    const LogicalDriveRecord &drive = c.m_LogicalDrives[i];
    auto logical = std::make_unique<CTopoRaidDevice>();
    logical->m_Device = uint32_t(i);
    CTopoRaidDevice *device = logical.get();
    m_RaidDevices.push_back(std::move(logical));
    const size_t spans = std::min<size_t>(drive.span_count, kMaxDriveSpans);
    // Span k's intermediate device, by the disk array it lies on.
    std::vector<std::pair<uint32_t, CTopoRaidDevice *>> by_array;
    // With fewer than two spans no intermediate devices are made, and the drives hang directly on
    // the logical device.
    if (spans >= 2)
      for (size_t k = 0; k < spans; ++k) {
        auto span = std::make_unique<CTopoRaidDevice>();
        span->m_Device = next_intermediate++;
        // The raw pointers must be taken before the move below, which empties span.
        device->m_SubDevices.push_back(span.get());
        by_array.emplace_back(drive.span_arrays[k], span.get());
        m_RaidDevices.push_back(std::move(span));
      }
    for (size_t m = 0; m < drive.member_count && m < kMaxDriveMembers; ++m) {
      const DriveMemberRecord &member = drive.members[m];
      // A drive shared by several logical drives is added once and reused, which keeps the pointer
      // comparison in HaveSameMembers valid.
      CTopoPhysicalDevice *p = FindPhysicalByAddress(member.channel, member.target);
      if (!p) p = &AddPhysical(kMemberState, next_physical++, member.channel, member.target);
      if (spans < 2) {
        device->m_Physical.push_back(p);
        continue;
      }
      // The member's disk-array index names its span; a member on no span of
      // this drive is dropped.
      const auto span = std::find_if(by_array.begin(), by_array.end(),
                                     [&](const auto &e) { return e.first == member.array_index; });
      if (span != by_array.end()) span->second->m_Physical.push_back(p);
    }
  }
  if (view_) {
    const int channels = view_->limits.channel_count, targets = view_->limits.targets_per_channel;
    for (int ch = 0; ch < channels; ++ch)
      for (int t = 0; t < targets && t < int(kDriveItemTargets); ++t) {
        // Rows of the item table are kDriveItemTargets wide however few targets the controller
        // has, so the index uses that width and not the target limit.
        const size_t index = size_t(ch) * kDriveItemTargets + size_t(t);
        if (index >= view_->drive_items.size()) continue;
        const CDiskItem &item = view_->drive_items[index];
        if (item.present && item.state == kDriveHotSpare)
          AddPhysical(kSpareState, next_physical++, uint32_t(ch), uint32_t(t));
      }
  }
  return 1;
}

// The returned reference is to the heap object, so it stays good while the list grows and until
// Reset.
CTopoPhysicalDevice &CConfigTopology::AddPhysical(uint32_t state, uint32_t number, uint32_t channel,
                                                  uint32_t target) {
  auto p = std::make_unique<CTopoPhysicalDevice>();
  p->m_State = state;
  p->m_Device = number;
  p->m_Channel = channel;
  p->m_Target = target;
  m_PhysicalDevices.push_back(std::move(p));
  return *m_PhysicalDevices.back();
}

CTopoPhysicalDevice *CConfigTopology::FindPhysicalDevice(uint32_t number) const {
  for (const auto &p : m_PhysicalDevices)
    if (p->m_Device == number) return p.get();
  return nullptr;
}

// Finds intermediate devices as well as logical ones, because both kinds share m_RaidDevices.
CTopoRaidDevice *CConfigTopology::FindLogicalDevice(uint32_t number) const {
  for (const auto &d : m_RaidDevices)
    if (d->m_Device == number) return d.get();
  return nullptr;
}

CTopoPhysicalDevice *CConfigTopology::FindPhysicalByAddress(uint32_t channel, uint32_t target) const {
  for (const auto &p : m_PhysicalDevices)
    if (p->m_Channel == channel && p->m_Target == target) return p.get();
  return nullptr;
}

int32_t CConfigTopology::FindDeviceByAddress(uint32_t channel, uint32_t target) const {
  const CTopoPhysicalDevice *p = FindPhysicalByAddress(channel, target);
  return p ? int32_t(p->m_Device) : -1;
}

// Compares pointers in order, so both devices must come from the same topology, and the same
// drives listed in another order count as different.
bool CConfigTopology::HaveSameMembers(const CTopoRaidDevice &a, const CTopoRaidDevice &b) {
  return a.m_Physical == b.m_Physical;
}

int ReleaseGroup(CServerConnection &c, uint16_t group) {
  CConfigTopology topology(c);
  // Loaded without a view, so an old-interface topology holds member drives alone here. A group
  // without drives is refused because the clear below needs a drive number.
  if (!topology.Load(group) || topology.m_PhysicalDevices.empty()) return -1;
  for (const auto &p : topology.m_PhysicalDevices)
    for (size_t i = 0; i < c.m_HotSpareCount && i < kMaxHotSpares; ++i)
      if (c.m_HotSpares[i].m_Device == p->m_Device && !c.m_HotSpares[i].m_InUse) c.m_HotSpares[i].m_Released = 1;
  // The group is named to the clear by the device number of its first physical device, not by the
  // group number.
  return c.ClearConfGroup(uint16_t(topology.m_PhysicalDevices.front()->m_Device));
}

} // namespace host
