// Questions that the configuration pages, maintenance dialogs and menu
// commands ask of the controller view's data. The data is a plain record
// that the controller view embeds; the steps of other modules that two of
// the queries take come in as callables.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "clients/host/shell/controller_list_entry.h"
#include "clients/platform/interaction.h"

class QObject;

namespace host {

constexpr int kViewChannels = 6;      // channels the view lays out
constexpr int kViewChannelFlags = 8;  // channel flag bytes kept
constexpr int kLogicalDriveRows = 32; // rows of the logical-drive list

struct ChannelLayout {
  uint8_t targets = 0;   // targets on the channel
  uint8_t columns = 0;
  uint16_t box_width = 0;
};

struct CardViewData {
  // Set when every configuration group holds at most one distinct array;
  // the firmware test below needs it.
  int single_array_topology = 0;
  // The main frame's controller list, which the view points to, and the
  // position of the view's controller in it.
  const std::vector<ControllerListEntry> *controllers = nullptr;
  int controller_index = 0;
  std::array<ChannelLayout, kViewChannels> channels{};
  // Per channel, the controller information's flag byte (bit 1: shared).
  std::array<uint8_t, kViewChannelFlags> channel_flags{};
  // The logical drive shown in each row, -1 for none.
  std::array<int, kLogicalDriveRows> drive_number_by_row = [] {
    std::array<int, kLogicalDriveRows> rows{};
    rows.fill(-1);
    return rows;
  }();
  // The windows of the view's button entries.
  std::vector<const QObject *> enclosure_buttons;
  // How many configuration topologies the view holds.
  size_t topology_count = 0;
};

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
