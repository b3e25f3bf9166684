// The editor's groups, arrays, drives and logical drives, and its reload
// from the controller.
#include "clients/host/engine/config_editor.h"

#include <algorithm>

#include "clients/host/link/client_context.h"
#include "clients/host/link/held_groups.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/engine/shared_read.h"
#include "clients/host/engine/wizard_record.h"
#include "clients/platform/interaction.h"

namespace host {

namespace {

// Bounds the group numbers ReloadAll tries, 0 to 63. Numbers may have gaps, so the loop can't stop
// at the first one that fails to load.
constexpr int kMaxConfigGroups = 64;
// Lowest device id that RemoveDriveFromArray records in removed_spares.
constexpr uint32_t kFirstPhysicalDevice = 0xC000;

} // namespace

CConfigEditor::CConfigEditor(const EditorSurroundings &s) : s_(s) {}

// Takes the groups down through RemoveConfig while all members are still alive. ClearEdits reads
// s_.view when it is set, so the view's tables must outlive the editor.
CConfigEditor::~CConfigEditor() { ClearEdits(0); }

// The answers belong to the caller of SetSettings and are read through the pointer, so they must
// stay alive while set. Until then the FinishAnswers defaults apply.
const FinishAnswers &CConfigEditor::Settings() const {
  static const FinishAnswers kDefaults;
  return settings_ ? *settings_ : kDefaults;
}

int CConfigEditor::MaxArrayDrives() const { return s_.engine ? s_.engine->MaxArrayDrives() : 8; }

// The limit AddEmptyArray puts on the arrays of one group. Without an engine the lower limit, 4,
// holds.
int CConfigEditor::MaxSpansPerDrive() const {
  return s_.engine && s_.engine->GetInterfaceKind() == kInterfaceNew ? 16 : 4;
}

int CConfigEditor::WizardMode() const { return s_.wizard ? s_.wizard->mode : kWizardNone; }

int CConfigEditor::MessageBox(int, const std::string &text, bool ok_cancel) const {
  // With no one to ask, a question counts as cancelled, so a step that needs consent doesn't go
  // ahead; a plain message counts as acknowledged.
  if (!s_.app || !s_.app->m_Interaction) return ok_cancel ? plat::IDCANCEL : plat::IDOK;
  plat::BoxRequest box;
  box.text = text;
  box.buttons = ok_cancel ? plat::BoxButtons::OkCancel : plat::BoxButtons::Ok;
  box.icon = ok_cancel ? plat::BoxIcon::Warning : plat::BoxIcon::Error;
  return s_.app->m_Interaction->ShowBox(box);
}

uint32_t CConfigEditor::DeletedCountAt(int index) const {
  // GetConfigAt takes a negative index as the last group, hence the extra index test below, which
  // makes it count as no group.
  const CControllerConfig *group = GetConfigAt(index);
  return group && index >= 0 ? group->snapshot.tables.pages.deleted_count : 0;
}

// ---- Groups ----

CControllerConfig *CConfigEditor::GetConfigAt(int index) const {
  // A negative index means the last group, unlike in GetDriveGroup and GetLogicalDrive, where it
  // gives null.
  if (index < 0) return groups.empty() ? nullptr : groups.back().get();
  return size_t(index) < groups.size() ? groups[size_t(index)].get() : nullptr;
}

CControllerConfig *CConfigEditor::GetConfigByGroupNumber(int number) const {
  for (const auto &g : groups)
    if (g->group == number) return g.get();
  return nullptr;
}

int CConfigEditor::IndexOfConfig(const CControllerConfig *group) const {
  for (size_t i = 0; i < groups.size(); ++i)
    if (groups[i].get() == group) return int(i);
  return -1;
}

// Loads the group's snapshot into the engine's tables. The outgoing group isn't saved here: edits
// that are only in the engine are overwritten unless ReleaseCurrent stored them first. Null just
// drops the current group and leaves the engine's tables as they are.
void CConfigEditor::SetCurrentConfig(CControllerConfig *group) {
  if (group) s_.engine->RestoreEngineState(group->snapshot);
  current = group;
}

// Copies whatever the engine holds into this group's snapshot without checking that the group is
// current, so call it only for the group whose tables are loaded.
void CConfigEditor::ReleaseConfig(CControllerConfig &group) { s_.engine->SaveEngineState(group.snapshot); }

int CConfigEditor::ReleaseCurrent() {
  if (!current) return 0;
  ReleaseConfig(*current);
  return 1;
}

void CConfigEditor::SelectFirstConfig() {
  if (groups.empty()) return;
  // A group that is already current stays so; the first one is taken only when none is.
  if (!current) current = groups.front().get();
  current->MakeCurrent();
}

// A position outside the list, such as -1, appends. Inserting shifts the running array indexes of
// the groups behind it, while pointers to groups stay valid because the list holds them by
// unique_ptr.
CControllerConfig *CConfigEditor::CreateConfig(int number, int position) {
  auto group = std::make_unique<CControllerConfig>(*this, number);
  CControllerConfig *made = group.get();
  if (position < 0 || size_t(position) > groups.size())
    groups.push_back(std::move(group));
  else
    groups.insert(groups.begin() + position, std::move(group));
  return made;
}

void CConfigEditor::RemoveConfig(CControllerConfig *group, int keep_number) {
  const int index = IndexOfConfig(group);
  if (index < 0) return;
  // The erase below destroys the group, so current must not keep pointing at it.
  if (current == group) current = nullptr;
  // Only a group marked as existing leaves its number behind for removal; one that was merely
  // planned vanishes without trace. A non-zero keep_number suppresses the record.
  if (group->exists && !keep_number) removed_groups.push_back(uint32_t(group->group));
  groups.erase(groups.begin() + index);
}

void CConfigEditor::RemoveAllConfigs() {
  while (!groups.empty()) RemoveConfig(groups.back().get(), 0);
}

// Gives the lowest number no group has: with groups 0, 1 and 3 it is 2.
int CConfigEditor::GetFreeConfigNumber() const {
  for (int n = 0;; ++n)
    if (!GetConfigByGroupNumber(n)) return n;
}

// ---- Arrays ----

int CConfigEditor::GetDriveGroupCount() const {
  int n = 0;
  for (const auto &g : groups) n += int(g->arrays.size());
  return n;
}

CArrayItem *CConfigEditor::GetDriveGroup(int index) const {
  if (index < 0) return nullptr;
  for (const auto &g : groups) {
    // Each group passed takes its array count off the index. With groups of 2 and 3 arrays, index
    // 3 becomes 1 in the second group, its second array.
    if (size_t(index) < g->arrays.size()) return g->arrays[size_t(index)].get();
    index -= int(g->arrays.size());
  }
  return nullptr;
}

CControllerConfig *CConfigEditor::GetGroupOwner(int index) const {
  CArrayItem *array = GetDriveGroup(index);
  return array ? array->owner : nullptr;
}

CDiskItem *CConfigEditor::GetGroupDrive(int index, int position) const {
  CArrayItem *array = GetDriveGroup(index);
  CMemberDiskItem *drive = array ? array->GetDrive(position) : nullptr;
  // A member that isn't present is reported as null, like an empty position.
  return drive && drive->present ? drive : nullptr;
}

int CConfigEditor::GetFreeArrayNumber() const {
  for (int n = 0;; ++n) {
    bool used = false;
    for (int i = 0; i < GetDriveGroupCount() && !used; ++i) used = GetDriveGroup(i)->number == n;
    if (!used) return n;
  }
}

// Keeps one empty array at the end for the next drives. It joins the last array's group while that
// has room and, in shared mode, may be created; otherwise it gets a group of its own. On the old
// interface a group with 4 arrays is full, so the fifth starts a new group.
void CConfigEditor::AddEmptyArray() {
  CArrayItem *last = GetDriveGroup(GetLastDriveGroupIndex());
  // With no arrays at all the index is -1 and last is null, which leads to a new group below.
  if (last && last->GetDriveCount() == 0) return;
  CControllerConfig *group = last ? last->owner : nullptr;
  if (group && int(group->arrays.size()) < MaxSpansPerDrive() && (!SharedMode() || group->may_create)) {
    group->AddArray(nullptr);
    return;
  }
  CreateConfig(-1, -1)->AddArray(nullptr);
}

CArrayItem *CConfigEditor::AssignDriveToGroup(const CDiskItem &item, int index, int position) {
  CArrayItem *array = GetDriveGroup(index);
  if (!array) return nullptr;
  CControllerConfig *group = array->owner;
  // The first drive of an empty array settles the group's shared value. If the group has no other
  // array it simply adopts the drive's value; otherwise the array must leave, since its neighbours
  // depend on the old one.
  if (array->GetDriveCount() == 0 && group->shared_channel != uint32_t(item.shared)) {
    if (group->arrays.size() == 1) {
      group->shared_channel = uint32_t(item.shared);
    } else {
      // The new group goes directly behind the old one, so an array that was last in its group
      // keeps its running index.
      const int at = IndexOfConfig(group);
      std::unique_ptr<CArrayItem> moved = group->TakeArray(array);
      group->MarkEdited(); // it keeps its other arrays
      CControllerConfig *fresh = CreateConfig(-1, at + 1);
      fresh->shared_channel = uint32_t(item.shared);
      array = fresh->AddArray(std::move(moved));
    }
  }
  if (!array->CanAddDrive(item)) return nullptr;
  CDiskItem copy = item;
  // A hot spare placed in an ordinary array serves that array alone; in a spare group it isn't
  // dedicated. The caller's item is const, so the flag is set on a copy.
  copy.dedicated = item.state == kDriveHotSpare && !array->spare_group;
  return array->AddDrive(copy, position) ? array : nullptr;
}

// Returns true when the drive was the last one and the array went with it; running indexes behind
// it have then moved down by one.
bool CConfigEditor::RemoveDriveFromArray(int index, const CDiskItem &item) {
  CArrayItem *array = GetDriveGroup(index);
  if (!array) return false;
  CControllerConfig *group = array->owner;
  const int position = array->IndexOfDrive(item);
  // Recorded while the member is still in the array, and once per device. The device id is signed,
  // so a negative one fails the test too.
  if (const CMemberDiskItem *drive = array->GetDrive(position);
      drive && drive->state == kDriveHotSpare && drive->device >= int32_t(kFirstPhysicalDevice) &&
      std::find(removed_spares.begin(), removed_spares.end(), uint32_t(drive->device)) == removed_spares.end())
    removed_spares.push_back(uint32_t(drive->device));
  array->RemoveDrive(position);
  bool emptied = false;
  if (array->GetDriveCount() == 0) {
    group->RemoveArray(array);
    emptied = true;
  }
  if (group->arrays.empty()) RemoveConfig(group, 0);
  return emptied;
}

void CConfigEditor::RemoveDriveGroup(int index) {
  CArrayItem *array = GetDriveGroup(index);
  if (!array) return;
  // Read the owner first: RemoveArray may end the array, and the group is still needed to see
  // whether it became empty.
  CControllerConfig *group = array->owner;
  group->RemoveArray(array);
  if (group->arrays.empty()) RemoveConfig(group, 0);
}

void CConfigEditor::UpdateGroupsForMode() {
  const int mode = WizardMode();
  if (mode != kWizardExpandOld && mode != kWizardExpandArray) return;
  // The wizard record is set at this point, because WizardMode gives kWizardNone without one. With
  // a target chosen, only the array of that number may grow; without one each array decides for
  // itself.
  const uint8_t selected = s_.wizard->expand.target_array;
  for (int i = 0; i < GetDriveGroupCount(); ++i) {
    CArrayItem *array = GetDriveGroup(i);
    if (selected == kNoTargetArray)
      array->UpdateCanGrow();
    else
      array->can_grow = array->number == selected;
  }
}

int CConfigEditor::ClearGroupSelections() {
  for (int i = 0; i < GetDriveGroupCount(); ++i) GetDriveGroup(i)->MarkMembers(0);
  return GetDriveGroupCount();
}

bool CConfigEditor::IsDeviceInAnyArray(const CDiskItem &item) const {
  for (int i = 0; i < GetDriveGroupCount(); ++i)
    if (GetDriveGroup(i)->ContainsDrive(item)) return true;
  return false;
}

bool CConfigEditor::IsDedicatedSpare(int slot) const {
  for (int i = 0; i < GetDriveGroupCount(); ++i)
    for (const auto &spare : GetDriveGroup(i)->spares)
      if (GetDeviceKey(*spare) == slot) return true;
  return false;
}

// Looks in the groups' saved tables, not in their arrays. Changes to the current group that are
// still only in the engine show up here after ReleaseConfig.
bool CConfigEditor::IsSlotInDriveGroups(int channel, int target) const {
  const int slot = SlotOf(channel, target);
  for (const auto &g : groups)
    for (const DriveGroupEntry &entry : g->snapshot.tables.drive_groups) {
      // Used entries stand at the front of the table, so the first empty one ends it.
      if (entry.count == 0) break;
      // The count is capped at the table's width so that an oversized one can't read past the
      // slots.
      for (size_t k = 0; k < std::min<size_t>(entry.count, entry.slots.size()); ++k)
        if (entry.slots[k] == slot) return true;
    }
  return false;
}

bool CConfigEditor::IsSlotInSpareList(int channel, int target) const {
  const uint32_t slot = uint32_t(SlotOf(channel, target));
  for (const auto &g : groups) {
    const SpareList &spares = g->snapshot.tables.spares;
    // Element 0 holds the count and the slots start at 1, so the loop includes its upper bound,
    // capped at kMaxSpares.
    for (uint32_t i = 1; i <= std::min<uint32_t>(spares[0], kMaxSpares); ++i)
      if (spares[i] == slot) return true;
  }
  return false;
}

uint32_t CConfigEditor::GetLargestMemberSize() const {
  uint32_t largest = 0;
  for (const auto &g : groups) largest = std::max(largest, g->GetLargestMemberSize());
  return largest;
}

void CConfigEditor::SplitConfigArrays(CControllerConfig &group) {
  if (!group.may_create) return;
  // Goes from the last array down to the second, so a split doesn't shift the indexes still to
  // come. The first array stays with its group.
  for (int i = int(group.arrays.size()) - 1; i >= 1; --i) group.SplitArraysFrom(i, 1);
}

// ---- Drives ----

const CDiskItem &CConfigEditor::ViewDrive(int channel, int target) const {
  static const CDiskItem kNone;
  // The target needs its own test: one equal to kDriveItemTargets on channel 0 would otherwise
  // read target 0 of channel 1. The table's row width is this constant, not the
  // targets_per_channel that slot numbers use.
  if (channel < 0 || target < 0 || size_t(target) >= kDriveItemTargets) return kNone;
  const size_t index = size_t(channel) * kDriveItemTargets + size_t(target);
  return index < s_.view->drive_items.size() ? s_.view->drive_items[index] : kNone;
}

// The editor's own items come before the view's, so edits win: first array members, then available
// drives, then the view. The reference lasts only as long as the item it was found in.
const CDiskItem &CConfigEditor::FindPhysicalDevice(int channel, int target) const {
  CDiskItem probe;
  probe.channel = channel;
  probe.target = target;
  for (int i = 0; i < GetDriveGroupCount(); ++i) {
    CArrayItem *array = GetDriveGroup(i);
    if (const CMemberDiskItem *drive = array->GetDrive(array->IndexOfDrive(probe))) return *drive;
  }
  if (const CDiskItem *item = FindAvailableDrive(SlotOf(channel, target))) return *item;
  return ViewDrive(channel, target);
}

CDiskItem *CConfigEditor::FindAvailableDrive(int slot) const {
  for (const auto &item : available)
    if (GetDeviceKey(*item) == slot) return item.get();
  return nullptr;
}

// Keeps the list sorted by slot with one item per slot. For a slot already listed it returns null
// and leaves the existing item alone.
CDiskItem *CConfigEditor::InsertAvailable(std::shared_ptr<CDiskItem> item) {
  const int slot = GetDeviceKey(*item);
  if (FindAvailableDrive(slot)) return nullptr;
  // Finds the first item with a higher slot: with 3 and 7 listed, slot 5 goes before 7. When none
  // is higher, this is the end of the list.
  auto at = std::find_if(available.begin(), available.end(), [&](const auto &a) { return GetDeviceKey(*a) > slot; });
  return available.insert(at, std::move(item))->get();
}

CDiskItem *CConfigEditor::InsertAvailableDrive(int channel, int target) {
  auto item = std::make_shared<CDiskItem>();
  item->channel = channel;
  item->target = target;
  return InsertAvailable(std::move(item));
}

CDiskItem *CConfigEditor::AddAvailableDriveCopy(const CDiskItem &item) {
  auto copy = std::make_shared<CDiskItem>();
  copy->CopyFrom(item);
  copy->SetMarked(false);
  return InsertAvailable(std::move(copy));
}

CDiskItem *CConfigEditor::AddAvailableSpare(const CTopoPhysicalDevice &device) {
  auto copy = std::make_shared<CDiskItem>();
  copy->CopyFrom(ViewDrive(int(device.m_Channel), int(device.m_Target)));
  // Set after the copy, because ViewDrive gives a default item for an address outside its table.
  copy->channel = int32_t(device.m_Channel);
  copy->target = int32_t(device.m_Target);
  copy->SetMarked(false);
  copy->state = kDriveHotSpare;
  return InsertAvailable(std::move(copy));
}

bool CConfigEditor::DeleteAvailableDrive(const CDiskItem *item) {
  // Matches the object itself, not its slot, so a copy of the drive finds nothing.
  auto at = std::find_if(available.begin(), available.end(), [&](const auto &a) { return a.get() == item; });
  if (at == available.end()) return false;
  available.erase(at);
  return true;
}

void CConfigEditor::DeleteAvailableItem(int index) {
  if (index >= 0 && size_t(index) < available.size()) available.erase(available.begin() + index);
}

void CConfigEditor::CollectAvailableDrives() {
  available.clear();
  const int slots = std::min(channels * targets_per_channel, kMaxSlots);
  for (int slot = 0; slot < slots; ++slot) {
    const PhysicalDeviceEntry &d = s_.view->devices[size_t(slot)];
    const bool disk = d.present && d.device_type == kPeripheralDisk && d.size != 0;
    // A slot marked as hot spare is taken even when it fails the disk test.
    if (!disk && d.state != kMarkHotSpare) continue;
    auto item = std::make_shared<CDiskItem>();
    item->present = 1;
    item->channel = SlotChannel(slot);
    item->target = SlotTarget(slot);
    item->size = d.size >> kSizeShift;
    item->state = kDriveUnconfigured;
    item->shared = ViewDrive(item->channel, item->target).shared;
    // Slots are visited in ascending order, so appending keeps the list sorted.
    available.push_back(std::move(item));
  }
}

void CConfigEditor::CollectFreeDrives(int mode) {
  for (int channel = 0; channel < channels; ++channel)
    for (int target = 0; target < targets_per_channel; ++target) {
      const CDiskItem &drive = ViewDrive(channel, target);
      if (!drive.present) continue;
      // Mode 1 goes by the view's state and the groups' arrays. It adds through InsertAvailable,
      // so drives already listed are not doubled.
      if (mode == 1) {
        if (drive.state == kDriveUnconfigured && !IsDeviceInAnyArray(drive)) AddAvailableDriveCopy(drive);
      } else if (drive.state < 10 && !IsSlotInDriveGroups(channel, target) && !IsSlotInSpareList(channel, target)) {
        // Other modes go by the groups' saved tables and present the drive as unconfigured
        // whatever its state was. Nothing here checks for duplicates, so the list must be empty
        // beforehand.
        auto copy = std::make_shared<CDiskItem>();
        copy->CopyFrom(drive);
        copy->SetMarked(false);
        copy->state = kDriveUnconfigured;
        available.push_back(std::move(copy));
      }
    }
}

void CConfigEditor::TakeScannedDrives() {
  // Only drives that disappeared are dropped. Those still present keep their item and its mark,
  // since the collection below refuses a second one for the same slot.
  std::erase_if(available, [this](const auto &item) { return !ViewDrive(item->channel, item->target).present; });
  CollectFreeDrives(1);
}

// ---- Logical drives ----

int CConfigEditor::GetLogicalDriveCount(int new_only) const {
  int n = 0;
  for (const auto &g : groups)
    for (const auto &item : g->logical_drives) n += !new_only || item->exists == 0;
  return n;
}

std::vector<CLogDrvItem *> CConfigEditor::SortedLogicalDrives() const {
  std::vector<CLogDrvItem *> all;
  for (const auto &g : groups)
    for (const auto &item : g->logical_drives) all.push_back(item.get());
  // Drives with equal numbers keep the order of their groups, so a running index gives the same
  // drive until the plan changes.
  std::stable_sort(all.begin(), all.end(), [](const CLogDrvItem *a, const CLogDrvItem *b) { return a->number < b->number; });
  return all;
}

CLogDrvItem *CConfigEditor::GetLogicalDrive(int index) const {
  const std::vector<CLogDrvItem *> all = SortedLogicalDrives();
  return index >= 0 && size_t(index) < all.size() ? all[size_t(index)] : nullptr;
}

CLogDrvItem *CConfigEditor::FindLogicalDriveItem(uint32_t number) const {
  for (const auto &g : groups)
    for (const auto &item : g->logical_drives)
      if (item->number == number) return item.get();
  return nullptr;
}

uint32_t CConfigEditor::GetFreeLogicalDriveNumber() const {
  for (uint32_t n = 0;; ++n)
    if (!FindLogicalDriveItem(n)) return n;
}

int CConfigEditor::DeleteLogicalDriveItems() {
  // The result is the number of groups visited, not of drives deleted.
  for (const auto &g : groups) g->ClearLogicalDriveItems(1);
  return int(groups.size());
}

// ---- Reload and reset ----

void CConfigEditor::ClearEdits(int clear_removed_groups) {
  if (s_.view) shared_mode = uint32_t(s_.view->newer_than_609 != 0);
  RemoveAllConfigs();
  DeleteAvailableDrives();
  // Must follow RemoveAllConfigs, which itself adds the numbers of existing groups. With 0 passed,
  // those numbers stay noted as removed.
  if (clear_removed_groups) removed_groups.clear();
  mark_edited = 0;
  removed_spares.clear();
}

int CConfigEditor::ReloadAll() {
  // Every group is built from one read of the configuration; a failed read
  // leaves the editor as it was.
  ConfigEngine::SharedRead one_read(*s_.engine);
  if (s_.connection->m_ConfigGroupCount != 0) {
    const int status = s_.engine->ReadConfiguration(s_.app->m_CurrentController.load(), kReadKeepOnFailure);
    // A controller without a configuration is a valid result: the editor is then emptied and
    // filled from what there is.
    if (status != 0 && status != kStatusNoConfiguration) return status;
  }
  // Comes only after the read succeeded, and also forgets the removed groups, which referred to
  // the configuration being replaced.
  ClearEdits(1);
  const int count = s_.connection->m_ConfigGroupCount;
  read_groups = count != 0 ? LastReadGroups(*s_.connection) : std::vector<std::vector<uint8_t>>{};
  int loaded_groups = 0;
  // Tries numbers in turn until as many groups loaded as the connection counts. With 2 groups
  // numbered 0 and 3, it tries 0 to 3, drops 1 and 2, and stops.
  for (int number = 0; count != 0 && number < kMaxConfigGroups && loaded_groups < count; ++number) {
    CControllerConfig *group = CreateConfig(number, -1);
    group->edit_state = kGroupAsRead;
    if (group->LoadFromTopology()) {
      ++loaded_groups;
    } else {
      // Cleared first so that RemoveConfig doesn't note a number that was only tried as a removed
      // group.
      group->exists = 0;
      RemoveConfig(group, 0);
    }
  }
  // Needs the arrays in place, because a drive counts as free only when no array contains it.
  CollectFreeDrives(1);
  SelectFirstConfig();
  loaded = 1;
  return 0;
}

void CConfigEditor::ReloadCurrent() {
  ClearEdits(0);
  CControllerConfig *group = CreateConfig(-1, -1);
  group->Release();
  group->RebuildFromEngine();
  // Mode 0 relies on the list that ClearEdits emptied above.
  CollectFreeDrives(0);
}

void CConfigEditor::ReleaseAll() {
  // Stores the engine's tables first, so that the merges below work on the current group's latest
  // state.
  ReleaseCurrent();
  for (int i = 0; i < GetDriveGroupCount(); ++i) GetDriveGroup(i)->UpdateCanGrow();
  // Works from the back so that removing a merged group doesn't disturb the indexes ahead, and
  // merges can chain: with three compatible groups, the third joins the second, then the second
  // joins the first. Fewer than two groups give no pass.
  for (int i = int(groups.size()) - 2; i >= 0; --i) {
    CControllerConfig *next = groups[size_t(i) + 1].get();
    if (groups[size_t(i)]->MergeFrom(*next)) RemoveConfig(next, 0);
  }
}

void CConfigEditor::RemoveEmptyConfigs() {
  if (SharedMode())
    for (int i = int(groups.size()) - 1; i >= 0; --i) SplitConfigArrays(*groups[size_t(i)]);
  // Drops the trailing empty array that AddEmptyArray provides, unless it is the only array there
  // is.
  if (GetDriveGroupCount() >= 2 && GetDriveGroup(GetLastDriveGroupIndex())->GetDriveCount() == 0)
    RemoveDriveGroup(GetLastDriveGroupIndex());
  // Spares are spread over the final set of groups, after the split and the removal, and before
  // the groups are saved.
  DistributeSpares();
  for (const auto &g : groups) g->SaveToEngine();
  if (!groups.empty())
    SelectFirstConfig();
  else
    ClearEngineEditTables();
}

void CConfigEditor::ClearEngineEditTables() {
  // Without a current group, a later ReleaseCurrent can't store the emptied tables over a group's
  // snapshot. The models and arrays of the engine are left as they are.
  current = nullptr;
  ConfigEngine &e = *s_.engine;
  e.drive_groups = {};
  e.spares = {};
  e.spare_sizes = {};
  e.spare_scope = {};
  e.ld_plan = {};
}

// Forgets the removed spares that this group's topology lists in either of the two states tested;
// the rest stay noted. A negative index means the last group, and a group without a topology
// changes nothing.
void CConfigEditor::PruneRemovedSpares(int index) {
  CControllerConfig *group = GetConfigAt(index);
  if (!group || !group->topology) return;
  for (const auto &physical : group->topology->m_PhysicalDevices)
    if (physical->m_State == 33 || physical->m_State == 97) std::erase(removed_spares, physical->m_Device);
}

} // namespace host
