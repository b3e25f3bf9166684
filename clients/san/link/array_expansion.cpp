// Online expansion of a disk array: on old controllers the added drives are
// started and the expansion block goes with opcode 42; on new-interface
// controllers the expanded logical drives' records go to the controller in
// one ZOVA stream.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "clients/san/link/config_stream.h"
#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace san {

using proto::get_u32le;
using proto::put_u32le;

namespace {

constexpr uint8_t kOpExpand = 42;
constexpr uint8_t kStartForExpansion = 0x10;
constexpr int kOldMaxNewDrives = 6;
constexpr size_t kExpandBlockSize = 32;
constexpr size_t kDevConfSize = 4096;
constexpr uint16_t kFirstTemporaryDevice = 0xFFFF; // temporary numbers of new disks count down
constexpr uint8_t kAddedMemberState = 1;

constexpr char kTooMany[] = "Expand Array: Too Many Physical Drives Selected, 6 max.";
constexpr char kFailedToStart[] = "Expand Array: Physical Drive %x:%x failed to start. Aborting operation.";

// Per-drive size of a drive of count drives holding size usable blocks, and
// the other way; false when the count cannot hold the RAID level or the
// result passes 32 bits.
bool UsableFromPerDrive(uint8_t raid, uint32_t per_drive, int count, uint32_t &size) {
  uint64_t v = 0;
  switch (raid) {
  case 0: v = uint64_t(per_drive) * count; break;
  case 3:
  case 5:
    if (count < 2) return false;
    v = uint64_t(per_drive) * (count - 1);
    break;
  case 6: v = uint64_t(per_drive) * count / 2; break;
  default: return false;
  }
  if (count < 1 || v > UINT32_MAX) return false;
  size = uint32_t(v);
  return true;
}

bool PerDriveFromUsable(uint8_t raid, uint32_t size, int count, uint32_t &per_drive) {
  if (count < 1) return false;
  switch (raid) {
  case 0: per_drive = size / count; return true;
  case 3:
  case 5:
    if (count < 2) return false;
    per_drive = size / (count - 1);
    return true;
  case 6: {
    const uint64_t v = uint64_t(size) * 2 / count;
    if (v > UINT32_MAX) return false;
    per_drive = uint32_t(v);
    return true;
  }
  default: return false;
  }
}

// A new logical drive's size field from its requested size.
bool NewDriveSize(uint8_t raid, uint32_t size, int count, uint32_t &out) {
  switch (raid) {
  case 0: out = size; return true;
  case 3:
  case 5:
    if (count < 2) return false;
    out = uint32_t(uint64_t(size) / count * (count - 1));
    return true;
  case 6: return PerDriveFromUsable(6, size, count, out);
  default: out = size; return true;
  }
}

} // namespace

int CServerConnection::ExpandArray(const WizardState &wizard, const LogicalDriveTable &planned, uint8_t controller) {
  const ExpandArrayInfo &x = wizard.expand;
  const int targets = m_TargetsPerChannel;
  // The pages' counts and slots must fit their tables and the controller.
  if (x.new_drive_count < 0 || x.new_drive_count > kMaxExpandDrives || x.drive_count_after < 1 ||
      x.drive_count_after > kMaxExpandDrives || x.size_index >= kMaxExpandDrives || targets == 0 ||
      x.logical_drive >= kMaxLogicalDrives) {
    RefuseUnsent();
    return m_NewInterface ? 1 : -2;
  }
  for (int i = 0; i < x.new_drive_count; ++i)
    if (x.new_slots[i] / targets > 255) {
      RefuseUnsent();
      return m_NewInterface ? 1 : -2;
    }
  const bool capacity = wizard.wizard_mode == kWizardCapacityExpansion;

  if (!m_NewInterface) {
    int count = x.new_drive_count;
    if (count > kOldMaxNewDrives) {
      ShowBox(kTooMany, plat::BoxIcon::Information);
      count = kOldMaxNewDrives;
    }
    std::array<uint8_t, kExpandBlockSize> block{};
    for (int i = 0; i < count; ++i) {
      const uint8_t channel = uint8_t(x.new_slots[i] / targets), target = uint8_t(x.new_slots[i] % targets);
      if (StartDeviceCmd(controller, channel, target, kStartForExpansion) != 0) {
        char text[120];
        std::snprintf(text, sizeof text, kFailedToStart, unsigned(channel), unsigned(target));
        ShowBox(text, plat::BoxIcon::Error);
        return -2;
      }
      block[20 + 2 * i] = channel;
      block[21 + 2 * i] = target;
    }
    block[3] = 28;
    block[4] = x.logical_drive;
    if (capacity) {
      block[5] = 0x01;
    } else {
      block[5] = 0x02;
      if (x.create_new) {
        block[5] |= 0x04;
        if (x.new_drive_second_flag) block[5] |= 0x08;
        block[6] = x.new_drive_raid & 0x7F;
        block[12] = (x.new_drive_raid & 0x80) ? 1 : 0;
      }
    }
    block[7] = 15;
    block[14] = uint8_t(count);
    OldRequest r;
    r.opcode = kOpExpand;
    r.controller = controller;
    r.direction = kDirToController;
    r.out = block;
    return StartOrExpandResult(ExchangeOldCommand(r));
  }

  // New interface: the records of every logical drive on the array.
  const LogicalDriveRecord &expanded = m_LogicalDrives[x.logical_drive];
  if (expanded.span_count == 0) {
    RefuseUnsent();
    return 1;
  }
  const uint32_t array = expanded.span_arrays[0];
  const int count = x.drive_count_after;
  // The added drives' member entries name their device ids. A disk in no
  // configuration has none to translate: it goes first as a physical
  // record with a temporary number, as the configuration writes send new
  // disks, and the controller takes it into the array's group.
  stream::Writer out;
  std::vector<uint16_t> new_ids;
  uint16_t next_temporary = kFirstTemporaryDevice;
  for (int i = 0; i < x.new_drive_count; ++i) {
    const uint8_t channel = uint8_t(x.new_slots[i] / targets), target = uint8_t(x.new_slots[i] % targets);
    uint16_t id = TranslatePhysDevToRaidDev(channel, target);
    if (id == stream::kUnknownDevice) {
      id = next_temporary--;
      out.Device(kAddedMemberState, id, x.member_size[array % x.member_size.size()], controller, channel, target, 0);
    }
    new_ids.push_back(id);
  }

  std::vector<stream::Member> remembered;
  uint32_t offset = 0;
  for (size_t k = 0; k < kMaxLogicalDrives; ++k) {
    const LogicalDriveRecord &drive = m_LogicalDrives[k];
    if (drive.span_count == 0 || drive.span_arrays[0] != array) continue;
    // Every drive on the array must be described, or the expansion would
    // drop it: nothing is sent then.
    if (GetDevConfInfo(uint16_t(k)) != 0) return 1;
    const size_t moved = std::min<size_t>(get_u32le(&m_Buffer[96]), kDevConfSize);
    std::optional<stream::Record> record =
        stream::ReadRecord(std::span<const uint8_t>(&m_Buffer[proto::kNcmdData], moved), 0);
    if (!record || record->IsDevice()) return 1;
    uint8_t raid = record->type;
    if (raid == 1) raid = 6;
    else if (raid == 7) raid = 0;
    uint32_t size = record->size, per_drive = record->per_member;
    if (capacity) {
      per_drive = x.size_table[x.size_index];
      if (!UsableFromPerDrive(raid, per_drive, count, size)) return 1;
    } else if (!PerDriveFromUsable(raid, record->size, count, per_drive)) {
      return 1;
    }
    std::vector<stream::Member> members;
    if (remembered.empty()) {
      members = record->members;
      if (!members.empty()) members.front().start = offset;
      for (uint16_t id : new_ids) members.push_back(stream::Member{1, id, offset});
      remembered = members;
    } else {
      members = remembered;
      for (stream::Member &m : members) m.start = offset;
    }
    if (members.size() > 255) return 1;
    out.Head(raid, record->state, record->id, size, uint8_t(count), record->stripe_code, record->cache_line_code,
             record->flags, per_drive);
    for (const stream::Member &m : members) out.AddMember(m.state, m.id, m.start);
    offset += per_drive;
  }
  if (remembered.empty()) return 1;

  if (x.create_new) {
    const uint8_t raid = x.new_drive_raid & 0x7F;
    uint32_t size = 0;
    if (!NewDriveSize(raid, x.new_drive_size, count, size)) return 1;
    const uint8_t flags = uint8_t(((x.new_drive_raid & 0x80) ? stream::kWriteBackFlag : 0) |
                                  (x.new_drive_second_flag ? 0x80 : 0));
    const LogicalDriveEntry &first = planned[0];
    if (x.size_table[0] < offset) return 1;
    out.Head(raid, 1, x.new_drive_id, size, uint8_t(count), HighestBitIndex(2u * first.stripe_size_kb),
             HighestBitIndex(2u * first.cache_line_kb), flags, x.size_table[0] - offset);
    for (const stream::Member &m : remembered) out.AddMember(m.state, m.id, offset);
  }
  return ZovaConf(x.logical_drive, out.Bytes()) == 0 ? 0 : 1;
}

} // namespace san
