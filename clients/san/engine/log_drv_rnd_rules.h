// What the "3. Logical Drives" page from firmware 2068 decides, without
// widgets: the extent map's entries as list rows, which entry may be
// selected, the editing row of a free entry, adding a logical drive into
// exactly that free space, deleting any logical drive (the map re-places
// the ones after it), Clear All, the write-cache boxes the commit reads,
// and the map written back when the page is left.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "clients/san/engine/array_extent_map.h"
#include "clients/san/engine/drive_lists.h"

namespace san {

class ConfigEngine;

// The RAID codes a free space on n drives offers: 1 JBOD; 2 RAID 0 and 1;
// 3 or more RAID 0, 3, 5 and 0+1.
std::vector<uint8_t> RaidCodesForDrives(uint32_t n);

class LogDrvConfRndLogic {
public:
  // spanning: "ENABLE_SYSTEM_DRIVE_SPAN".
  LogDrvConfRndLogic(ConfigEngine &engine, bool spanning);

  // The map from the model (the working one unless as_read) over the Disk
  // Arrays page's arrays; the list laid out at its end or where it was.
  void BuildMap(const ArrayItemList &arrays, bool as_read);
  ScrollBarState Layout(bool to_end);
  ScrollBarState Scroll(ScrollAction action, int thumb = 0);
  // Leaving: ExistingLogicalDriveCount and the map into the working model.
  void Leave();

  // One list row.
  struct RowView {
    bool shown = false;
    uint32_t array_number = 0;
    uint32_t physical_mb = 0;
    bool drive = false; // a logical drive, not free space
    bool planned = false;
    uint32_t number = 0;
    uint32_t logical_mb = 0;
    bool write_back = false;
    bool initialise = false;
    uint8_t raid = 0;
    int utilisation = 0;
    bool selected = false;
  };
  RowView Row(int row) const;

  // A row button clicked: true when the selection changed.
  bool Select(int row);
  bool HasSelection() const { return selected >= 0; }
  bool SelectedIsFree() const;

  // The editing row of the selected free entry.
  struct EditRow {
    bool enabled = false;
    std::vector<uint32_t> numbers;
    std::vector<uint8_t> raids;
    uint8_t raid = 0;
    int utilisation = 0;
    uint64_t physical_mb = 0;
    uint64_t logical_mb = 0;
    bool stripe_enabled = false; // no logical drive at all yet
    uint32_t drives = 0;
  };
  EditRow Edit();
  // The RAID box's choice; the boxes shown (MB).
  std::pair<uint64_t, uint64_t> ChooseRaid(uint8_t code, const std::string &logical_text,
                                           const std::string &physical_text);
  // A capacity box left: the other box's value when it changes.
  std::optional<uint64_t> LogicalBoxLeft(const std::string &text, uint8_t raid) const;
  std::optional<uint64_t> PhysicalBoxLeft(const std::string &text, uint8_t raid) const;

  // Add Drive into the selected free entry: false with the "Invalid Data"
  // box (nothing changes). The Disk Arrays page's list gets the drive.
  bool AddDrive(const std::string &logical_text, const std::string &physical_text, uint32_t number, uint8_t raid,
                bool write_back, bool initialise, int stripe_selection, LogicalDriveList &list,
                const std::vector<uint16_t> &stripe_table);
  // Delete Drive: the selected logical drive.
  void DeleteDrive(LogicalDriveList &list);
  // Clear All: the planned drives first, then the controller's.
  void ClearAll(LogicalDriveList &list);
  // A list row's write-cache box.
  void SetWriteBack(int row, bool on);

  CArrayExtentMap map;
  int count = 0;
  int top = 0;
  int selected = -1;
  int last_box = 1;
  uint8_t raid_code = 0;
  int stripe_index = 0;
  int cache_line_index = 0;
  // The stripe chosen with the first drive (KB), for the description.
  uint32_t chosen_stripe_kb = 0;

private:
  int EntryOfNumber(uint32_t number) const;
  void SortEntries();
  bool FreeSpaceOf(int entry, uint8_t &tag, int &free_index, ExtentList &pairs, uint32_t &n, uint64_t &s) const;
  ConfigEngine &engine_;
  WizardState &w_;
};

} // namespace san
