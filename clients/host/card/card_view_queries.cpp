/*
 * Answers small questions about the controller view's record: firmware version, channel flags and
 * targets, drive numbers, button positions and topology records. The lookups take the record as
 * const and check their index first, giving 0 or -1 when it is out of range.
 * RescanDevicesAfterChange is the exception: it reads no record and runs the two scans it is
 * handed.
 */
#include "clients/host/card/card_view_queries.h"

#include <algorithm>

namespace host {
namespace {

constexpr unsigned kFirstPhysicalDeviceId = 0xC000; // device numbers of the configuration record stream

// Null covers both a missing list and an index outside it; the callers turn it into 0.
const ControllerListEntry *Entry(const CardViewData &view, int i) {
  if (!view.controllers || i < 0 || size_t(i) >= view.controllers->size()) return nullptr;
  return &(*view.controllers)[size_t(i)];
}

} // namespace

// The minor is compared as a plain number: 6.10 passes with 10, 6.09 fails with 9, and 7.0 passes
// on its major alone.
int FirmwareNewerThan609(unsigned major, unsigned minor) { return major > 6 || (major == 6 && minor >= 10); }

int IsFirmwareNewerThan609(const CardViewData &view) {
  if (!view.single_array_topology) return 0;
  const ControllerListEntry *e = Entry(view, view.controller_index);
  return e ? FirmwareNewerThan609(e->GetFirmwareMajor(), e->GetFirmwareMinor()) : 0;
}

uint32_t GetControllerFirmwareMajor(const CardViewData &view, int i) {
  const ControllerListEntry *e = Entry(view, i);
  return e ? e->GetFirmwareMajor() : 0;
}

int TestChannelBit1(const CardViewData &view, int channel) {
  if (channel < 0 || channel >= kViewChannelFlags) return 0;
  // The same bit makes PaintDevices label a channel "Shared".
  return (view.channel_flag_bytes[size_t(channel)] & 0x02) ? 1 : 0;
}

int GetLogicalDriveNumber(const CardViewData &view, int row) {
  if (row < 0 || row >= kLogicalDriveRows) return -1;
  return view.drive_number_by_row[size_t(row)];
}

uint8_t GetChannelTargetCount(const CardViewData &view, int channel) {
  if (channel < 0 || channel >= kViewChannels) return 0;
  return view.channels[size_t(channel)].targets;
}

int FindEnclosureButtonIndex(const CardViewData &view, const QObject *button) {
  // Only addresses are compared, so the button is never dereferenced and a null or unknown one is
  // harmless.
  auto it = std::find(view.enclosure_buttons.begin(), view.enclosure_buttons.end(), button);
  return it == view.enclosure_buttons.end() ? -1 : int(it - view.enclosure_buttons.begin());
}

int FindTopologyRecord(const CardViewData &view, unsigned device_id, const TopologyFinders &finders) {
  // The number alone picks the finder: 0xC003 goes to find_physical, 0x0005 to find_logical. The
  // first topology that matches wins, and a finder that is not set gives -1.
  const auto &find = device_id >= kFirstPhysicalDeviceId ? finders.find_physical : finders.find_logical;
  if (!find) return -1;
  for (size_t i = 0; i < view.topology_count; ++i)
    if (find(i, device_id)) return int(i);
  return -1;
}

void RescanDevicesAfterChange(plat::Interaction &ui, const std::function<void()> &rescan_changed_devices,
                              const std::function<void()> &scan_sys_devs_with_wait_cursor) {
  ui.BeginWaitCursor();
  // The changed devices are rescanned before the system scan, both under one wait cursor; either
  // step may be left empty.
  if (rescan_changed_devices) rescan_changed_devices();
  if (scan_sys_devs_with_wait_cursor) scan_sys_devs_with_wait_cursor();
  ui.EndWaitCursor();
}

} // namespace host
