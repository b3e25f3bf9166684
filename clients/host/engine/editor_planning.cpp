// The editor's assisted and automatic planning, the expansion plan, the
// spares' distribution and the notice after a commit.
#include <algorithm>
#include <cstdint>
#include <string>

#include "clients/host/engine/capacity.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/link/client_context.h"
#include "clients/host/engine/shared_read.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/engine/wizard_record.h"
#include "clients/platform/interaction.h"

namespace host {

namespace {

constexpr uint8_t kInitialiseCommand = 37; // KIVS request: start a logical drive's initialisation
constexpr int kMostSparesPerGroup = 16;
// A plan entry's state: a drive the plan makes.
constexpr uint32_t kNewEntry = 1;

} // namespace

int CConfigEditor::MayCreateArrays() const { return SharedMode() && !s_.system_drive_span ? 0 : 1; }

bool CConfigEditor::HasSharedChannelFlag() const {
  for (const auto &g : groups)
    if (g->shared_channel) return true;
  for (const auto &item : available)
    if (item->shared) return true;
  return false;
}

int CConfigEditor::CountPendingItems() const {
  int n = 0;
  for (const auto &g : groups) n += g->CountSpares(1);
  for (const auto &item : available) n += item->state == kDriveHotSpare;
  return n;
}

// Groups already at 16 spares are passed over, and a tie goes to the earlier group. Null means
// that no group has room.
CControllerConfig *CConfigEditor::GetConfigWithFewestSpares() const {
  CControllerConfig *best = nullptr;
  for (const auto &g : groups) {
    const int n = g->CountSpares(0);
    if (n < kMostSparesPerGroup && (!best || n < best->CountSpares(0))) best = g.get();
  }
  return best;
}

// Raising plan.count on the group returned takes it out of the next search, which is how
// SetAllLogicalDriveLevels walks through the groups from the largest total down.
CControllerConfig *CConfigEditor::GetEmptyPlanConfigWithMostSpace() const {
  CControllerConfig *best = nullptr;
  for (const auto &g : groups)
    if (g->plan.count == 0 && g->plan.total > 0 && (!best || g->plan.total > best->plan.total)) best = g.get();
  return best;
}

// An average of 0 never qualifies, so null ends the caller's loop once no group can be divided
// further.
CControllerConfig *CConfigEditor::GetConfigWithLargestAverage() const {
  CControllerConfig *best = nullptr;
  for (const auto &g : groups) {
    const uint32_t average = g->plan.GetAverageSize();
    if (average > 0 && (!best || average > best->plan.GetAverageSize())) best = g.get();
  }
  return best;
}

// Starts from empty spare lists, so running it again does not add the same spares twice. The
// target group is looked up anew for each drive, and a drive that finds all groups full is left
// out.
void CConfigEditor::DistributeSpares() {
  for (const auto &g : groups) g->global_spares.clear();
  const uint32_t largest = GetLargestMemberSize();
  for (auto it = available.rbegin(); it != available.rend(); ++it) {
    const CDiskItem &item = **it;
    // With default spares on, size alone decides: an unconfigured drive as large as the largest
    // member qualifies, while a marked hot spare smaller than that does not, since it could not
    // replace every member.
    const bool qualifies = s_.add_default_hot_spare ? item.size >= largest : item.state == kDriveHotSpare;
    if (!qualifies) continue;
    CControllerConfig *group = GetConfigWithFewestSpares();
    if (!group) continue;
    group->AddGlobalSpare(*it);
    if (mark_edited) group->MarkEdited();
  }
}

// The count follows fixed bands: 2 drives give no spare, 3 to 12 give 1, 13 to 16 give 2, 17 to 32
// give 3 and more give 4.
int CConfigEditor::AutomaticSpareCount(int drives) const {
  if (!Settings().hot_spare) return 0;
  if (drives > 32) return 4;
  if (drives >= 17) return 3;
  if (drives >= 13) return 2;
  if (drives >= 3) return 1;
  return 0;
}

// Replans from every usable disk of the controller view, current array members included. The steps
// depend on their order: spares are marked first, so that the array loop passes them by, and the
// used drives leave the available list last. Returns the number of arrays started.
int CConfigEditor::BuildAutomaticArrays() {
  ClearEdits(1);
  for (const CDiskItem &drive : s_.view->drive_items) {
    if (!drive.present || drive.state < kDriveOnline || drive.state > kDriveHotSpare) continue;
    if (CDiskItem *copy = AddAvailableDriveCopy(drive)) copy->state = kDriveUnconfigured;
  }
  drive_count = int(available.size());
  const FinishAnswers &answers = Settings();
  if (answers.hot_spare && answers.fault_tolerance != kRaidJbod) {
    // Each round marks the largest drive not yet marked, the first in the list on a tie. With 13
    // drives the two largest become spares and 11 remain for arrays.
    for (int n = AutomaticSpareCount(drive_count); n > 0; --n) {
      CDiskItem *largest = nullptr;
      for (const auto &item : available)
        if (item->state != kDriveHotSpare && (!largest || item->size > largest->size)) largest = item.get();
      if (!largest) break;
      largest->state = kDriveHotSpare;
    }
  }
  int built = 0;
  int members = 0;
  CArrayItem *array = nullptr;
  for (const auto &item : available) {
    if (!array) {
      array = CreateConfig(-1, -1)->AddArray(nullptr);
      ++built;
    }
    if (item->state == kDriveUnconfigured) {
      CMemberDiskItem *member = array->AddMember(*item, -1);
      member->SetMarked(false);
      member->state = kDriveOnline;
      ++members;
    }
    // JBOD closes the array after a single item, and because no spares were marked for it, each
    // drive gets an array of its own.
    if (answers.fault_tolerance == kRaidJbod || members >= MaxArrayDrives()) {
      members = 0;
      array = nullptr;
    }
  }
  std::erase_if(available, [](const auto &item) { return item->state == kDriveUnconfigured; });
  return built;
}

// Builds at most one array per call. The group is created only when a usable drive turns up, so
// null also tells the caller that the pool is exhausted: 20 drives at a limit of 8 give arrays of
// 8, 8 and 4, then null.
CControllerConfig *CConfigEditor::BuildArrayFromAvailableDrives(int spare_option, int from_scratch) {
  if (spare_option && from_scratch) return nullptr;
  CControllerConfig *group = nullptr;
  CArrayItem *array = nullptr;
  for (const auto &item : available) {
    if (array && array->MemberCount() >= MaxArrayDrives()) break;
    // A global hot spare stays one: only the user makes it a data disk,
    // by dragging it into an array.
    if (item->state == kDriveHotSpare) continue;
    if (!array) {
      group = CreateConfig(-1, -1);
      array = group->AddArray(nullptr);
    }
    array->AddMember(*item, -1)->state = kDriveOnline;
    // The online state marks the item as used; removal waits until after the loop because erasing
    // here would disturb the iteration.
    item->state = kDriveOnline;
  }
  std::erase_if(available, [](const auto &item) { return item->state == kDriveOnline; });
  return group;
}

// One countdown n runs through three loops: a first drive for each group with space, then new
// groups from available disks, then further drives where the average size is largest. If 5 are
// asked for, two groups have space and the disks allow one more array, the loops take 2, 1 and 2.
int CConfigEditor::SetAllLogicalDriveLevels(int from_scratch, int automatic) {
  // The existing groups' loads share one read of the configuration.
  ConfigEngine::SharedRead one_read(*s_.engine);
  const FinishAnswers &answers = Settings();
  for (const auto &g : groups) {
    g->SetPlan(from_scratch, automatic ? kRaid5 : answers.fault_tolerance);
    g->plan.count = 0;
  }
  // Automatic and JBOD plans want one logical drive per group and ignore the number the user gave.
  int n = automatic || answers.fault_tolerance == kRaidJbod ? int(groups.size()) : answers.logical_drives;
  for (; n > 0; --n) {
    CControllerConfig *g = GetEmptyPlanConfigWithMostSpace();
    if (!g) break;
    ++g->plan.count;
  }
  for (; n > 0; --n) {
    CControllerConfig *g = BuildArrayFromAvailableDrives(answers.hot_spare, from_scratch);
    if (!g) break;
    g->SetPlan(1, answers.fault_tolerance);
    drive_count += g->GetTotalGroupSize();
  }
  for (; n > 0; --n) {
    CControllerConfig *g = GetConfigWithLargestAverage();
    if (!g) break;
    ++g->plan.count;
  }
  for (const auto &g : groups) {
    if (g->plan.count <= 0) continue;
    // A group that existed lends the drives of its free space (a new one's
    // were counted as it was built).
    if (g->exists) drive_count += g->GetTotalGroupSize();
    // Only the first group with planned drives sets first_raid; later groups find it already set.
    if (first_raid == -1) first_raid = g->plan.raid;
    g->AddPlannedLogicalDrives(g->exists ? 0 : 1, answers.capacity_percent);
  }
  return 1;
}

int CConfigEditor::ApplyWizardResult(int automatic) {
  if (BuildAutomaticArrays() == 0) return 0;
  DistributeSpares();
  SetAllLogicalDriveLevels(1, automatic);
  return 1;
}

// Plans an expansion: moves the added disks into the target array, grows the existing logical
// drives over them, and divides the capacity left among k new ones. Here n is the drive count
// after the expansion, so n - added is the count before. Also returns 1 when the target array is
// not found, with the wizard record already updated.
int CConfigEditor::ApplyRaidLevelAndSize() {
  const FinishAnswers &answers = Settings();
  ExpandArrayInfo &x = s_.wizard->expand;
  const uint8_t level = uint8_t(answers.fault_tolerance == kRaid1 ? kRaid0Plus1 : answers.fault_tolerance);
  first_raid = level;
  const int k = std::max(answers.logical_drives, 0);
  const uint32_t added = std::min<uint32_t>(x.added_count, uint32_t(x.added_slots.size()));
  const uint32_t n = x.resulting_count;
  drive_count = int(added);
  x.initialise = uint32_t(answers.initialise);
  x.raid = uint8_t(level | (answers.write_policy ? kWriteBackBit : 0));

  CArrayItem *array = nullptr;
  for (int i = 0; i < GetDriveGroupCount() && !array; ++i)
    if (GetDriveGroup(i)->number == x.target_array) array = GetDriveGroup(i);
  if (!array) return 1;
  CControllerConfig *group = array->owner;
  for (uint32_t i = 0; i < added; ++i) {
    CDiskItem *item = FindAvailableDrive(x.added_slots[i]);
    if (!item) continue;
    // The member is made from the available item, so the item may be deleted only afterwards.
    array->AddMember(*item, -1)->state = kDriveBeingAdded;
    DeleteAvailableDrive(item);
  }

  // A drive read from the controller comes with its logical size in MB
  // only: its blocks are the controller's record of it.
  auto held = [this](const CLogDrvItem &item) -> const LogicalDriveRecord * {
    const CServerConnection *link = s_.connection;
    if (!link || item.number >= link->m_LogicalDrives.size()) return nullptr;
    const LogicalDriveRecord &r = link->m_LogicalDrives[item.number];
    // Callers read span_sizes[0] alone, which describes the whole drive only when it has one span.
    return r.span_count == 1 ? &r : nullptr;
  };
  uint32_t free = x.expansion_capacity; // F, blocks
  for (const auto &item : group->logical_drives) {
    const uint8_t raid = uint8_t(item->raid);
    const uint8_t promoted = PromoteRaidLevel(raid, n);
    const uint32_t unit = GetCapacityUnit(promoted);
    const LogicalDriveRecord *record = held(*item);
    const uint32_t raw = record && item->raw_size == 0 ? record->span_sizes[0] : item->raw_size * kBlocksPerMb;
    const uint32_t grown = RawSizeAfterGrowth(raw, n - added, n, raid, true, unit);
    // The free capacity stops at 0.
    free = grown > raw ? (grown - raw < free ? free - (grown - raw) : 0) : free;
    // The shift drops any part of a megabyte: 5000 blocks become 2 MB. The exact block counts are
    // restored in the plan table further down.
    item->raw_size = grown >> kSizeShift;
    item->size = LogicalSizeAfterGrowth(item->size * kBlocksPerMb, n - added, n, raid, true, unit) >> kSizeShift;
    item->raid = promoted;
  }

  uint32_t x_share = 0, y_share = 0;
  const uint32_t unit = GetCapacityUnit(level);
  // No drives or no share plans no new logical drive.
  const bool plan_new = k > 0 && n > 0 && (free / n) / uint32_t(k) / unit > 0;
  x.expansion_row_added = plan_new ? 1 : 0;
  if (plan_new) {
    // Shares are blocks per disk, rounded down to the unit, and the last drive takes what rounding
    // left over. For example, free 10000, n 4, k 3 and a unit of 128 give 2500 per disk, an
    // x_share of 768 and a y_share of 964 rounded down to 896.
    x_share = (free / n) / uint32_t(k) / unit * unit;
    y_share = ((free / n) - x_share * uint32_t(k - 1)) / unit * unit;
  }
  logical_total = 0;
  raw_total = free;
  for (int i = 0; plan_new && i < k; ++i) {
    const uint32_t share = i == k - 1 ? y_share : x_share;
    const uint32_t raw = MultiplySizes(share, n);
    CLogDrvItem *item = group->AddLogicalDriveItem();
    item->raid = level;
    item->raw_size = raw >> kSizeShift;
    item->size = LogicalFromPhysicalSize(raw, n, level) >> kSizeShift;
    item->write_policy = answers.write_policy;
    item->initialise = answers.initialise;
    item->stripe_kb = answers.stripe_kb;
    item->cache_line_kb = answers.cache_line_kb;
    item->number = GetFreeLogicalDriveNumber();
    item->state = kLogDrvOnline;
    item->is_new = 1;
    item->group = group->group;
    // The total is summed in blocks, before the rounding to MB that the items carry.
    logical_total += LogicalFromPhysicalSize(raw, n, level);
  }
  group->FillPlanFromItems();
  LdPlanTable &plan_table = group->snapshot.tables.ld_plan;
  const size_t count = std::min(group->logical_drives.size(), size_t(kModelDrives));
  // New items were appended last, so they are the tail of the table: 5 entries with k = 2 make
  // index 3 the first new one. The inner minimum keeps the subtraction from wrapping below 0.
  const size_t first_new = count - std::min<size_t>(count, plan_new ? size_t(k) : 0);
  // The array's drives grow onto the added disks: each is sent with its
  // size in blocks as the controller holds it, grown, as the new ones are.
  for (size_t i = 0; i < count; ++i) {
    LogicalDriveEntry &entry = plan_table[i];
    if (i >= first_new) entry.state = kNewEntry;
    const LogicalDriveRecord *record = i < first_new && added > 0 ? held(*group->logical_drives[i]) : nullptr;
    if (!record) continue;
    // The growth is computed from a copy because entry receives the result. Level and sizes come
    // from the controller's record, since the entry was filled from items rounded to MB.
    LogicalDriveEntry source = entry;
    source.raid = uint8_t(record->raid & kRaidCodeMask);
    source.logical_size = record->size;
    source.raw_size = record->span_sizes[0];
    ExpandLogicalDriveEntry(source, entry, n - added, n, true, GetCapacityUnit(PromoteRaidLevel(source.raid, n)));
    // The bits outside the level code were masked off for the calculation and are put back here
    // from the record.
    entry.raid = uint8_t(entry.raid | (record->raid & ~kRaidCodeMask));
  }
  group->MakeCurrent();
  return 1;
}

void CConfigEditor::ReportNewLogicalDrives() { ReportNewLogicalDrives(nullptr); }

// An empty include takes in every group. An entry flagged for initialisation gets a start request
// and is left out of the list; the others are listed if their RAID level is supported.
void CConfigEditor::ReportNewLogicalDrives(const std::function<bool(const CControllerConfig &)> &include) {
  std::string list;
  int listed = 0;
  const uint8_t controller = s_.app->m_CurrentController.load();
  for (const auto &g : groups) {
    if (include && !include(*g)) continue;
    const GroupTables &t = g->snapshot.tables;
    for (size_t i = 0; i < std::min<size_t>(t.pages.logical_drive_count, kModelDrives); ++i) {
      const LogicalDriveEntry &entry = t.ld_plan[i];
      if (entry.initialise) {
        s_.connection->SendSimpleRequest(controller, uint8_t(entry.number), kInitialiseCommand);
      } else if (s_.connection->IsRaidLevelSupported(entry.raid)) {
        list += (listed++ ? ", " : "") + std::to_string(entry.number);
      }
    }
  }
  const int mode = WizardMode();
  const bool new_configuration = mode == kWizardNewManual || mode == kWizardOpenFile || mode == 5 || mode == 8;
  // The initialisation requests have already gone out at this point, so returning here suppresses
  // only the message box.
  if (listed == 0 || !new_configuration || !s_.app->m_Interaction) return;
  plat::BoxRequest box;
  box.text = listed == 1 ? "Logical drive " + list + " " + kOneDriveAvailable
                         : "Logical drives " + list + " " + kDrivesAvailable;
  box.icon = plat::BoxIcon::Information;
  s_.app->m_Interaction->ShowBox(box);
}

} // namespace host
