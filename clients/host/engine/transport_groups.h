// What the "Disk Array Transport Information" dialog reads of a
// controller's configuration groups: which group holds a logical drive,
// which hot spares a group names, and the panes' geometry. Plain code over
// the group records GetGroupConfInfo answers (a u32 byte count, then the
// records: a 16-byte physical-device record of type 15, or a 16-byte head
// with 8 bytes per member).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace host {

class CServerConnection;

inline constexpr uint8_t kPhysicalRecordType = 15;
inline constexpr size_t kGroupRecordHead = 16, kGroupRecordMember = 8;
// Group numbers the search tries at most (0-63).
inline constexpr int kTransportGroupLimit = 64;
// Bits 0 and 5 of a physical record's state: a hot spare of the group.
inline constexpr uint8_t kGroupSpareBits = 0x21;

// One record of a group's list.
struct GroupRecord {
  uint8_t type = 0;
  std::span<const uint8_t> bytes; // the whole record
};

// GroupRecords: the whole records inside the byte count (a u32 at 0, not
// trusted beyond the buffer); a record that does not fit ends the walk.
std::vector<GroupRecord> GroupRecords(std::span<const uint8_t> record);

// GroupHoldsLogicalDrive: a record other than type 15 numbers the drive
// (u16 at 2) and is in use (u32 at 4 not 0).
bool GroupHoldsLogicalDrive(std::span<const uint8_t> record, uint32_t drive);

// GroupNamesSpare: one of the type-15 records that open the list is a hot
// spare of the group (state bits 0 and 5) at channel, target and LUN.
bool GroupNamesSpare(std::span<const uint8_t> record, int channel, int target, int lun);

// FindTransportGroup: tries group numbers 0, 1, ... until group_count
// groups have answered or group 63 was tried; a failed read is skipped.
// The last group that holds the drive, or -1.
int FindTransportGroup(CServerConnection &link, uint32_t drive, uint32_t group_count);

// ReadTransportGroup: group's records into record; false when the read
// failed or there is no group (index below 0).
bool ReadTransportGroup(CServerConnection &link, int group, std::vector<uint8_t> &record);

// The array pane's layout for a controller's drives-per-array limit.
struct TransportArrayLayout {
  int cells_per_row = 8;   // 10 in shared mode
  int rows_per_array = 1;  // ceil(limit / cells per row)
  int arrays_per_page = 8; // 8 / rows per array, at least 1
  int block_height = 25;   // rows x 24 + 1
  int cells = 8;           // the limit, + 4 in shared mode
  static TransportArrayLayout For(int max_array_drives, int shared_mode);
};

// The spare pane's cells per row for its client width less the bar.
int SpareCellsPerRow(int drawing_width);
// The spare pane's largest first row: two rows show, never below 0.
int SpareLastFirstRow(int devices, int cells_per_row);
// The drive pane's last first row: n drives, visible rows, never below 0.
int DriveLastFirstRow(int drives, int visible_rows);

} // namespace host
