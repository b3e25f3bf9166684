// The configuration wizard's modes without its windows: which pages each
// mode shows and opens on, the sheet's title, the mode a button of the
// configuration-method dialog chooses, and what that dialog shows and
// enables. The sheet and the dialog only bind their controls to these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clients/host/engine/wizard_record.h"

namespace host {

class CConfigEditor;

// The remaining WizardMode values (wizard_record.h holds the manual ones).
inline constexpr int kWizardAssistedNew = 5;
inline constexpr int kWizardAssistedAdd = 6;
inline constexpr int kWizardAssistedExpand = 7;
inline constexpr int kWizardAutomaticNew = 8;
inline constexpr int kWizardAutomaticAdd = 9;
inline constexpr int kWizardAutomaticExpand = 10;
inline constexpr int kWizardDetailsExpansion = 11;
inline constexpr int kWizardMigration = 12;
inline constexpr int kWizardClone = 13;
inline constexpr int kWizardMove = 14;

// The sheet's pages, in the order the sheet builds them.
enum class WizardPage {
  kWelcome,
  kFaultTol,
  kLogDrvPage,    // "4. Logical Drives" (assisted)
  kOptimizePage,  // "3. RAID Level"
  kOptimize1Page, // "5.Optimization"
  kFinishPage,
  kDrvGroupPage,  // Disk Arrays
  kLogDrvConf,    // Logical Drives, firmware up to 6.09
  kLogDrvConfRnd, // Logical Drives, firmware 6.10 and later
  kZovaSelectPhys,
  kZovaSelectRaidAndSize,
  kZovaSelectLd,
};

// What SetMode builds for a mode.
struct ModePlan {
  bool known = false;             // a mode SetMode takes
  std::vector<WizardPage> pages;  // after "1.Welcome", in order
  WizardPage first = WizardPage::kWelcome;
  bool activate_disk_arrays_first = false; // mode 2 opens Disk Arrays once before Logical Drives
  std::string finish_title;                // "6.Finish" or "2.Finish"; "" without the Finish page
  std::string title;                       // the sheet's caption
};

// PlanForMode: the pages, first page and caption of mode on a controller
// whose firmware is newer than 6.09 (newer609) and whose label is label.
// Modes SetMode is not given (4, 11, 15, 255 and others) are not known.
ModePlan PlanForMode(int mode, bool newer609, const std::string &label);

// Method kinds of CConfigMethodDlg.
inline constexpr int kMethodAutomatic = 0;
inline constexpr int kMethodAssisted = 1;
inline constexpr int kMethodManual = 2;

// The dialog's mode buttons.
inline constexpr int kIdNewConfiguration = 385;
inline constexpr int kIdEditConfiguration = 1842;
inline constexpr int kIdAddLogicalDrive = 570;
inline constexpr int kIdExpandArray = 571;
inline constexpr int kIdDefragmentArray = 572;

// ModeForButton: the mode a button of the method dialog of kind sets;
// kWizardNone for another button.
int ModeForButton(int kind, int button, bool newer609);

// What CConfigMethodDlg's decisions read.
struct MethodDialogInputs {
  int kind = kMethodAutomatic;
  bool newer609 = false;
  int logical_drives = 0;     // of the live model, all drives
  int pending_items = 0;      // new drive groups and spares of the live model
  uint32_t add_capacity = 0;  // MB an added logical drive could have
  int max_logical_drives = 8; // the controller's
  bool logical_drive_state_ok = false; // the controller view's logical-drive state test
  int expand_manual_allowed = 0;       // the application's flags the view computes
  int expand_auto_allowed = 0;
  bool can_expand = false;     // CanExpandArray (firmware newer than 6.09)
  bool can_defragment = false; // CanDefragmentArray
};

// What the dialog shows and enables. A hidden button is also disabled.
struct MethodDialogState {
  std::string title;
  bool edit_shown = false, edit_enabled = false;
  bool new_enabled = true;
  bool add_enabled = false;
  bool expand_enabled = false;
  bool defragment_shown = false, defragment_enabled = false;
};

MethodDialogState DecideMethodDialog(const MethodDialogInputs &in);

// CanExpandArray: some configuration group of editor with exactly one
// array can take another drive, while the logical drives of all groups are
// fewer than 32.
bool CanExpandArray(const CConfigEditor &editor);
// CanDefragmentArray: some group of editor holds a logical drive.
bool CanDefragmentArray(const CConfigEditor &editor);

} // namespace host
