/*
 * Fills the paired lists of the Zova pages and keeps the selection behind them. Logical drives and
 * devices each go to an upper list when unselected and a lower one when selected, with megabyte
 * totals per list. The add and remove calls change only the marks in ZovaSelection, so the lists
 * must be built again afterwards to show the change. Sizes come from the planned table, while
 * spans and members come from the controller's records, which may be shorter.
 */
#include "clients/san/engine/zova_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace san {
namespace {

constexpr uint32_t kBlocksPerMb = 2048;
constexpr const char *kSpans[] = {"A0", "A0,A1", "A0,A1,A2", "A0,A1,A2,A3"};

// Gives null for a number outside the records, so callers can treat a planned drive without a
// record as a normal case.
const common::LogicalDriveRecord *Record(std::span<const common::LogicalDriveRecord> records, int n) {
  return n >= 0 && size_t(n) < records.size() ? &records[size_t(n)] : nullptr;
}

std::string StateName(uint8_t state) {
  switch (state) {
  case 0: return "Online";
  case 1: return "Critical";
  case 2: return "Offline";
  case 3: return "Checking Consistency";
  }
  return "Unknown";
}

// Records with no spans are unused and skipped; the member count is capped at the array size so a
// bad count can't read past it.
bool InAnyDrive(std::span<const common::LogicalDriveRecord> records, int channel, int target) {
  for (const common::LogicalDriveRecord &d : records) {
    if (d.span_count == 0) continue;
    const size_t n = std::min<size_t>(d.member_count, d.members.size());
    for (size_t i = 0; i < n; ++i)
      if (d.members[i].channel == channel && d.members[i].target == target) return true;
  }
  return false;
}

// b may go unused: a format with one %d ignores the extra argument.
std::string Text(const char *format, int a, int b = 0) {
  char text[48];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

} // namespace

// One instance, created on the first call and shared by every caller, so marks persist until
// something resets them.
ZovaSelection &TheZovaSelection() {
  static ZovaSelection selection;
  return selection;
}

// Planned drives of size 0 are left out, so a row's position can differ from its drive number;
// row.number keeps the real one.
ZovaLdLists ZovaLogicalDriveLists(const LogicalDriveTable &planned, std::span<const common::LogicalDriveRecord> records,
                                  const ZovaSelection &s) {
  ZovaLdLists out;
  for (size_t i = 0; i < kZovaLogicalDrives && i < planned.size(); ++i) {
    const LogicalDriveEntry &e = planned[i];
    if (e.logical_size == 0) continue;
    const common::LogicalDriveRecord *r = Record(records, int(i));
    const int spans = r ? r->span_count : 1;
    ZovaLdRow row;
    row.number = int(i);
    // Whole megabytes, rounded down: 5000 blocks give 2. The totals add these rounded values and
    // so agree with the rows shown.
    const uint64_t logical = e.logical_size / kBlocksPerMb, physical = e.physical_size / kBlocksPerMb;
    // The span count is clamped to 1-4 to stay inside kSpans, so a record with 0 spans still shows
    // "A0".
    row.cells = {Text("Logical Drive %d", int(i)),
                 kSpans[std::clamp(spans, 1, 4) - 1],
                 // The span records carry no run state: a drive the controller lists is shown online.
                 StateName(r && r->span_count != 0 ? 0 : 0xFF),
                 std::to_string(e.raid & 0x7F),
                 std::to_string(logical),
                 std::to_string(physical),
                 e.write_back ? "Yes" : "No"};
    const bool selected = s.logical_drives[i] != 0;
    (selected ? out.lower : out.upper).push_back(std::move(row));
    (selected ? out.lower_logical_mb : out.upper_logical_mb) += logical;
    (selected ? out.lower_physical_mb : out.upper_physical_mb) += physical;
  }
  return out;
}

// Only a drive with a record and exactly one span is accepted; a refusal returns before anything
// in the selection changes.
bool ZovaAdd(ZovaSelection &s, int mode, int n, const LogicalDriveTable &planned,
             std::span<const common::LogicalDriveRecord> records) {
  const common::LogicalDriveRecord *r = Record(records, n);
  if (!r || r->span_count != 1 || size_t(n) >= kZovaLogicalDrives) return false;
  s.logical_drives[size_t(n)] = 1;
  s.drives_needed = 0;
  // These modes act on a whole array, so the other planned drives on it are marked too, and as
  // many devices are needed as the array has members.
  if (mode == kWizardMigration || mode == kWizardMoveArray) {
    for (size_t i = 0; i < kZovaLogicalDrives && i < planned.size(); ++i)
      if (int(i) != n && planned[i].logical_size != 0 && SameArray(records, n, int(i))) s.logical_drives[i] = 1;
    s.drives_needed = r->member_count;
  }
  return true;
}

void ZovaRemove(ZovaSelection &s, int mode, int n, const LogicalDriveTable &planned,
                std::span<const common::LogicalDriveRecord> records) {
  if (n < 0 || size_t(n) >= kZovaLogicalDrives) return;
  s.logical_drives[size_t(n)] = 0;
  // In move-array mode the array's other drives are unmarked along with n; in other modes only n's
  // own mark goes.
  if (mode != kWizardMoveArray) return;
  for (size_t i = 0; i < kZovaLogicalDrives && i < planned.size(); ++i)
    if (planned[i].logical_size != 0 && SameArray(records, n, int(i))) s.logical_drives[i] = 0;
}

ZovaDeviceLists ZovaDeviceListsFor(const DeviceRecordTable &devices, int channels, int targets,
                                   std::span<const common::LogicalDriveRecord> records, const ZovaSelection &s) {
  ZovaDeviceLists out;
  for (int c = 0; c < channels; ++c)
    for (int t = 0; t < targets; ++t) {
      // Slots run channel by channel: with 16 targets, channel 1 target 3 is slot 19.
      // ZovaParseDevice uses the same formula.
      const size_t slot = size_t(c * targets + t);
      if (slot >= devices.size() || slot >= kZovaDevices) continue;
      const DeviceRecord &d = devices[slot];
      // Keeps present devices of peripheral type 0 (direct-access disks) that have a size and
      // belong to no logical drive.
      if (!d.present || d.peripheral_type != 0 || d.size == 0 || InAnyDrive(records, c, t)) continue;
      ZovaDeviceRow row;
      row.slot = int(slot);
      const uint64_t mb = d.size / kBlocksPerMb;
      // The first cell's text is what ZovaParseDevice reads back, so the two formats must change
      // together. The identity fields may lack a terminator, hence strnlen.
      row.cells = {Text("Channel %d - Target %d", c, t), std::to_string(mb),
                   std::string(d.vendor.data(), strnlen(d.vendor.data(), d.vendor.size())),
                   std::string(d.product.data(), strnlen(d.product.data(), d.product.size())),
                   std::string(d.revision.data(), strnlen(d.revision.data(), 4))};
      const bool selected = s.devices[slot] != 0;
      (selected ? out.lower : out.upper).push_back(std::move(row));
      (selected ? out.selected_mb : out.usable_mb) += mb;
    }
  return out;
}

int ZovaParseDevice(const std::string &text, int targets) {
  int c = 0, t = 0;
  char end = 0;
  // The extra %c catches trailing text: "Channel 1 - Target 3" converts two values, while "Channel
  // 1 - Target 3x" converts three and is refused.
  if (std::sscanf(text.c_str(), "Channel %d - Target %d%c", &c, &t, &end) != 2) return -1;
  // A target at or above targets would otherwise alias a slot of the next channel.
  if (c < 0 || t < 0 || t >= targets) return -1;
  const int slot = c * targets + t;
  return slot < int(kZovaDevices) ? slot : -1;
}

} // namespace san
