// Questions that the configuration pages, maintenance dialogs and menu
// commands ask of the controller view's data (CardViewData); the steps of
// other modules that two of the queries take come in as callables.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "clients/host/card/card_view_data.h"
#include "clients/platform/interaction.h"

class QObject;

namespace host {

// FirmwareNewerThan609: 1 when major > 6, or major 6 and minor >= 10.
int FirmwareNewerThan609(unsigned major, unsigned minor);

// IsFirmwareNewerThan609: 0 while the single-array flag is clear or the
// view's controller is not in the list; else the test above on its entry.
int IsFirmwareNewerThan609(const CardViewData &view);

// GetControllerFirmwareMajor: of list entry i; 0 outside the list.
uint32_t GetControllerFirmwareMajor(const CardViewData &view, int i);

// TestChannelBit1: 1 when bit 1 of the channel's flag byte is set; 0 also
// for a channel the view does not keep.
int TestChannelBit1(const CardViewData &view, int channel);

// GetLogicalDriveNumber: the drive shown in row 0-31; -1 for other rows.
int GetLogicalDriveNumber(const CardViewData &view, int row);

// GetChannelTargetCount: the targets on the channel; 0 for a channel the
// view does not lay out.
uint8_t GetChannelTargetCount(const CardViewData &view, int channel);

// FindEnclosureButtonIndex: the position of button's entry, -1 when none.
int FindEnclosureButtonIndex(const CardViewData &view, const QObject *button);

// The configuration topology's finders: does topology i hold the device?
struct TopologyFinders {
  std::function<bool(size_t topology, unsigned device_id)> find_physical; // ids 0xC000 and above
  std::function<bool(size_t topology, unsigned device_id)> find_logical;  // ids below 0xC000
};

// FindTopologyRecord: the first topology that finds device_id, -1 when none.
int FindTopologyRecord(const CardViewData &view, unsigned device_id, const TopologyFinders &finders);

// RescanDevicesAfterChange: with the wait cursor shown, the rescan of the
// changed devices and then the system device scan (with its own message).
void RescanDevicesAfterChange(plat::Interaction &ui, const std::function<void()> &rescan_changed_devices,
                              const std::function<void()> &scan_sys_devs_with_wait_cursor);

} // namespace host
