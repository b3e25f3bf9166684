// What the Logical Drives page of firmware newer than 6.09 does, without
// its controls: the array selector's list, one array's (configuration
// group's) plan in the engine's logical-drive table and in an extent map,
// the edit row's space and RAID codes, the number pool, Add Drive with its
// checks and best-fit placement, deleting the selected logical drive,
// Clear All, and storing the plan back into the group.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clients/host/engine/array_extent_map.h"
#include "clients/host/engine/logical_drive_pool.h"

namespace plat {
class Interaction;
}

namespace host {

class CConfigEditor;
class CControllerConfig;
struct DiskArraysSheetValues;
struct WizardRecord;

inline constexpr const char *kInvalidSizeText = "Invalid Data. Please enter numeric data within the possible range.";
inline constexpr const char *kStripeCacheQuestion =
    "Due to a Stripe Size selection of less than 64KB, 8KB Cache Line Size will be used.\n\nDo you want to proceed?";
// At most this many numbers of deleted existing logical drives are kept.
inline constexpr uint32_t kDeletedLimit = 32;

// FillRawSizes: each of the first count planned logical drives whose raw
// size is not known (a drive read from the controller gives its logical
// size only) takes what it holds of its array's drives in map.
void FillRawSizes(LdPlanTable &table, int count, const CArrayExtentMap &map);

// UsedShare: the part of a planned drive's raw size that it gives as
// usable space, in percent (0 without a raw size).
double UsedShare(const LogicalDriveEntry &entry);

// One entry of the array selector: a group with arrays, by its smallest
// array number.
struct ArrayChoice {
  int number = 0;
  CControllerConfig *model = nullptr;
};

// The edit row as the page shows it.
struct NewerEditRow {
  uint32_t free_mb = 0;     // the entry's raw size
  uint32_t physical_mb = 0; // rounded down to whole units over the drives
  uint32_t logical_mb = 0;
  double utilisation = 0;
  bool usable = false;
  bool has_space = false;
  uint8_t code = 0;
  std::vector<uint8_t> codes; // allowed
  std::vector<int> numbers;   // free numbers for the selected array
};

// What Add Drive takes from the edit row.
struct NewDriveInput {
  std::string logical_mb;
  std::string physical_mb;
  uint8_t code = 0;
  std::optional<int> number; // the number combo's choice
  bool write_back = false;
  bool initialise = false;
  uint16_t stripe_kb = 64;
};

class NewerLogicalDrives {
public:
  NewerLogicalDrives(CConfigEditor &editor, WizardRecord &wizard, DiskArraysSheetValues &sheet,
                     plat::Interaction *boxes, LogDrvNumberPool pool, uint16_t cache_line_kb);

  // The page's activation: the Apply state, the array list, the selected
  // array loaded with its plan and its edit row.
  void Activate();
  // Picks the array at position of the list (the current plan stored first).
  void ChooseArray(int position);
  // The plan into the selected group (leaving the page, another array, Apply).
  void StorePlan();

  NewerEditRow EditRow() const;
  // Add Drive: true when the drive was planned; false after the "Invalid
  // Data" box (nothing stored).
  bool AddDrive(const NewDriveInput &in);
  // Deletes the selected logical drive; false when none is selected.
  bool DeleteSelected();
  void ClearAll();
  // The edit row's code back to JBOD for one drive, else RAID 0.
  void Reset();
  // Right click on the icon of row r (from the first visible row).
  void SelectRow(int row);
  // Apply's question about small stripes on a 64 KB cache line: true to go on.
  bool ConfirmStripes();

  // ---- Expand Array: the rows of the grown array's logical drives ----
  // The RAID codes planned entry index may take: the allowed codes for the
  // drive count and its code, less those whose raw size would pass its own
  // and the free capacity together.
  std::vector<uint8_t> RowCodes(int index) const;
  // Migrates entry index to code (resized in the map). false, nothing
  // changed, outside Expand Array or for a code RowCodes does not offer.
  bool ChangeRowRaid(int index, uint8_t code);
  // A typed size in MB, logical or physical, rounded up to whole stripe
  // widths. false, nothing changed, for text that is no number, a size that
  // does not change the drive, a raw size below the drive's size when the
  // page loaded the grown array or above its own and the free capacity
  // together, or growth the free space after the drive cannot give.
  bool ChangeRowSize(int index, const std::string &mb, bool logical);
  // No new logical drive, and every planned entry as it was read.
  bool PlanUnchanged() const;

  // Entries of the plan in use (the engine's table of the selected group).
  const LogicalDriveEntry &Entry(int index) const;
  int Mode() const;
  const CArrayExtentMap &Map() const { return map_; }
  LogDrvNumberPool &Pool() { return pool_; }

  std::vector<ArrayChoice> arrays;
  int position = -1;         // selected array position, -1 none
  int selected_number = -1;  // the selected logical drive
  int planned = 0;
  int existing = 0;
  int new_count = 0;
  int drive_count = 0;
  int first_row = 0;
  uint8_t edit_code = 0;
  bool apply_enabled = false;
  bool selector_enabled = true;

private:
  CControllerConfig *Selected() const;
  LdPlanTable &Table() const;
  void LoadModel();
  // Expand Array: the selected group's array grown by the drives the Disk
  // Arrays page added, its logical drives rewritten for them.
  void LoadGrownModel(CControllerConfig &m);
  // Expand Array: the map's index of the group's array (found by its
  // members); kNoGrownArray when the map holds none of them, so that no
  // other array is planned as the grown one.
  static constexpr uint32_t kNoGrownArray = UINT32_MAX;
  uint32_t GrownArray(const CControllerConfig &m) const;
  void SortTable();
  void SetEditSpace();
  void MarkPool();
  bool Shared() const;
  int Box(const char *text, bool question);

  CConfigEditor &editor_;
  WizardRecord &wizard_;
  DiskArraysSheetValues &sheet_;
  plat::Interaction *boxes_;
  LogDrvNumberPool pool_;
  uint16_t cache_line_kb_;
  CArrayExtentMap map_;
  // Expand Array: the entries as read, and each drive's raw size once the
  // array grew (by logical-drive number), which a row cannot go below.
  std::vector<LogicalDriveEntry> read_entries_;
  std::array<uint32_t, kPoolNumbers> start_raw_{};
};

} // namespace host
