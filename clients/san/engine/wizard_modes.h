// The configuration wizard's decisions without windows: which pages each
// mode shows and under what caption, the wizard state a mode change sets,
// the assisted answers and their defaults, the configuration-method
// dialog's table and the check of a configuration's logical-drive order.
// The sheet (clients/san/wizard/) binds them to its pages.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "clients/san/engine/config_model.h"
#include "clients/san/engine/engine_types.h"

namespace san {

// Every page of the sheet, in the order the sheet builds them.
enum class WizardPage {
  kWelcome,
  kFaultTol,
  kLogDrv,
  kOptimize,
  kOptimize1,
  kFinish,
  kDrvGroup,
  kLogDrvConf,
  kLogDrvConfRnd,
  kLunMap,
  kListLunMapPage,
  kListLunMap,
  kZovaSelectPhys,
  kZovaSelectRaidAndSize,
  kZovaSelectLd,
};
inline constexpr int kWizardPageCount = 15;

// The page's class name ("CFaultTol", ...), which is also its object name.
const char *WizardPageClass(WizardPage page);

// The pages after the welcome page and the one a mode opens first.
struct ModePages {
  std::vector<WizardPage> pages;
  WizardPage first = WizardPage::kWelcome;
};
// PagesOfMode: mode 0-10 or 12-16 on a controller of firmware number;
// other modes keep only the welcome page.
ModePages PagesOfMode(int mode, uint16_t firmware_number);

// ModeCaption: the sheet's caption in the mode; label is the controller
// label, file the opened configuration file (mode 4). Empty for modes
// SetMode never applies.
std::string ModeCaption(int mode, const std::string &label, const std::string &file);

// ForgetSessionEdits: the logical drives and hot spares marked for deletion
// and the write-cache change are forgotten: they belong to the pages that
// made them, and a commit of another mode or session must not carry them.
void ForgetSessionEdits(WizardState &wizard);
// BeginModeChange: what a mode change sets before the mode is applied.
// False when mode is the mode applied last (only the first page opens
// again); then only the spare mark and the topology are cleared.
// controller_logical_drives: ControllerLogicalDriveCount.
bool BeginModeChange(WizardState &wizard, int mode, int controller_logical_drives);

// ResetExpandRequest: the expansion request of a manual or online
// expansion mode: RAID 5 with write-back, initialised, nothing chosen;
// the candidate arrays the controller window collected are kept.
void ResetExpandRequest(WizardState &wizard);

// The application's seven assisted defaults (AssistParams): fault
// tolerance, hot spare, logical-drive count, write cache, RAID level
// code, initialise, capacity percent. The planner reads the same record.
using AssistParams = std::array<int, 7>;
AutoConfigOptions ToPlannerOptions(const AssistParams &params);

// The assisted pages' answers. Radio answers are 0 for the first button
// (Yes, "parity" or RAID 0, write cache enabled) and 1 for the second; -1
// before any answer.
struct AssistAnswers {
  int unconfigured = 0;       // unconfigured drives when the mode was set
  int fault_tolerance = -1;
  int hot_spare = -1;
  int raid_choice = -1;       // "parity"/RAID 0, or "fully redundant"/JBOD
  int logical_drive_count = 0;
  int initialise = 1;
  int percent = 0;
  uint32_t available_mb = 0;
  uint32_t chosen_mb = 0;
  int write_cache = -1;
  int stripe_index = 0;
  int cache_line_index = 0;
  std::string finish_title = "6.Finish";
};
inline constexpr int kAnswerFirst = 0;
inline constexpr int kAnswerSecond = 1;

// LoadAssistDefaults: the answers from the defaults (the default count
// first capped at max_logical_drives, in defaults too), with unused the
// unconfigured-drive count, unused_capacity the free drives' blocks and the
// controller's stripe and cache-line choices. The step marks are cleared.
void LoadAssistDefaults(AssistAnswers &answers, WizardState &wizard, AssistParams &defaults, int unused,
                        int max_logical_drives, uint32_t unused_capacity, int stripe_index, int cache_line_index);

// What the assisted and automatic modes force after the defaults.
struct AssistModeInputs {
  int controller_logical_drives = 0; // ControllerLogicalDriveCount
  int max_logical_drives = 8;        // MaxLogicalDrives
  uint32_t add_capacity_mb = 0;      // EstimateAddCapacity (modes 6 and 9)
  uint32_t expand_free_size = 0;     // the chosen array's free blocks (modes 7 and 10)
};
// ForceModeAnswers: mode 5-10's answers and marks; other modes: nothing.
void ForceModeAnswers(int mode, AssistAnswers &answers, WizardState &wizard, const AssistModeInputs &in);

// CollectAssistParams: the answers as an AssistParams record.
AssistParams CollectAssistParams(const AssistAnswers &answers);
// AssistPlanKind: the planner's kind for mode 5, 6, 8 or 9; 0 otherwise.
int AssistPlanKind(int mode);

// ---- The expansion an assisted or automatic mode proposes ----

// A logical drive the controller has on a disk array: its RAID code, its
// member count and the blocks it takes on all members together.
struct ArrayDriveUse {
  uint8_t array = 0;
  uint8_t raid = 0;
  int members = 0;
  uint32_t physical_blocks = 0;
};
// An unconfigured drive of the controller window: slot and size in MB.
struct FreeDrive {
  uint16_t slot = 0;
  uint32_t size_mb = 0;
};
// ChooseExpansionArray: among the candidates, the first whose member size
// an unconfigured drive reaches (else the first candidate), then from it
// on the one with the fewest members that drives reach; the drives to add
// in slot order while the array stays within 16 members and the request's
// 6 drives; the new member count and the free size for a new logical
// drive. No candidates: nothing is chosen.
void ChooseExpansionArray(ExpandArrayInfo &expand, const std::vector<FreeDrive> &free_drives,
                          const std::vector<ArrayDriveUse> &drives_on_arrays);
// The drives one expansion request carries.
inline constexpr int kMaxExpansionDrives = 6;

// ---- The configuration-method dialog ----

inline constexpr int kMethodAutomatic = 0;
inline constexpr int kMethodAssisted = 1;
inline constexpr int kMethodManual = 2;

struct MethodInputs {
  int kind = kMethodAutomatic;
  uint32_t add_capacity_mb = 0;
  int hot_spares = 0;                // cells the controller window shows as hot spares
  int controller_logical_drives = 0;
  int max_logical_drives = 8;
  bool all_logical_drives_online = false;
  bool manual_expand_allowed = false;
  bool assisted_expand_allowed = false;
};
struct MethodLayout {
  bool edit_shown = false;
  bool edit_enabled = false;
  bool add_enabled = false;
  bool expand_enabled = false;
  std::string caption;
};
MethodLayout LayOutMethodDialog(const MethodInputs &in);

// The mode of New Configuration (button 385) and Add Logical Drive (570)
// for the kind; Edit Configuration is mode 1.
int NewConfigurationMode(int kind);
int AddLogicalDriveMode(int kind);

// Expand Array of the manual kind: refused with a message, mode 16
// directly, or the expansion-method dialog's choice.
struct ManualExpandStep {
  std::string refusal; // non-empty: shown with the error icon, nothing chosen
  bool ask_method = false;
  int mode = kWizardNone;
};
ManualExpandStep ManualExpandArray(uint16_t firmware_number, uint16_t capability_word, int controller_logical_drives,
                                   int max_logical_drives);
// The expansion-method dialog's choice as a mode (1: 15, 2: 16), else none.
int ExpansionMethodMode(int choice);

// ---- The welcome page's checks ----

class CArrayExtentMap;
// CheckExtentOrder: walking the map's arrays and extents in order, 0 when
// a logical drive can be added automatically, 1 when a logical drive's
// number is neither the previous one nor the next, 2 when a free extent
// is not the very last extent of the last array.
int CheckExtentOrder(const CArrayExtentMap &map);
// CheckConfigOrder: CheckExtentOrder over the configuration's arrays (no
// spanning).
int CheckConfigOrder(const ConfigModel &model, const ArrayState &arrays, uint8_t targets);

// The texts of the welcome page's refusals.
inline constexpr const char *kRandomOrderText =
    "The existing drives have logical drive number in random order. Run Manual Configuration instead to add a "
    "logical drive.";
inline constexpr const char *kMultipleFreeText = "There are multiple free spaces. Run Manual Configuration instead.";
inline constexpr const char *kPendingFileText = "The configuration just opened has not been saved to the controller!";

// The welcome text with the wizard name.
std::string WelcomeText(const std::string &wizard_name);

} // namespace san
