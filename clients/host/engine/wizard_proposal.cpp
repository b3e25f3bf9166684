/*
 * Builds the configuration the Finish page proposes, then moves it to where the commit or the Disk
 * Arrays page reads it. BuildProposal comes first: it records the answers for the editor and plans
 * either in the editor's model (newer firmware) or in the engine's saved tables (older). On older
 * firmware ApplyProposal then copies the saved entries into the engine's live table, and
 * MergeProposalForDetails copies drive groups and spares as well. Both rely on the saved tables
 * still holding the last proposal. The wizard record's mode selects the branch at each stage.
 */
#include "clients/host/engine/wizard_proposal.h"

#include <algorithm>
#include <cstdio>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/host/engine/wizard_modes.h"
#include "clients/host/engine/wizard_record.h"

namespace host {
namespace {

constexpr uint32_t kSameSizeSlack = 512; // blocks
constexpr const char *kMixedSizes =
    "%s has detected drives of different sizes. Configuration created by this method will not be optimum.\nYou can "
    "choose 'Manual Configuration' from 'Welcome' page to create your own optimized configuration.";

// Only the RAID level comes from source; the other values come from the answers. An index outside
// its list gives 0 KB instead of reading past the end, and for the yes/no choices index 0 means
// yes.
void Summary(ProposalSummary &p, const AssistAnswers &a, const AssistSettings &source, bool new_interface) {
  const std::vector<uint16_t> stripes = StripeSizes(new_interface);
  p.stripe_kb = a.stripe_index >= 0 && size_t(a.stripe_index) < stripes.size() ? stripes[size_t(a.stripe_index)] : 0;
  p.cache_line_kb = a.cache_line_index >= 0 && a.cache_line_index < 2 ? kCacheLineChoices[a.cache_line_index] : 0;
  p.raid = int(source.raid);
  p.write_cache = a.write_cache_index == 0;
  p.initialise = a.initialise_index == 0;
  p.hot_spare = a.hot_spare_index == 0;
  p.capacity_percent = a.capacity_percent;
  p.logical_drives = a.logical_drives;
}

void TellMixedSizes(const ProposalContext &c) {
  const ConfigEngine &e = *c.engine;
  for (size_t g = 0; g < e.drive_groups.size() && int(g) < e.MaxArrays(); ++g) {
    const DriveGroupEntry &group = e.drive_groups[g];
    // The groups in use are packed at the front, so the first empty one ends the search.
    if (group.count == 0) break;
    const uint32_t first = e.Devices()[group.slots[0] % kMaxSlots].size;
    for (size_t m = 1; m < group.count && m < group.slots.size(); ++m) {
      const uint32_t size = e.Devices()[group.slots[m] % kMaxSlots].size;
      // Sizes are compared with the group's first drive, larger minus smaller so that the unsigned
      // difference cannot wrap. A difference of 512 blocks is still accepted; 513 brings the
      // message, once for all groups.
      if ((size > first ? size - first : first - size) <= kSameSizeSlack) continue;
      char text[512];
      std::snprintf(text, sizeof text, kMixedSizes, c.wizard_name.c_str());
      c.editor->MessageBox(0, text, false);
      return;
    }
  }
}

// Modes 7 and 10 on older firmware: the added drives and their space, and
// the one logical drive the settings source plans in it (none when it asks
// for no logical drive); the planner plans nothing, so its tables are
// emptied.
ProposalSummary ProposeOlderExpansion(const ProposalContext &c, ProposalSummary p, const AssistSettings &source) {
  ExpandArrayInfo &x = c.wizard->expand;
  ConfigEngine &engine = *c.engine;
  p.logical_drives = int(std::min<uint32_t>(source.drive_count, uint32_t(kPlanEntries)));
  p.physical_drives = int(x.added_count);
  p.physical_mb = x.expansion_capacity >> kSizeShift;
  p.hot_spares = 0;
  // RAID 1 becomes RAID 0+1 before the code is stored or used for the capacity, so the record, the
  // entry and the summary agree.
  if (p.raid == common::kRaid1) p.raid = common::kRaid0Plus1;
  const uint8_t raid = uint8_t(p.raid) & common::kRaidCodeMask;
  x.initialise = uint32_t(p.initialise);
  // The record packs write-back into the RAID byte, while the engine entry below keeps the level
  // and the write policy in separate fields.
  x.raid = uint8_t(raid | (p.write_cache ? common::kWriteBackBit : 0));
  uint32_t logical = 0;
  // One row is planned however many logical drives were asked for; a request for none leaves the
  // row out and the logical size at 0.
  x.expansion_row_added = p.logical_drives > 0 ? 1 : 0;
  if (x.expansion_row_added) logical = common::PhysToLogCapacity(x.expansion_capacity, raid, x.resulting_count);
  p.logical_mb = logical >> kSizeShift;
  // The re-read comes before the tables are emptied and the new entry is written, so it cannot
  // replace either.
  if (c.reload_view) c.reload_view(false);
  // An empty saved plan also matters later: ApplyProposal finds nothing to copy and leaves the
  // entry written below in place.
  engine.SavedPlan().fill({});
  engine.saved_drive_groups.fill({});
  engine.SavedSpares().fill(0);
  const size_t at = c.logical_drive_count;
  // The new entry goes right after the existing logical drives: with 3 of them it takes index 3. A
  // full table gets no entry.
  if (x.expansion_row_added && at < engine.ld_plan.size()) {
    LogicalDriveEntry entry;
    if (raid < entry.allowed_raid.size()) entry.allowed_raid[raid] = 1;
    entry.number = uint32_t(at);
    entry.raid = raid;
    entry.logical_size = logical;
    entry.raw_size = x.expansion_capacity;
    entry.write_policy = p.write_cache ? common::kWriteBackBit : 0;
    entry.initialise = uint32_t(p.initialise);
    entry.stripe_kb = p.stripe_kb;
    entry.cache_line_kb = p.cache_line_kb;
    engine.ld_plan[at] = entry;
    // Zero sizes in the next entry keep a leftover from following the new one as if it were
    // planned.
    if (at + 1 < engine.ld_plan.size()) engine.ld_plan[at + 1].logical_size = engine.ld_plan[at + 1].raw_size = 0;
  }
  p.built = true;
  return p;
}

} // namespace

ProposalSummary BuildProposal(const ProposalContext &c, const AssistAnswers &a, const ProposalSummary &previous,
                              FinishAnswers &answers_out) {
  const int mode = c.wizard->mode;
  // Relies on modes 5, 6 and 7 being consecutive; other modes take the remembered settings.
  const bool own = mode >= kWizardAssistedNew && mode <= kWizardAssistedExpand;
  const AssistSettings page = GetAssistSettings(a);
  const AssistSettings source = own ? page : c.wizard->auto_settings;
  ProposalSummary p;
  Summary(p, a, source, c.new_interface);
  // Copied before planning, because the summary's RAID level and drive count are later overwritten
  // with what was planned, while the answers must keep what was asked for.
  answers_out.fault_tolerance = p.raid;
  answers_out.logical_drives = p.logical_drives;
  answers_out.stripe_kb = p.stripe_kb;
  answers_out.cache_line_kb = p.cache_line_kb;
  answers_out.capacity_percent = p.capacity_percent;
  answers_out.initialise = p.initialise;
  answers_out.write_policy = p.write_cache;
  answers_out.hot_spare = p.hot_spare;
  c.editor->SetSettings(&answers_out);

  if (c.newer609) {
    CConfigEditor &e = *c.editor;
    e.ReloadAll();
    // Cleared before the planning call and read back after it, so totals of an earlier proposal do
    // not show up in this one.
    e.raw_total = e.logical_total = 0;
    e.drive_count = e.planned_logical_drives = 0;
    e.first_raid = -1;
    if (mode == kWizardAssistedNew || mode == kWizardAutomaticNew) {
      e.ApplyWizardResult(mode == kWizardAutomaticNew);
      p.hot_spares = e.CountPendingItems();
    } else if (mode == kWizardAssistedAdd || mode == kWizardAutomaticAdd) {
      e.SetAllLogicalDriveLevels(0, mode == kWizardAutomaticAdd);
      p.hot_spares = 0;
    } else {
      e.ApplyRaidLevelAndSize();
      p.hot_spares = 0;
    }
    p.physical_mb = e.raw_total >> kSizeShift;
    p.logical_mb = e.logical_total >> kSizeShift;
    p.physical_drives = e.drive_count;
    p.logical_drives = e.planned_logical_drives;
    p.raid = e.first_raid;
    p.built = true;
    return p;
  }

  ConfigEngine &engine = *c.engine;
  // Returns before the planner runs, so the saved tables stay those of the first proposal; the
  // answers and the editor's settings have already been refreshed.
  if (mode == kWizardAutomaticNew && previous.built) return previous;
  if (mode == kWizardAssistedExpand || mode == kWizardAutomaticExpand) return ProposeOlderExpansion(c, p, source);
  const int kind = PlannerKindForMode(mode);
  // A mode without a planner kind still counts as built, with a summary made from the answers
  // alone.
  if (kind == 0) {
    p.built = true;
    return p;
  }
  AssistSettings settings = source;
  // The shift turns MB into blocks, and the right shifts below turn the planned sizes back into
  // MB.
  engine.BuildAutomaticConfiguration(c.controller, 0, kind, settings, a.capacity_mb << kSizeShift);
  p.physical_drives = engine.GetUnusedDriveCount();
  p.hot_spares = engine.GetAutoSpareCount();
  const LdPlanTable &plan = engine.SavedPlan();
  p.raid = plan[0].raid & common::kRaidCodeMask;
  p.logical_drives = 0;
  p.physical_mb = p.logical_mb = 0;
  // Unused entries are skipped, not taken as the end. Each size is rounded down before it is
  // added, so two entries of 1.5 MB show as 2 MB, not 3.
  for (const LogicalDriveEntry &entry : plan) {
    if (entry.logical_size == 0) continue;
    p.physical_mb += entry.raw_size >> kSizeShift;
    p.logical_mb += entry.logical_size >> kSizeShift;
    ++p.logical_drives;
  }
  // These choices are written into the saved plan itself, so they travel with the entries when
  // ApplyProposal or MergeProposalForDetails copies them.
  for (LogicalDriveEntry &entry : engine.SavedPlan()) {
    if (entry.logical_size == 0) continue;
    entry.initialise = uint32_t(p.initialise);
    entry.stripe_kb = p.stripe_kb;
    entry.cache_line_kb = p.cache_line_kb;
  }
  TellMixedSizes(c);
  p.built = true;
  return p;
}

void ApplyProposal(const ProposalContext &c) {
  WizardRecord &w = *c.wizard;
  if (c.newer609) {
    // The editor already holds the plan on newer firmware, so only the mode changes. After this
    // the record no longer tells an assisted expansion from an automatic one.
    if (w.mode == kWizardAssistedExpand || w.mode == kWizardAutomaticExpand) w.mode = kWizardExpandArray;
    return;
  }
  ConfigEngine &engine = *c.engine;
  const LdPlanTable &plan = engine.SavedPlan();
  if (w.mode == kWizardAssistedNew || w.mode == kWizardAutomaticNew) {
    // The whole table is replaced, unused entries included, so nothing of the old plan remains
    // behind the new one.
    engine.ld_plan = plan;
  } else {
    // What is not room in the engine's table is left out.
    size_t to = engine.pages.first_new_drive;
    // Stops at the first entry without raw size. With first_new_drive at 3 and two planned
    // entries, indexes 3 and 4 are written and 0 to 2 stay.
    for (size_t from = 0; from < plan.size() && to < engine.ld_plan.size() && plan[from].raw_size != 0; ++from, ++to)
      engine.ld_plan[to] = plan[from];
  }
  // Comes last because the edit model is rebuilt from the table just filled.
  c.editor->ReloadCurrent();
}

void MergeProposalForDetails(const ProposalContext &c) {
  ConfigEngine &engine = *c.engine;
  const int mode = c.wizard->mode;
  if (mode == kWizardAssistedNew || mode == kWizardAutomaticNew) {
    engine.drive_groups = engine.saved_drive_groups;
    engine.ld_plan = engine.SavedPlan();
    engine.spares = engine.SavedSpares();
    return;
  }
  // Counts the groups in use, which is also the index where the first planned group goes.
  size_t groups = 0;
  while (groups < engine.drive_groups.size() && engine.drive_groups[groups].count != 0) ++groups;
  for (size_t from = 0; from < engine.saved_drive_groups.size() && engine.saved_drive_groups[from].count != 0 &&
                        groups < engine.drive_groups.size();
       ++from)
    engine.drive_groups[groups++] = engine.saved_drive_groups[from];
  size_t to = engine.pages.first_new_drive;
  const LdPlanTable &plan = engine.SavedPlan();
  for (size_t from = 0; from < plan.size() && to < engine.ld_plan.size() && plan[from].raw_size != 0; ++from, ++to)
    engine.ld_plan[to] = plan[from];
  // The planner's spares after the held ones, each once.
  SpareList &spares = engine.spares;
  const SpareList &saved = engine.SavedSpares();
  // Element 0 of a spare list is its count and the spares start at index 1, so the last index is
  // also the largest possible count. The std::min calls keep a larger count from running past the
  // array.
  const uint32_t last = uint32_t(spares.size() - 1);
  // Held spares {2, 4, 7} and saved {2, 7, 9} give {3, 4, 7, 9}: 7 is already held, and 9 goes to
  // index 3 as the count rises. The inner loop rereads the count, so a spare added in an earlier
  // round is found too.
  for (uint32_t i = 1; i <= std::min(saved[0], last); ++i) {
    bool held = false;
    for (uint32_t j = 1; j <= std::min(spares[0], last); ++j) held = held || spares[j] == saved[i];
    if (held || spares[0] >= last) continue;
    spares[++spares[0]] = saved[i];
  }
}

} // namespace host
