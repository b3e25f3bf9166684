// What the configuration wizard hands between its sheet, its pages and the
// configuration engine: the wizard mode, the expansion record, the answers
// of an automatic or assisted configuration, the write-back-found flag and
// the pages' hand-over values. The existing logical-drive count and the
// deleted logical drives are the engine's page values (PageValues), which
// each configuration group's snapshot carries. The application holds one
// record (TheWizard()); tests make their own.
#pragma once

#include <array>
#include <cstdint>

#include "clients/host/engine/config_engine.h"
#include "clients/host/link/expand_array_info.h"

namespace host {

// WizardMode values.
inline constexpr int kWizardNone = 255;
inline constexpr int kWizardNewManual = 0;
inline constexpr int kWizardEdit = 1;
inline constexpr int kWizardAddLogicalDrives = 2;
inline constexpr int kWizardExpandOld = 3;
inline constexpr int kWizardOpenFile = 4;
inline constexpr int kWizardExpandArray = 16;
inline constexpr int kWizardDefragment = 17;

// PageEntryAction: what a page does when it becomes active (read and reset
// to 0 by the page).
inline constexpr int kPageReloadAndReplan = 1;
inline constexpr int kPageClearAll = 2;
inline constexpr int kPageReread = 3;
inline constexpr int kPageDropPlannedEntry = 5;
inline constexpr int kPageReplanRows = 6;

struct WizardRecord {
  int mode = kWizardNone; // WizardMode
  ExpandArrayInfo expand;
  // The remembered answers: fault tolerance and a hot spare, one
  // logical drive of RAID 5 over all the space, initialised, write through.
  AutoConfigSettings auto_settings{1, 1, 1, 0, 5, 1, 100};
  uint32_t write_back_found = 0;
  int page_entry_action = 0;  // PageEntryAction
  int pending_change = 0;     // PendingChange: 1, 3 from the sheet, 4 after a Logical Drives page
  int expansion_started = 0;  // ExpansionStarted
  bool operator==(const WizardRecord &) const = default;
};

// The application's wizard record.
WizardRecord &TheWizard();

} // namespace host
