// Online expansion of a disk array. On the new interface the added drives
// go as physical records with temporary numbers, followed either by the
// planned layout of every logical drive on the array (EXPAND_MOVE_COPY,
// action 1: the controller places the members) or by each logical drive's
// own records grown by the added drives (ZOVA). Older firmware starts each
// added drive and sends the expansion block (opcode 42).
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "clients/common/engine/config_stream.h"
#include "clients/common/engine/raid_arithmetic.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/link/expand_array_info.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace host {

namespace stream = common::stream;

namespace {

constexpr size_t kSendLimit = 7920; // as the configuration writes' sends
constexpr uint16_t kFirstTempPhysical = 0xFFFF;
constexpr uint8_t kMemberState = 1;
constexpr uint8_t kRecordState = 1;
constexpr uint8_t kGrowArray = 1; // EXPAND_MOVE_COPY action
constexpr uint8_t kInitialiseFlag = 0x80; // record byte 11
constexpr uint8_t kStartForExpansion = 255;
// The old-interface expansion block: 0 added drives, 1 flags, from 8 the
// channel and target of each added drive.
constexpr size_t kOldExpandSize = CServerConnection::kOldExpandSize;
constexpr size_t kOldMaxAdded = (kOldExpandSize - 8) / 2;
constexpr uint8_t kOldAddsDrive = 0x01, kOldInitialises = 0x02;

uint32_t UsableSize(const ConfigWriteContext &context, size_t slot) {
  return slot < context.usable_sizes.size() ? context.usable_sizes[slot] : 0;
}

// The added drives' physical records (state 1, temporary numbers counting
// down from 0xFFFF); their numbers in order. False when a slot lies past
// the channels a record can name.
bool AddedDrives(stream::Writer &w, std::span<const uint16_t> cells, const ConfigWriteContext &context,
                 uint8_t controller, std::vector<uint16_t> &numbers) {
  const uint32_t tpc = context.targets_per_channel;
  if (tpc == 0) return false;
  uint16_t next = kFirstTempPhysical;
  for (uint16_t cell : cells) {
    if (cell / tpc > 0xFF) return false;
    w.Device(kMemberState, next, UsableSize(context, cell), controller, uint8_t(cell / tpc), uint8_t(cell % tpc), 0);
    numbers.push_back(next--);
  }
  return true;
}

// A logical drive of the array as it lies once the array grows.
struct Growth {
  stream::Record record; // as the controller gave it
  uint32_t start;        // its members' first block afterwards
  uint32_t per_member;   // blocks on each member afterwards
};

// Where the grown drives lie: each keeps its usable size over the grown
// member count (RAID 3 and 5 over n - 1 data members, the others over all
// n), which is how the wizard counts the space the expansion adds; they
// follow one another, in the order they lay, from the lowest start they
// had. Returns the end of the last one.
uint64_t LayOutGrowth(std::vector<Growth> &grown, uint32_t n) {
  std::vector<Growth *> by_start;
  for (Growth &g : grown) by_start.push_back(&g);
  std::stable_sort(by_start.begin(), by_start.end(), [](const Growth *a, const Growth *b) {
    return a->record.members.front().start < b->record.members.front().start;
  });
  uint64_t next = by_start.front()->record.members.front().start;
  for (Growth *g : by_start) {
    const stream::Record &r = g->record;
    g->start = uint32_t(std::min<uint64_t>(next, common::kMaxBlocks));
    g->per_member = common::PerDriveSizeAfterGrowth(r.per_member, uint32_t(r.members.size()), n, r.type, false, 0);
    next += g->per_member;
  }
  return next;
}

} // namespace

int CServerConnection::BuildNewConfiguration(std::span<const uint16_t> new_cells, uint32_t total_drives,
                                             uint8_t channel, uint8_t target, const ConfigWriteContext &context) {
  if (new_cells.empty() || new_cells.size() > 0xFF || total_drives == 0 || total_drives > 0xFF) return -2;
  std::vector<uint8_t> data(4, 0);
  data[0] = uint8_t(new_cells.size());
  stream::Writer w;
  std::vector<uint16_t> numbers;
  if (!AddedDrives(w, new_cells, context, App().m_CurrentController.load(), numbers)) return -2;
  data.insert(data.end(), w.Bytes().begin(), w.Bytes().end());
  w.Clear();
  uint8_t drives = 0;
  for (const LogicalDriveEntry &e : context.plan) {
    if (e.state == 0) continue;
    const uint8_t flags = e.write_policy ? stream::kWriteBackFlag : 0;
    w.Head(e.raid & common::kRaidCodeMask, kRecordState, uint16_t(e.number), e.logical_size, uint8_t(total_drives),
           common::HighestBitIndex(2u * e.stripe_kb), common::HighestBitIndex(2u * e.cache_line_kb), flags,
           e.raw_size / total_drives);
    // The controller places the members.
    for (uint32_t m = 0; m < total_drives; ++m) w.AddMember(0, 0, 0);
    ++drives;
  }
  data.push_back(drives);
  data.insert(data.end(), 3, 0);
  data.insert(data.end(), w.Bytes().begin(), w.Bytes().end());
  if (drives == 0 || data.size() > kSendLimit) return -2;
  const uint16_t device = TranslatePhysDevToRaidDev(channel, target);
  if (device == kNoRaidDevice) return -2;
  return ExpandMoveCopy(device, kGrowArray, data);
}

int CServerConnection::WriteNewConfigurationCmd(uint8_t controller, const ExpandArrayInfo &info,
                                                const ConfigWriteContext &context) {
  const size_t added = info.added_count;
  if (added == 0 || added > info.added_slots.size() || info.resulting_count == 0 || info.resulting_count > 0xFF)
    return -2;
  const std::span<const uint16_t> cells(info.added_slots.data(), added);
  if (!m_NewInterface) return ExpandOldArray(controller, info, cells, context);

  const uint8_t chosen = info.last_logical_drive;
  if (chosen >= kMaxLogicalDrives || m_LogicalDrives[chosen].span_count == 0) return -2;
  const uint32_t array = m_LogicalDrives[chosen].span_arrays[0];
  const uint32_t n = info.resulting_count;
  stream::Writer w;
  std::vector<uint16_t> numbers;
  if (!AddedDrives(w, cells, context, controller, numbers)) return -2;
  // Pieces of drives that do not grow (a span on this array that is not
  // their first) stay where they lie.
  uint64_t kept_end = 0;
  std::vector<Growth> grown;
  for (size_t k = 0; k < kMaxLogicalDrives; ++k) {
    const LogicalDriveRecord &drive = m_LogicalDrives[k];
    if (drive.span_count == 0) continue;
    if (drive.span_arrays[0] != array) {
      for (size_t i = 0; i < drive.member_count && i < kMaxDriveMembers; ++i)
        if (drive.members[i].array_index == array)
          kept_end = std::max(kept_end, uint64_t(drive.members[i].start) + drive.members[i].size);
      continue;
    }
    // A drive left out would be neither grown nor counted: nothing is sent.
    if (const int status = GetDevConfInfo(uint16_t(k)); status != 0) return status;
    // ReadRecord checks the member count against the bytes first.
    std::optional<stream::Record> record =
        stream::ReadRecord(std::span<const uint8_t>(m_Buffer).subspan(proto::kNcmdData), 0);
    // Its members and the added drives must make the count asked for.
    if (!record || record->IsDevice() || record->members.empty() || record->members.size() + numbers.size() != n)
      return -2;
    grown.push_back({std::move(*record), 0, 0});
  }
  if (grown.empty()) return -2;
  const uint64_t used_end = std::max(kept_end, LayOutGrowth(grown, n));
  for (const Growth &g : grown) {
    const stream::Record &r = g.record;
    // A grown mirror becomes RAID 0+1, a grown JBOD RAID 0.
    uint8_t raid = r.type;
    if (raid == common::kRaid1) raid = common::kRaid0Plus1;
    else if (raid == common::kRaidJbod) raid = common::kRaid0;
    w.Head(raid, r.state, r.id, r.size, uint8_t(n), r.stripe_code, r.cache_line_code, r.flags, g.per_member);
    for (const stream::Member &m : r.members) w.AddMember(m.state, m.id, g.start);
    for (uint16_t number : numbers) w.AddMember(kMemberState, number, g.start);
  }
  if (used_end > common::kMaxBlocks) return -2;
  if (info.expansion_row_added) {
    // The new logical drive takes the next free number and the members of
    // the first grown drive, in the space after the grown drives, never
    // past the end of the array's smallest member.
    size_t number = 0;
    while (number < kMaxLogicalDrives && m_LogicalDrives[number].span_count != 0) ++number;
    if (number == kMaxLogicalDrives) return -2;
    const uint32_t member_end = info.target_array < info.member_size.size() ? info.member_size[info.target_array] : 0;
    uint64_t per_member = info.expansion_capacity / n;
    if (member_end != 0) per_member = std::min<uint64_t>(per_member, member_end > used_end ? member_end - used_end : 0);
    if (per_member == 0) return -2;
    const uint8_t raid = info.raid & common::kRaidCodeMask;
    const uint32_t size = common::PhysToLogCapacity(uint32_t(per_member * n), raid, n);
    const uint8_t flags = uint8_t(((info.raid & common::kWriteBackBit) ? stream::kWriteBackFlag : 0) |
                                  (info.initialise ? kInitialiseFlag : 0));
    const stream::Record &first = grown.front().record;
    w.Head(raid, kRecordState, uint16_t(number), size, uint8_t(n), first.stripe_code, first.cache_line_code, flags,
           uint32_t(per_member));
    for (const stream::Member &m : first.members) w.AddMember(m.state, m.id, uint32_t(used_end));
    for (uint16_t id : numbers) w.AddMember(kMemberState, id, uint32_t(used_end));
  }
  if (w.size() > kSendLimit) return -2;
  return ZovaCommand(w.Bytes(), chosen);
}

int CServerConnection::ExpandOldArray(uint8_t controller, const ExpandArrayInfo &info,
                                      std::span<const uint16_t> cells, const ConfigWriteContext &context) {
  const uint32_t tpc = context.targets_per_channel;
  if (tpc == 0 || cells.size() > kOldMaxAdded) return -2;
  std::array<uint8_t, kOldExpandSize> block{};
  block[0] = uint8_t(cells.size());
  if (info.expansion_row_added) block[1] = uint8_t(kOldAddsDrive | (info.initialise ? kOldInitialises : 0));
  for (size_t i = 0; i < cells.size(); ++i) {
    const uint8_t channel = uint8_t(cells[i] / tpc), target = uint8_t(cells[i] % tpc);
    if (StartDeviceCmd(controller, channel, target, kStartForExpansion) != 0) return -2;
    block[8 + 2 * i] = channel;
    block[9 + 2 * i] = target;
  }
  return SendOldExpansion(controller, info.target_array, info.raid & common::kRaidCodeMask, block);
}

} // namespace host
