// What the Settings page's four selection lists hold and how they follow
// one another: the controllers of the current server or of a saved
// history, each with a presence grid of its disks and its logical drives;
// the channel, target and logical-drive lists built from the selected
// controllers; and the description and device selectors of a selection,
// from which items are made. Plain data; the page binds its list widgets
// to it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "clients/host/link/controller_list_entry.h"
#include "clients/host/statistics/stat_item.h"

namespace host {

class CServerConnection;
class HistoryFile;

// The disks and logical drives of one controller.
struct DevicePresenceGrid {
  uint8_t channels = 0, targets = 0, drives = 0;
  uint32_t driveMask = 0; // bit n: logical drive n exists
  bool made = false;      // Init ran: the controller was described
  std::vector<uint8_t> present; // channel x targets + target

  // Zeroed presence for channels x targets, the mask cleared.
  void Init(uint8_t channelCount, uint8_t targetCount, uint8_t driveCount);
  // Outside the channel or target range: false, and a write does nothing.
  bool Present(int channel, int target) const;
  void SetPresent(int channel, int target, bool value);
};

// One selection list: rows of text and code, and which rows are selected.
struct SelectionList {
  struct Row {
    std::string text;
    uint8_t code = 0;
  };
  std::vector<Row> rows;
  std::vector<bool> selected;

  void Clear();
  void Add(std::string text, uint8_t code);
  void Insert(size_t at, std::string text, uint8_t code);
  void Remove(size_t at);
  void SelectOnly(size_t row); // nothing when row is not there
  void ClearSelection();
  // The codes of the selected rows; when row 0 is selected and holds
  // allCode, that code alone.
  std::vector<uint8_t> SelectedCodes(uint8_t allCode) const;
};

// A selection's description ("Ctl0+Ctl1.Chn*.Tgt3") and device selectors;
// both empty when a list the device type needs has no selection.
struct SelectionDescription {
  std::string text;
  std::vector<DeviceSelector> selectors;
};

class StatDeviceLists {
public:
  static constexpr uint8_t kAllControllers = DeviceSelector::kAnyController; // 31
  static constexpr uint8_t kAllChannels = DeviceSelector::kAnyChannelByte;  // 224
  static constexpr uint8_t kAllTargets = DeviceSelector::kAny;              // 255
  static constexpr uint8_t kAllDrives = DeviceSelector::kAny;               // 255
  // A selector names controllers 0-30, channels 0-6 and targets up to 125.
  static constexpr int kLastController = 30, kChannelLimit = 7, kTargetLimit = 126;
  static constexpr size_t kGrids = 48;

  SelectionList controllers, channels, targets, drives;
  std::array<DevicePresenceGrid, kGrids> grids; // by controller number
  int controllerCount = 0;
  bool physical = false; // the device type: false "&Logical" (the default), true "&Physical"

  // The live lists: a row "%d:%s" (number, model name at report byte 144)
  // per entry of the server's status record numbered 0-30, "All" first
  // when there are two or more; each grid from GetControllerInfoNew
  // (channels byte 36, targets byte 38, logical drives byte 26) and one
  // GetPhysDeviceInfo per channel and target (present: the request
  // succeeds and byte 16 is 0). With validDrives (capability bit 2) the
  // drive mask comes from GetLogDevInfoValid walked from drive 0 (ending
  // at an error or a number not above the last one), else bits 0 to the
  // count - 1. False when a GetControllerInfoNew fails (the connection's
  // error fields say why; the lists are then partial).
  bool BuildLive(CServerConnection &link, const std::vector<ControllerListEntry> &entries, bool validDrives);
  // The lists of a saved history, from the header part of its first pages
  // (type-10 controller and type-11 device records after the type-1
  // header, up to a type-8 or type-16 record or the end of the file).
  // Controllers above 30 and devices of undescribed controllers are left
  // out; a record cut by the end of the file stops the scan.
  void BuildFromFile(const HistoryFile &history);

  // Channel rows for the largest channel count of the selected
  // controllers ("All" first when above 1); then BuildTargetList.
  void BuildChannelList();
  // Target rows for every target a selected controller has present on a
  // selected channel ("All" first when two or more).
  void BuildTargetList();
  // Logical-drive rows for the union of the selected controllers' masks, at
  // most their largest count ("All" first when that count is above 1).
  void BuildLogicalDriveList();
  // The controller selection changed.
  void ControllersChanged();

  // Device-type changes: the lists' selections as "&Physical" and "&Logical" set them.
  void ChoosePhysical();
  void ChooseLogical();

  SelectionDescription DescribeSelection() const;

private:
  // The grids of the selected controllers ("All": every described one).
  std::vector<const DevicePresenceGrid *> SelectedGrids() const;
  void FinishBuild();
};

} // namespace host
