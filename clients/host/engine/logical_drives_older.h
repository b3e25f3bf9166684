// What the Logical Drives page of firmware up to 6.09 does, without its
// controls: logical drives planned one after the other in the engine's
// logical-drive table, entry n always being the space the next one takes;
// the edit row's sizes and utilisation, Add Drive with its checks, deleting
// the last planned drive, Clear All, and the page's activation by
// PageEntryAction.
#pragma once

#include <cstdint>
#include <string>

#include "clients/host/engine/logical_drives_newer.h"

namespace host {

// The edit row as the page shows it.
struct OlderEditRow {
  uint32_t free_mb = 0;
  uint32_t logical_mb = 0;
  double utilisation = 0;
  bool usable = false;
  std::vector<uint8_t> codes; // the entry's allowed codes
};

// What Add Drive takes from the edit row.
struct OlderDriveInput {
  std::string logical_mb;
  std::string physical_mb;
  uint8_t code = 5;
  bool write_back = false;
  bool initialise = false;
  uint16_t stripe_kb = 64;
  uint16_t cache_line_kb = 8;
};

class OlderLogicalDrives {
public:
  OlderLogicalDrives(CConfigEditor &editor, WizardRecord &wizard, DiskArraysSheetValues &sheet,
                     plat::Interaction *boxes, uint8_t controller);

  void Activate();
  OlderEditRow EditRow() const;
  // The other size of the edit row: physical from logical (ceil(logical x
  // 100 / utilisation), 0 for a utilisation of 0) and logical from
  // physical (physical x utilisation / 100, truncated). 64-bit.
  static uint64_t PhysicalForLogical(uint64_t logical_mb, double utilisation);
  static uint64_t LogicalForPhysical(uint64_t physical_mb, double utilisation);
  bool AddDrive(const OlderDriveInput &in);
  // Deletes the last planned drive; false when none is planned. In an
  // expansion only the added space's drive goes.
  bool DeleteLast();
  // Whether Delete Drive may run now.
  bool DeleteAllowed() const;
  // The edit row's RAID code; in an expansion the expansion record's too.
  void ChooseCode(uint8_t code);
  // The expansion modes (3 and 11): the page plans the one logical drive
  // of the space the Disk Arrays page added to the grown array.
  bool Expansion() const;
  void ClearAll();
  // Apply's work on the plan before the commit.
  void PrepareApply();
  int Mode() const;
  const LogicalDriveEntry &Entry(int index) const;
  // The logical-drive limit: 32, or 8 below firmware 768.
  int Limit() const;

  int planned = 0;
  int drive_count = 0; // ArrayDriveCount
  uint8_t edit_code = 5;
  bool apply_enabled = false;

private:
  // Makes the group that holds the expansion's target array the current one.
  void SelectGrownGroup();
  // Makes the group that holds the first array the Disk Arrays page added
  // the current one; false when there is none.
  bool SelectAddedGroup();
  void Replan(int mode);
  // The expansion's row at the planned count: the added capacity at the
  // expansion record's RAID code over the grown member count, until its
  // drive is added.
  void ReplanExpansion();
  LdPlanTable &Table() const;
  // The number the controller gives a drive planned at index: the lowest
  // that no logical drive of another group and no entry before index uses.
  uint32_t NumberFor(int index) const;
  int Existing() const;
  void SetExisting(int count);
  int Box(const char *text);

  CConfigEditor &editor_;
  WizardRecord &wizard_;
  DiskArraysSheetValues &sheet_;
  plat::Interaction *boxes_;
  uint8_t controller_;
};

} // namespace host
