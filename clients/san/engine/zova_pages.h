// The migration pages' lists without windows: the planned logical drives
// split into the unselected (upper) and selected (lower) lists with their
// texts and sums, Add and Remove with the same-array rules, and the usable
// drives of the Select Physical Drive page.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "clients/san/engine/config_model.h"
#include "clients/san/engine/engine_types.h"
#include "clients/san/engine/online_expansion.h"

namespace san {

// The selection the pages share (cleared as each page starts).
ZovaSelection &TheZovaSelection();

struct ZovaLdRow {
  int number = 0;
  std::vector<std::string> cells; // Logical Drive, Array, State, RAID, Logical Size, Physical Size, Write Cache
};
struct ZovaLdLists {
  std::vector<ZovaLdRow> upper, lower;
  uint64_t upper_logical_mb = 0, upper_physical_mb = 0, lower_logical_mb = 0, lower_physical_mb = 0;
};
// ZovaLogicalDriveLists: every planned logical drive with a size, by the
// selection; spans and states from the controller's records.
ZovaLdLists ZovaLogicalDriveLists(const LogicalDriveTable &planned, std::span<const common::LogicalDriveRecord> records,
                                  const ZovaSelection &s);

// ZovaAdd: selects logical drive n; in modes 12 and 14 also every other
// planned drive on its array, with its member count as the drives needed.
// False (nothing changed) when n is spanned.
bool ZovaAdd(ZovaSelection &s, int mode, int n, const LogicalDriveTable &planned,
             std::span<const common::LogicalDriveRecord> records);
// ZovaRemove: unselects n; in mode 14 also the others on its array.
void ZovaRemove(ZovaSelection &s, int mode, int n, const LogicalDriveTable &planned,
                std::span<const common::LogicalDriveRecord> records);

struct ZovaDeviceRow {
  int slot = 0;
  std::vector<std::string> cells; // Physical Drive, Size, Vendor, Product, Revision
};
struct ZovaDeviceLists {
  std::vector<ZovaDeviceRow> upper, lower;
  uint64_t usable_mb = 0, selected_mb = 0;
};
// ZovaDeviceListsFor: the present disks with a size that no logical drive
// uses, by the selection.
ZovaDeviceLists ZovaDeviceListsFor(const DeviceRecordTable &devices, int channels, int targets,
                                   std::span<const common::LogicalDriveRecord> records, const ZovaSelection &s);
// ZovaParseDevice: the slot of a "Channel %d - Target %d" row; -1 when the
// text does not parse.
int ZovaParseDevice(const std::string &text, int targets);

} // namespace san
