// What the "3. Logical Drives" page below firmware 2068 decides, without
// widgets: the capacity boxes' conversions and checks, adding, deleting
// and clearing planned logical drives on the engine's free space, what
// the list and the "New" row show, and the Delete Logical Drives dialog's
// marks and totals. Sizes shown are MB; the engine's are blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "clients/san/engine/config_model.h"
#include "clients/san/engine/drive_lists.h"
#include "clients/san/engine/engine_types.h"

namespace san {

class ConfigEngine;

inline constexpr const char *kInvalidCapacityText =
    "Invalid Data. Please enter numeric data within the possible range.";

// A capacity box's text as MB: a whole number of 1 to 0xFFFFFFFF
// characters' worth of digits only (no sign, no blanks), else none.
std::optional<uint64_t> ParseCapacityBox(const std::string &text);

// The conversions between the boxes at a utilisation in percent: the
// physical size for a logical one rounded up (0 at utilisation 0), the
// logical size for a physical one truncated. 64-bit.
uint64_t PhysicalForLogical(uint64_t logical_mb, double utilisation);
uint64_t LogicalForPhysical(uint64_t physical_mb, double utilisation);

// The engine entry's allowed RAID codes in code order.
std::vector<uint8_t> AllowedRaidCodes(const LogicalDriveEntry &entry);
// The lowest number 0-31 no entry with a logical size uses.
uint32_t LowestFreeDriveNumber(const LogicalDriveTable &entries, int skip = -1);

// What lies outside the engine.
struct LogDrvConfPorts {
  std::function<void(bool)> enable_apply;
  // The Disk Arrays page's windows reloaded from the engine (1) or the
  // controller (3).
  std::function<void(int)> reload_arrays_page;
  std::function<void()> copy_controller_drives; // CopyLogicalDrivesToEngine
  std::function<int()> controller_drive_count;  // ControllerLogicalDriveCount
  // ControllerStripeSize and SavedStripeSize (KB); the stripe chosen with
  // the first drive becomes all three stripe sizes.
  std::function<std::pair<uint32_t, uint32_t>()> stripe_sizes;
  std::function<void(uint32_t)> choose_stripe;
};

class LogDrvConfLogic {
public:
  LogDrvConfLogic(ConfigEngine &engine, int max_logical_drives, LogDrvConfPorts ports);

  bool ExpansionMode() const;
  // CLogDrvConf::ResetPlan.
  void ResetPlan();
  // Becoming active: the work LdPageRefresh asks for.
  void Activate();
  void Refresh(int mode);
  // The list's top and scroll bar (ShowRows).
  ScrollBarState ShowRows();

  // The "New" row: free space in MB, the logical size it offers, the
  // utilisation, what is enabled.
  struct NewRow {
    uint32_t free_mb = 0;
    uint32_t logical_mb = 0;
    double utilisation = 0;
    bool enabled = false;          // the row's controls and Add Drive
    bool capacity_enabled = false; // the capacity boxes and Reset
    bool stripe_enabled = false;   // only with an empty plan and free space
    std::vector<uint8_t> raids;
    uint8_t raid = 0;
    uint8_t write_back = 0;
  };
  NewRow NewRowState() const;
  // The RAID box's choice; the boxes' values shown afterwards (MB).
  struct Boxes {
    uint64_t logical = 0, physical = 0;
  };
  Boxes ChooseRaid(uint8_t code, const std::string &logical_text, const std::string &physical_text);
  // A capacity box loses the focus: the other box's value, if it changes.
  std::optional<uint64_t> LogicalBoxLeft(const std::string &text);
  std::optional<uint64_t> PhysicalBoxLeft(const std::string &text);

  // Add Drive: false with the "Invalid Data" box to show (focus to the box
  // entered last). stripe_selection: the stripe box's index, -1 none.
  bool AddDrive(const std::string &logical_text, const std::string &physical_text, uint8_t raid, bool write_back,
                bool initialise, int stripe_selection);
  void DeleteDrive();
  void ClearAll();
  // A write-cache box of a list row (row within the visible rows).
  void SetWriteBack(int row, bool on);
  // After the Delete Logical Drives dialog's OK: trailing deleted entries
  // become removed and leave the count.
  void TrimDeleted();
  // The expansion's appended drive taken back by the Disk Arrays page.
  void TakeBackLastDrive();

  bool DeleteEnabled() const;
  bool DeleteDrivesEnabled() const;
  bool ClearAllEnabled() const;

  int count = 0;
  int top = 0;
  int last_box = 1; // 1 logical box, 0 physical box
  uint8_t raid_code = 0;
  double utilisation = 0;
  int FreeSpaceMemberCount = 0;
  int stripe_index = 0;
  int cache_line_index = 0;
  uint64_t last_logical = 0, last_physical = 0;
  // The stripe sizes the stripe box lists (KB).
  std::vector<uint16_t> stripe_table;

private:
  uint32_t FreeMb() const;
  void AddEntry(bool write_back, bool initialise, uint8_t raid, uint64_t physical_mb, int stripe_selection);
  void AdvanceRow();
  ConfigEngine &engine_;
  WizardState &w_;
  int max_logical_drives_;
  LogDrvConfPorts ports_;
};

// ---- The Delete Logical Drives dialog ----

struct DeleteRow {
  int entry = 0;
  uint32_t number = 0;
  uint8_t raid = 0;
  uint32_t logical_mb = 0, physical_mb = 0;
  int mark = 0;
};

class DeleteLogDrvList {
public:
  // The rows of entries 0.. below count up to the first removed one (5),
  // deleted ones (4) left out; the last row (count - 1) marked.
  DeleteLogDrvList(const LogicalDriveTable &entries, int count);
  // The row's mark flipped with the totals; out-of-range rows do nothing.
  void Toggle(int row);
  // OK: the marked rows' entries become deleted (4).
  void Apply(LogicalDriveTable &entries) const;

  std::vector<DeleteRow> rows;
  int drives = 0;
  uint64_t logical_mb = 0, physical_mb = 0;
};

} // namespace san
