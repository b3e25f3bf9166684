// The controller view's logical-drive rows and the activity entry they
// update, and the queries the pages and dialogs ask of the view's tables.
#include <algorithm>

#include "clients/common/engine/controller_activity.h"
#include "clients/common/engine/raid_arithmetic.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/engine/config_engine.h"
#include "clients/host/engine/config_topology.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/card/card_view_model.h"
#include "clients/host/card/card_view_queries.h"
#include "clients/host/card/device_display_kind.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"

namespace host {

using proto::get_u16le;
using proto::get_u32le;

namespace {

// qrc_logdev_stat_s (GetLogDevInfoIoctl, at buffer byte 32): offsets.
constexpr size_t kLdStatus = 0, kLdNumber = 9, kLdState = 10, kLdCapacity = 40, kLdStripeCode = 84,
                 kLdCacheLineCode = 85;
// The rebuild-status reply: the drive and the operation running.
constexpr size_t kRebuildDrive = 11, kRebuildOperation = 24;
// The initialisation-status reply: the size and the part initialised.
constexpr size_t kInitTotal = 20, kInitDone = 24;
// Unlike the offsets above, this one and the next count from the start of the reply's data, at
// kNcmdData.
constexpr size_t kValidNextNumber = 12; // GetLogDevInfoValid data: the drive's number
constexpr size_t kParameterByte7 = 7;
constexpr uint8_t kCheckOnController = 0x40; // controller parameters, byte 0 bit 6
constexpr uint8_t kNoCheckOnDrive = 0x80;    // logical-drive parameters, byte 7 bit 7
constexpr uint8_t kNoCheckMark = 0x81;       // the table entry's initialisation byte
// Row state that replaces the drive's own while a consistency check runs on it.
constexpr int32_t kRowLongOperation = 3;
constexpr uint16_t kSpanEnd = 0xFFFF;

} // namespace

// Fills the rows from the controller's answers joined with the connection's logical-drive table,
// which must already hold the raid byte, size and spans. A failed request ends the walk but not
// the load: the rows read so far stay and the result is still 0.
int CardViewModel::LoadLogicalDrives() {
  data.total_logical_mb = 0;
  data.row_count = 0;
  data.selected_item = -1;
  data.highlighted_drive = -1;
  const uint8_t controller = ControllerNumber();
  const bool new_interface = link_.m_NewInterface != 0;

  // The activity entry is read as a copy; what this load finds goes back
  // in one update at its end (no lock is held across the requests).
  const common::CControllerActivity known = Activity();
  const bool mark = known.RereadsLongOperation();
  uint8_t long_operation = known.longOperation;
  uint8_t init_running = 0, checkable = 0;
  if (mark) {
    // Cleared first, so a failed status request writes back 0 instead of the old operation.
    long_operation = 0;
    if (link_.GetRebuildStatus(controller, 0) == 0)
      long_operation = common::LongOperationOfRebuildStatus(link_.m_Buffer[kRebuildOperation]);
  }

  const int rows = std::min(data.limits.max_logical_drives, kLogicalDriveRows);
  for (int i = 0; i < rows; ++i) data.logical_drives[size_t(i)] = CLogDrvItem{};
  // This table goes from list position to drive number, while logical_drives is indexed by number.
  // Drives 0, 2 and 5 give 0, 2, 5 here and fill rows 0, 2 and 5 there.
  data.drive_number_by_row.fill(-1);

  // Each answer names the next drive at or after the one asked; a number
  // past the 32 rows or one below the number asked ends the walk.
  const int count = std::min<int>(int(data.logical_drive_count), kLogicalDriveRows);
  int next = 0;
  for (int position = 0; position < count; ++position) {
    if (data.shared_mode) {
      if (link_.GetLogDevInfoValid(controller, uint16_t(next)) != 0) break;
      next = get_u16le(&link_.m_Buffer[proto::kNcmdData + kValidNextNumber]);
      // Checked before the number is narrowed to a byte for the next request, where 256 would
      // become 0.
      if (next >= kLogicalDriveRows) break;
    }
    if (link_.GetLogDevInfoIoctl(controller, uint8_t(next)) != 0) break;
    const uint8_t *r = &link_.m_Buffer[proto::kRioRecord];
    if (get_u32le(r + kLdStatus) != 0) break;
    const int d = r[kLdNumber];
    // Numbers must rise with each step, so no drive is counted twice.
    if (d >= kLogicalDriveRows || d < next) break;
    // These values are copied out now because r points into the connection's buffer, which the
    // requests further down overwrite.
    const uint8_t state = r[kLdState];
    // The shift divides by 2048, turning 512-byte blocks into megabytes: 4194304 blocks become
    // 2048.
    const uint32_t capacity = get_u32le(r + kLdCapacity) >> 11;
    const uint8_t stripe_code = r[kLdStripeCode], cache_line_code = r[kLdCacheLineCode];

    data.drive_number_by_row[size_t(position)] = d;
    LogicalDriveRecord &entry = link_.m_LogicalDrives[size_t(d)];
    CLogDrvItem &row = data.logical_drives[size_t(d)];
    row.number = uint32_t(d);
    row.exists = 1;
    row.group = -1;
    // The first topology that knows the drive gives its group; -1 stays when none does.
    for (size_t t = 0; t < topologies_.size(); ++t)
      if (topologies_[t]->FindLogicalDevice(uint32_t(d))) {
        row.group = int32_t(t);
        break;
      }
    row.selected = 0;
    row.raid = entry.raid & 0x7F;
    row.write_policy = entry.raid & kItemWriteBack;
    row.raw_size = entry.size >> 11;
    row.size = capacity;
    data.total_logical_mb += capacity;
    row.state = common::LogDrvStateIndex(state, new_interface);
    // The older interface has no per-drive sizes to decode here, so each row takes the
    // controller-wide value.
    row.stripe_kb = uint16_t(new_interface ? CServerConnection::DecodeSizeCode(stripe_code) : data.stripe_kb);
    row.cache_line_kb =
        uint16_t(new_interface ? CServerConnection::DecodeSizeCode(cache_line_code) : data.cache_line_kb);
    // One word is kept back for the end mark: spans on arrays 0 and 1 are stored as 0, 1, 0xFFFF.
    const size_t spans = std::min<size_t>(entry.span_count, kSpanWords - 1);
    row.spans.fill(0);
    for (size_t s = 0; s < spans; ++s) row.spans[s] = uint16_t(entry.span_arrays[s]);
    row.spans[spans] = kSpanEnd;
    entry.stripe_code = CServerConnection::HighestBitIndex(2u * row.stripe_kb);
    entry.cache_line_code = CServerConnection::HighestBitIndex(2u * row.cache_line_kb);
    // If the request fails, the entry keeps its earlier cache flags.
    if (new_interface && link_.GetLogDevParameter(controller, uint16_t(d)) == 0)
      entry.cache_flags = link_.m_Buffer[proto::kNcmdData + kParameterByte7];
    ++data.row_count;
    if (mark && link_.SendSimpleRequest(controller, uint8_t(d), proto::KIVS_SYSDEV_INITSTATUS) == 0) {
      const uint32_t done = get_u32le(&link_.m_Buffer[kInitDone]), total = get_u32le(&link_.m_Buffer[kInitTotal]);
      // A total of 0 says nothing about progress and is not counted; 300 done of 1000 counts as
      // running.
      if (total != 0 && done != total) ++init_running;
    }
    // Must follow the row's size and raid level, which the check reads, and the initialisation
    // reply, whose buffer it overwrites.
    if (new_interface && CanCheckConsistency(d, false)) ++checkable;
    next = d + 1;
  }

  data.long_op_drive = -1;
  const uint8_t running = mark ? long_operation : Activity().longOperation.load();
  // The status is asked again because the walk has reused the buffer. It comes after the walk,
  // which would otherwise overwrite the row state set below.
  if ((running == common::kLongOpConsistencyCheck || running == common::kLongOpConsistencyCheck + 3) &&
      link_.GetRebuildStatus(controller, 0) == 0) {
    const int drive = link_.m_Buffer[kRebuildDrive];
    if (drive < kLogicalDriveRows) {
      data.long_op_drive = drive;
      data.logical_drives[size_t(drive)].state = kRowLongOperation;
    }
  }
  // Without a re-read, the initialisation state and long operation stay as they are in the entry,
  // so changes made there during the load survive.
  UpdateActivity([&](common::CControllerActivity &a) {
    a.spare = checkable;
    if (mark) {
      a.SetInitState(init_running);
      a.longOperation = long_operation;
    }
    a.SetRefreshPending(0);
  });
  return 0;
}

// Needs the drive's row loaded, and overwrites the connection's buffer. With ask false the drive's
// part is judged from the connection's table; with ask true the controller is asked for the
// drive's current parameters. A failed request counts as no.
bool CardViewModel::CanCheckConsistency(int drive, bool ask) {
  if (drive < 0 || drive >= kLogicalDriveRows) return false;
  const uint8_t controller = ControllerNumber();
  if (link_.GetControllerParameter(controller) != 0 ||
      !(link_.m_Buffer[proto::kNcmdData] & kCheckOnController))
    return false;
  const CLogDrvItem &row = data.logical_drives[size_t(drive)];
  if (row.size == 0) return false;
  if (!ask) {
    if (link_.m_LogicalDrives[size_t(drive)].state == kNoCheckMark) return false;
  } else if (link_.GetLogDevParameter(controller, uint16_t(drive)) != 0 ||
             (link_.m_Buffer[proto::kNcmdData + kParameterByte7] & kNoCheckOnDrive)) {
    return false;
  }
  const uint32_t firmware = link_.m_FirmwareNumber;
  // Levels 3 and 5 need firmware 1029 or later, levels 1 and 6 need 1030; other levels, such as 0,
  // are refused.
  switch (row.raid & 0x7F) {
  case 3:
  case 5: return firmware > 1028;
  case 1:
  case 6: return firmware >= 1030;
  default: return false;
  }
}

// Works in blocks. Members of 9000, 8000 and 9000 give 3 x 8000 = 24000, or their sum of 26000
// when mix_size_disk is set. The arithmetic is 64-bit and the result is capped at the largest
// 32-bit value instead of wrapping.
uint32_t CardViewModel::GetArrayCapacity(int array) const {
  if (array < 0 || uint32_t(array) >= std::min<uint32_t>(link_.m_DiskArrayCount, kMaxDiskArrays)) return 0;
  const DiskArrayRecord &a = link_.m_DiskArrays[size_t(array)];
  const size_t n = std::min<size_t>(a.member_count, kMaxArrayMembers);
  if (n == 0) return 0;
  auto table_size = [&](const ArrayMemberRecord &m) -> uint32_t {
    const int cell = data.CellOf(m.channel, m.target);
    return cell >= 0 && cell < kMaxSlots ? data.devices[size_t(cell)].size : 0;
  };
  uint64_t smallest = table_size(a.members[0]), sum = smallest;
  for (size_t i = 1; i < n; ++i) {
    uint32_t size = table_size(a.members[i]);
    // The device table leaves out small devices, so the size in the member's own record stands in.
    if (size == 0) size = a.members[i].size;
    smallest = std::min<uint64_t>(smallest, size);
    sum += size;
    if (size == 0) break;
  }
  const uint64_t total = app_.m_Settings.mix_size_disk ? sum : smallest * n;
  return uint32_t(std::min<uint64_t>(total, UINT32_MAX));
}

// Rows are indexed by drive number and may have gaps, so new rows are passed over and the loop
// stops once logical_drive_count drives are counted. With no drives the answer is true.
bool CardViewModel::AreAllLogicalDrivesOnline() const {
  int counted = 0;
  for (const CLogDrvItem &row : data.logical_drives) {
    if (counted >= int(data.logical_drive_count)) break;
    if (row.state == kLogDrvNew) continue;
    if (row.state != kLogDrvOnline) return false;
    ++counted;
  }
  return true;
}

void CardViewModel::BuildArrayDriveIndex() {
  engine_->drive_groups = {};
  const uint32_t arrays = std::min<uint32_t>(link_.m_DiskArrayCount, kMaxDiskArrays);
  const int targets = data.limits.targets_per_channel;
  for (uint32_t i = 0; i < arrays && i < engine_->drive_groups.size(); ++i) {
    const DiskArrayRecord &a = link_.m_DiskArrays[i];
    DriveGroupEntry &g = engine_->drive_groups[i];
    // Slots are filled from index 1, which is why one fewer than the array's size fits.
    const size_t n = std::min<size_t>({a.member_count, kMaxArrayMembers, g.slots.size() - 1});
    g.count = uint16_t(n);
    // With 16 targets per channel, channel 1 target 2 becomes 18.
    for (size_t m = 0; m < n; ++m) g.slots[m + 1] = uint16_t(a.members[m].channel * targets + a.members[m].target);
  }
}

// Relies on the drive items' display states, so the device load must come first. Element 0 holds
// the count and the cells follow: spares in cells 5 and 18 give 2, 5, 18.
int CardViewModel::CollectHotSpareDrives() {
  SpareList &spares = engine_->spares;
  spares = {};
  uint32_t count = 0;
  for (int c = 0; c < data.limits.channel_count; ++c)
    for (int t = 0; t < data.limits.targets_per_channel; ++t) {
      if (data.DriveItem(c, t).state != kDisplayHotSpare || !data.DriveItem(c, t).present) continue;
      if (count + 1 >= spares.size()) break;
      spares[++count] = uint32_t(data.CellOf(c, t));
    }
  spares[0] = count;
  return int(count);
}

// Each group's table is refilled either way; full releases the group first. The first
// configuration is selected only after all groups are refilled.
void CardViewModel::ReloadConfiguration(bool full) {
  CConfigEditor &editor = WorkEditor();
  for (auto &group : editor.groups) {
    if (full) group->Release();
    group->FillLogicalDriveTable();
  }
  editor.SelectFirstConfig();
}

} // namespace host
