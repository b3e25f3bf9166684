/*
 * Turns a wizard mode, a dialog button or the state of the edit model into plain values the
 * windows can bind to. ModeForButton translates a method and a button into a mode, and PlanForMode
 * translates a mode into pages, opening page and caption. DecideMethodDialog works only from its
 * input struct, whose can_expand and can_defragment are meant to come from CanExpandArray and
 * CanDefragmentArray, so those two run first. Nothing here changes the editor or keeps state
 * between calls.
 */
#include "clients/host/engine/wizard_modes.h"

#include <algorithm>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/host/engine/config_editor.h"

namespace host {
namespace {

constexpr const char *kManual = "Manual Configuration";
constexpr const char *kAssisted = "Assisted Configuration";
constexpr const char *kAutomatic = "Automatic Configuration";
constexpr const char *kOnline = "Online RAID Expansion";
constexpr int kMaxLogicalDrivesInAll = 32;
constexpr int kMaxGroupMembersToGrow = 16;

// "Manual Configuration", "Expand Array" and a label of A give "Manual Configuration/Expand Array
// (A)"; the online titles put the label before the operation instead.
std::string Title(const char *method, const char *operation, const std::string &label) {
  return std::string(method) + "/" + operation + " (" + label + ")";
}

std::string OnlineTitle(const char *operation, const std::string &label) {
  return std::string(kOnline) + "  (" + label + ")   " + operation;
}

} // namespace

// Each case replaces the whole plan, so a new mode must give all six fields in the order ModePlan
// declares them. The opening page has to be one of the listed pages. Firmware changes only which
// Logical Drives page is used, so the assisted, automatic and online modes come out the same for
// both values of newer609.
ModePlan PlanForMode(int mode, bool newer609, const std::string &label) {
  using P = WizardPage;
  const P logical = newer609 ? P::kLogDrvConfRnd : P::kLogDrvConf;
  const std::vector<P> manual = {P::kDrvGroupPage, logical};
  const std::vector<P> assisted = {P::kFaultTol, P::kOptimizePage, P::kLogDrvPage, P::kOptimize1Page, P::kFinishPage};
  ModePlan plan;
  plan.known = true;
  switch (mode) {
  case kWizardNewManual:
    plan = {true, manual, P::kDrvGroupPage, false, "", Title(kManual, "New Configuration", label)};
    break;
  case kWizardEdit:
    plan = {true, manual, P::kDrvGroupPage, false, "", Title(kManual, "Edit Configuration", label)};
    break;
  case kWizardAddLogicalDrives:
    // The one manual mode that opens on the second page of its list, hence the flag that has Disk
    // Arrays activated first.
    plan = {true, manual, logical, true, "", Title(kManual, "Add Logical Drives", label)};
    break;
  case kWizardExpandOld:
  case kWizardExpandArray:
    plan = {true, manual, P::kDrvGroupPage, false, "", Title(kManual, "Expand Array", label)};
    break;
  case kWizardDefragment:
    plan = {true, {P::kDrvGroupPage}, P::kDrvGroupPage, false, "", Title(kManual, "Defragment Array", label)};
    break;
  case kWizardAssistedNew:
    plan = {true, assisted, P::kFaultTol, false, "6.Finish", Title(kAssisted, "New Configuration", label)};
    break;
  case kWizardAssistedAdd:
    plan = {true, assisted, P::kFaultTol, false, "6.Finish", Title(kAssisted, "Add Logical Drives", label)};
    break;
  case kWizardAssistedExpand:
    plan = {true, assisted, P::kFaultTol, false, "6.Finish", Title(kAssisted, "Expand Array", label)};
    break;
  case kWizardAutomaticNew:
    plan = {true, {P::kFinishPage}, P::kFinishPage, false, "2.Finish", Title(kAutomatic, "New Configuration", label)};
    break;
  case kWizardAutomaticAdd:
    plan = {true, {P::kFinishPage}, P::kFinishPage, false, "2.Finish", Title(kAutomatic, "Add Logical Drives", label)};
    break;
  case kWizardAutomaticExpand:
    plan = {true, {P::kFinishPage}, P::kFinishPage, false, "2.Finish", Title(kAutomatic, "Expand Array", label)};
    break;
  case kWizardMigration:
    plan = {true, {P::kZovaSelectLd, P::kZovaSelectPhys, P::kZovaSelectRaidAndSize}, P::kZovaSelectLd, false, "",
            OnlineTitle("RAID Migration", label)};
    break;
  case kWizardClone:
    plan = {true, {P::kZovaSelectLd, P::kZovaSelectPhys}, P::kZovaSelectLd, false, "",
            OnlineTitle("Clone Logical Drives", label)};
    break;
  case kWizardMove:
    plan = {true, {P::kZovaSelectLd, P::kZovaSelectPhys}, P::kZovaSelectLd, false, "",
            OnlineTitle("Move Array", label)};
    break;
  default:
    // Drops the known = true set above, leaving an unknown mode with no pages and an empty title.
    plan = ModePlan{};
  }
  return plan;
}

int ModeForButton(int kind, int button, bool newer609) {
  // The kind indexes the three tables below, so it is clamped to 0..2; a kind of 7 is treated as
  // manual. The rows must stay in the order of the method constants.
  const int k = std::clamp(kind, kMethodAutomatic, kMethodManual);
  // Rows: automatic, assisted, manual.
  static constexpr int kNew[] = {kWizardAutomaticNew, kWizardAssistedNew, kWizardNewManual};
  static constexpr int kAdd[] = {kWizardAutomaticAdd, kWizardAssistedAdd, kWizardAddLogicalDrives};
  static constexpr int kExpand[] = {kWizardAutomaticExpand, kWizardAssistedExpand, kWizardExpandOld};
  switch (button) {
  case kIdNewConfiguration: return kNew[k];
  case kIdEditConfiguration: return kWizardEdit;
  case kIdAddLogicalDrive: return kAdd[k];
  // Only the manual method separates the firmware: kind 2 gives mode 16 on newer firmware and mode
  // 3 on older, while the other two kinds keep their table entry on both.
  case kIdExpandArray: return k == kMethodManual && newer609 ? kWizardExpandArray : kExpand[k];
  case kIdDefragmentArray: return kWizardDefragment;
  default: return kWizardNone;
  }
}

MethodDialogState DecideMethodDialog(const MethodDialogInputs &in) {
  MethodDialogState s;
  const bool manual = in.kind == kMethodManual;
  s.title = in.kind == kMethodAutomatic ? kAutomatic : in.kind == kMethodAssisted ? kAssisted : kManual;
  s.edit_shown = manual && (in.logical_drives > 0 || in.pending_items > 0);
  s.edit_enabled = s.edit_shown && in.logical_drive_state_ok;
  s.defragment_shown = manual && in.newer609;
  s.defragment_enabled = s.defragment_shown && in.can_defragment;
  // Adding needs an existing logical drive and a free place: with a maximum of 8, counts 1 to 7
  // pass and 0 or 8 do not.
  const bool room = in.logical_drives >= 1 && in.logical_drives < in.max_logical_drives;
  // In the manual method pending groups or spares are enough even when the added capacity is 0;
  // the other methods need capacity.
  s.add_enabled = room && (manual ? in.add_capacity != 0 || in.pending_items != 0 : in.add_capacity != 0);
  // Newer firmware goes by can_expand alone and ignores the two application flags; older firmware
  // does the reverse.
  if (in.newer609) s.expand_enabled = in.can_expand;
  else s.expand_enabled = (manual ? in.expand_manual_allowed : in.expand_auto_allowed) != 0;
  return s;
}

bool CanExpandArray(const CConfigEditor &editor) {
  uint32_t largest_free = 0;
  // Only unconfigured drives count as free, and empty places are skipped. With none free,
  // largest_free stays 0.
  for (const auto &item : editor.available)
    if (item && item->state == kDriveUnconfigured) largest_free = std::max(largest_free, item->size);
  int logical_drives = 0;
  for (const auto &group : editor.groups) logical_drives += int(group->logical_drives.size());
  if (logical_drives >= kMaxLogicalDrivesInAll) return false;
  for (const auto &group : editor.groups) {
    if (group->arrays.size() != 1) continue;
    uint32_t largest_member = 0;
    for (const auto &m : group->arrays[0]->members) largest_member = std::max(largest_member, m->size);
    const int total = group->GetTotalGroupSize();
    // The first logical drive stands for the whole group. The mask removes the bits beside the
    // RAID code, and -1 for a group without logical drives matches no level, leaving only the
    // free-drive test.
    const int raid = group->logical_drives.empty() ? -1 : group->logical_drives[0]->raid & common::kRaidCodeMask;
    if (raid == common::kRaid3 || raid == common::kRaid5) return true;
    if (raid == common::kRaid0 && total > 2) return true;
    // Reached by other levels and by RAID 0 on one or two drives: a free drive must be at least as
    // large as the largest member. Two members of 4000 and 5000 need a free drive of 5000 or more,
    // and a group of 16 does not pass.
    if (total < kMaxGroupMembersToGrow && largest_free >= largest_member) return true;
  }
  return false;
}

bool CanDefragmentArray(const CConfigEditor &editor) {
  return std::any_of(editor.groups.begin(), editor.groups.end(),
                     [](const auto &group) { return !group->logical_drives.empty(); });
}

} // namespace host
