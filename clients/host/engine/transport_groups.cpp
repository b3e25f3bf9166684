/*
 * Walks the variable-length records a controller answers for a group and answers questions about
 * them, reading groups over the link one number at a time. The searches all go through the same
 * bounded walk, so they see whole records only. The rest is integer arithmetic for the panes' rows
 * and cells.
 */
#include "clients/host/engine/transport_groups.h"

#include <algorithm>

#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"

namespace host {
namespace {
constexpr size_t kCountSize = 4;
// What GetGroupConfInfo may answer: 256 pages of 256 bytes, and the count.
constexpr size_t kGroupRecordRoom = 64 * 1024 + kCountSize;
} // namespace

std::vector<GroupRecord> GroupRecords(std::span<const uint8_t> record) {
  std::vector<GroupRecord> records;
  if (record.size() < kCountSize) return records;
  // The count says how far the records go; never past what the buffer holds.
  const size_t end = kCountSize + std::min<size_t>(proto::get_u32le(record.data()), record.size() - kCountSize);
  // A full head must fit before the member count at byte 8 is read.
  for (size_t at = kCountSize; at + kGroupRecordHead <= end;) {
    const uint8_t type = record[at];
    // With 3 members a record takes 16 + 8 x 3 = 40 bytes.
    const size_t length =
        type == kPhysicalRecordType ? kGroupRecordHead : kGroupRecordHead + kGroupRecordMember * record[at + 8];
    if (at + length > end) break;
    // The span points into the caller's buffer, which must outlive the returned records.
    records.push_back({type, record.subspan(at, length)});
    at += length;
  }
  return records;
}

bool GroupHoldsLogicalDrive(std::span<const uint8_t> record, uint32_t drive) {
  for (const GroupRecord &r : GroupRecords(record))
    if (r.type != kPhysicalRecordType && proto::get_u16le(&r.bytes[2]) == drive && proto::get_u32le(&r.bytes[4]) != 0)
      return true;
  return false;
}

bool GroupNamesSpare(std::span<const uint8_t> record, int channel, int target, int lun) {
  for (const GroupRecord &r : GroupRecords(record)) {
    if (r.type != kPhysicalRecordType) return false; // only the head of the list
    if ((r.bytes[1] & kGroupSpareBits) == kGroupSpareBits && r.bytes[9] == channel && r.bytes[10] == target &&
        r.bytes[11] == lun)
      return true;
  }
  return false;
}

bool ReadTransportGroup(CServerConnection &link, int group, std::vector<uint8_t> &record) {
  if (group < 0) return false;
  // Refilled before each read, so a reused vector carries nothing over from the previous group.
  record.assign(kGroupRecordRoom, 0);
  return link.GetGroupConfInfo(uint16_t(group), record) == 0;
}

int FindTransportGroup(CServerConnection &link, uint32_t drive, uint32_t group_count) {
  int found = -1;
  uint32_t answered = 0;
  std::vector<uint8_t> record;
  // A controller that answers fewer groups than it counts still ends here.
  for (int group = 0; group < kTransportGroupLimit && answered < std::min<uint32_t>(group_count, kTransportGroupLimit);
       ++group) {
    if (!ReadTransportGroup(link, group, record)) continue;
    // Only groups that answered count towards group_count, so gaps in the numbering do not end the
    // search early.
    ++answered;
    // No break here: a later group holding the drive replaces an earlier one.
    if (GroupHoldsLogicalDrive(record, drive)) found = group;
  }
  return found;
}

TransportArrayLayout TransportArrayLayout::For(int max_array_drives, int shared_mode) {
  TransportArrayLayout l;
  l.cells_per_row = shared_mode ? 10 : 8;
  const int limit = std::max(max_array_drives, 1);
  // Rounds up: a limit of 32 in shared mode gives 4 rows of 10, 2 arrays per page, height 97 and
  // 36 cells.
  l.rows_per_array = (limit + l.cells_per_row - 1) / l.cells_per_row;
  l.arrays_per_page = std::max(8 / l.rows_per_array, 1);
  l.block_height = l.rows_per_array * 24 + 1;
  l.cells = limit + (shared_mode ? 4 : 0);
  return l;
}

int SpareCellsPerRow(int drawing_width) { return std::max((drawing_width - 3) / 40, 1); }

int SpareLastFirstRow(int devices, int cells_per_row) {
  const int per_row = std::max(cells_per_row, 1);
  // 20 devices at 8 per row fill 3 rows, so the last first row is 1.
  return std::max((devices + per_row - 1) / per_row - 2, 0);
}

int DriveLastFirstRow(int drives, int visible_rows) { return std::max(drives - visible_rows, 0); }

} // namespace host
