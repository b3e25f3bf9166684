// Loading a configuration group from the controller, carrying it to and
// from the engine, and its edits and plan operations.
#include "clients/host/engine/controller_config.h"

#include <algorithm>

#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/link/client_context.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/engine/wizard_capacity.h"


namespace host {

namespace {

constexpr uint32_t kFirstIntermediateDevice = 0x8000;
constexpr uint32_t kStateGlobalSpare = 33;
constexpr uint32_t kStateDedicatedSpare = 97;
constexpr uint32_t kMaxGroupEntries = kDriveGroupEntries - 1; // the last one ends the table

// GetLogDevInfoValid data offsets.
constexpr size_t kInfoState = 4;
constexpr size_t kInfoRaid = 5;
constexpr size_t kInfoStripe = 6;
constexpr size_t kInfoCacheLine = 7;
constexpr size_t kInfoCache = 8;
constexpr size_t kInfoSize = 40;
constexpr uint8_t kCacheWriteBack = 2; // bits 3-5 of the cache byte

// Drops the part below a whole MB.
uint32_t SizeMb(uint32_t blocks) { return blocks >> kSizeShift; }

} // namespace

// A number of 0 or more loads that group from the controller; a negative one starts a new group
// under a free number. An existing group gets may_create 0 whatever the editor answered.
CControllerConfig::CControllerConfig(CConfigEditor &editor, int number) : owner(&editor) {
  may_create = uint32_t(editor.MayCreateArrays());
  if (number >= 0) {
    group = number;
    exists = 1;
    edit_state = kGroupAsRead;
    Engine().LoadConfigurationForEdit(editor.Surroundings().app->m_CurrentController.load(), kLoadAsRead, number);
    may_create = 0;
    Release();
    // Cleared after the load, so editing starts with no drives marked as deleted.
    Pages().deleted_count = 0;
    Pages().deleted = {};
  } else {
    group = editor.GetFreeConfigNumber();
    edit_state = kGroupNew;
    ClearSnapshot();
    Pages().page_state = kPageNothingPlanned;
  }
}

CControllerConfig::~CControllerConfig() = default;

ConfigEngine &CControllerConfig::Engine() const { return owner->Engine(); }

void CControllerConfig::MakeCurrent() { owner->SetCurrentConfig(this); }

void CControllerConfig::Release() { owner->ReleaseConfig(*this); }

// Builds the group's arrays, spares and logical drives anew from its topology, in that order. The
// old items are dropped first, so a failed load returns 0 with the item lists empty.
int CControllerConfig::LoadFromTopology() {
  ClearItems(0);
  const EditorSurroundings &s = owner->Surroundings();
  // Made once and kept: RebuildLogicalDriveItems later walks the same topology without loading it
  // again.
  if (!topology) topology = std::make_unique<CConfigTopology>(*s.connection, s.view);
  // Within the editor's reload the group's records come from its one read.
  const auto load = [&] {
    return Engine().ReadIsShared() ? topology->LoadFromLastRead(uint16_t(group)) : topology->Load(uint16_t(group));
  };
  if (group < 0 || load() == 0) return 0;
  spanned = topology->m_Spanned;

  // One array per distinct member set: logical devices on the same drives
  // share one, each span of a spanned device makes its own.
  array_sources.clear();
  // The list points into topology, whose load frees the former devices, so it is gathered anew. A
  // spanned device is skipped here, as its spans are entries of their own: two spans on different
  // drives give two arrays.
  for (const auto &device : topology->m_RaidDevices) {
    if (device->HasSubDevices()) continue;
    const bool seen = std::any_of(array_sources.begin(), array_sources.end(), [&](const CTopoRaidDevice *a) {
      return CConfigTopology::HaveSameMembers(*a, *device);
    });
    if (!seen) array_sources.push_back(device.get());
  }
  int member_total = 0;
  for (const CTopoRaidDevice *source : array_sources) {
    CArrayItem *array = AddArray(nullptr);
    array->exists = 1;
    for (const CTopoPhysicalDevice *member : source->m_Physical) {
      CMemberDiskItem *added =
          array->AddDrive(owner->ViewDrive(int(member->m_Channel), int(member->m_Target)), -1);
      // A drive the array does not take is left out and not counted as a member.
      if (!added) continue;
      added->SetMarked(false);
      added->device = int32_t(member->m_Device);
      ++member_total;
    }
    // With several arrays the last one's value stays.
    shared_channel = uint32_t(array->shared);
  }
  CArrayItem *spare_group = nullptr;
  // In shared mode a group without member drives gets an array flagged as a spare group, so that
  // its spares have a place inside the group.
  if (member_total == 0 && owner->SharedMode()) {
    spare_group = AddArray(nullptr);
    spare_group->SetSpareGroup(1);
  }

  for (const auto &physical : topology->m_PhysicalDevices) {
    // Drives of an array are passed over whatever their state says, so no drive is listed both as
    // member and as spare.
    const bool member = std::any_of(array_sources.begin(), array_sources.end(), [&](const CTopoRaidDevice *a) {
      return a->ContainsDrive(*physical);
    });
    if (member) continue;
    if (physical->m_State == kStateGlobalSpare) {
      // Outside a spare group a global spare goes to the editor, not to this group. The dedicated
      // flag is set afterwards because AddDedicatedSpare leaves it to its caller.
      CDiskItem *item = spare_group ? AddDedicatedSpare(*physical) : owner->AddAvailableSpare(*physical);
      if (item) item->dedicated = 0;
    } else if (physical->m_State == kStateDedicatedSpare) {
      if (CDiskItem *item = AddDedicatedSpare(*physical)) item->dedicated = 1;
    }
  }

  // The rebuild ends by filling the plan table and the counts from the view's rows. The two lines
  // after it replace both with what the topology gave, so they must follow it.
  RebuildLogicalDriveItems();
  Pages().logical_drive_count = Pages().first_new_drive = uint32_t(logical_drives.size());
  FillPlanFromItems();
  return 1;
}

// Makes one item per logical device of the topology, leaving out intermediate devices. The new
// interface asks the controller about each device; the old one takes the view's row of the same
// index.
void CControllerConfig::RebuildLogicalDriveItems() {
  ClearLogicalDriveItems(0);
  const EditorSurroundings &s = owner->Surroundings();
  CServerConnection &c = *s.connection;
  const bool new_interface = c.m_ConfigKind == kConfigNew;
  if (topology) {
    for (const auto &device : topology->m_RaidDevices) {
      if (device->m_Device >= kFirstIntermediateDevice) continue;
      if (new_interface) {
        // A device whose information cannot be read gets no item. The answer lies in the
        // connection's buffer, so it is decoded before the next device is asked for.
        if (c.GetLogDevInfoValid(s.app->m_CurrentController.load(), uint16_t(device->m_Device)) != 0) continue;
        const uint8_t *d = &c.m_Buffer[proto::kNcmdData];
        CLogDrvItem *item = AddLogicalDriveItem();
        item->exists = 1;
        item->number = device->m_Device;
        item->group = group;
        item->stripe_kb = uint16_t(CServerConnection::DecodeSizeCode(d[kInfoStripe]));
        item->cache_line_kb = uint16_t(CServerConnection::DecodeSizeCode(d[kInfoCacheLine]));
        item->state = LogDrvStateIndex(d[kInfoState], true);
        item->raid = d[kInfoRaid] & kRaidCodeMask;
        item->size = SizeMb(proto::get_u32le(d + kInfoSize));
        // Shifting by 3 and masking with 7 leaves bits 3-5: a cache byte of 0x13 gives 2, which is
        // write-back, whatever the low three bits hold.
        item->write_policy = ((d[kInfoCache] >> 3) & 7) == kCacheWriteBack ? kItemWriteBack : 0;
      } else if (device->m_Device < s.view->logical_drives.size()) {
        CLogDrvItem *item = AddLogicalDriveItem();
        item->CopyFrom(s.view->logical_drives[device->m_Device]);
        // Set after CopyFrom, so nothing it brings can override them.
        item->exists = 1;
        item->group = group;
      }
    }
  }
  FillLogicalDriveTable();
}

// Turns MB into blocks. The entry's state and page_byte are left alone; HasChangedPlanEntry
// depends on the former, and FillLogicalDriveTable sets the latter itself.
void CControllerConfig::ItemToEntry(const CLogDrvItem &item, LogicalDriveEntry &entry) const {
  entry.number = item.number;
  entry.raw_size = item.raw_size * kBlocksPerMb;
  entry.logical_size = item.size * kBlocksPerMb;
  entry.raid = uint8_t(item.raid);
  entry.allowed_raid = {};
  // Only the ten codes the flags stand for set one.
  if (item.raid >= 0 && item.raid < kRaidFlagCount) entry.allowed_raid[size_t(item.raid)] = 1;
  entry.write_policy = uint8_t(item.write_policy);
  entry.initialise = uint32_t(item.initialise);
  entry.status = uint32_t(item.state);
  entry.stripe_kb = item.stripe_kb;
  entry.cache_line_kb = item.cache_line_kb;
}

// The reverse of ItemToEntry, with block counts cut down to whole MB. Group, exists and is_new
// have no place in the entry, so the caller sets them.
void CControllerConfig::EntryToItem(const LogicalDriveEntry &entry, CLogDrvItem &item) const {
  item.number = entry.number;
  item.raw_size = entry.raw_size >> kSizeShift;
  item.size = entry.logical_size >> kSizeShift;
  item.raid = entry.raid;
  item.write_policy = entry.write_policy;
  item.initialise = int32_t(entry.initialise);
  item.state = int32_t(entry.status);
  item.stripe_kb = entry.stripe_kb;
  item.cache_line_kb = entry.cache_line_kb;
}

void CControllerConfig::FillLogicalDriveTable() {
  LdPlanTable &plan_table = snapshot.tables.ld_plan;
  plan_table = {};
  uint32_t filled = 0;
  for (const CLogDrvItem &row : owner->Surroundings().view->logical_drives) {
    // Rows without a size or of other groups are passed over, and the rest are packed from row 0,
    // because readers of the plan stop at its first empty row.
    if (row.size == 0 || row.group != group || filled >= kModelDrives) continue;
    LogicalDriveEntry &entry = plan_table[filled++];
    ItemToEntry(row, entry);
    entry.page_byte = uint8_t(group);
  }
  // Both counts are equal: rows taken from the view are existing drives, and new ones would start
  // after them.
  Pages().logical_drive_count = Pages().first_new_drive = filled;
}

// Arrays come first because CreateSpareItems spreads dedicated spares over them.
void CControllerConfig::RebuildFromEngine() {
  CreateArraysFromDriveGroups();
  CreateLogicalDriveItems();
  CreateSpareItems();
}

void CControllerConfig::CreateArraysFromDriveGroups() {
  arrays.clear();
  for (const DriveGroupEntry &entry : snapshot.tables.drive_groups) {
    // A count of 0 ends the table.
    if (entry.count == 0) break;
    CArrayItem *array = AddArray(nullptr);
    for (size_t k = 0; k < std::min<size_t>(entry.count, entry.slots.size()); ++k) {
      const int slot = entry.slots[k];
      // A drive group lists members: a drive the view shows as a hot
      // spare joins as a member too.
      CMemberDiskItem *added =
          array->AddMember(owner->ViewDrive(owner->SlotChannel(slot), owner->SlotTarget(slot)), -1);
      added->SetMarked(false);
      // The item came from the view and may still carry a spare's state there, so the member's
      // state is set outright.
      added->state = kDriveOnline;
    }
  }
}

// Turns plan rows into items up to the first new or sizeless row. Rows below first_new_drive are
// drives the controller has: with a value of 2, rows 0 and 1 exist and row 2 is new.
void CControllerConfig::CreateLogicalDriveItems() {
  logical_drives.clear();
  const uint32_t existing = Pages().first_new_drive;
  for (uint32_t i = 0; i < kModelDrives; ++i) {
    const LogicalDriveEntry &entry = snapshot.tables.ld_plan[i];
    if (entry.status == uint32_t(kLogDrvNew) || entry.logical_size == 0) break;
    CLogDrvItem *item = AddLogicalDriveItem();
    EntryToItem(entry, *item);
    item->is_new = i >= existing;
    item->exists = i < existing;
    item->group = group;
    item->spans[0] = 0xFFFF;
    // In shared mode a group that holds a logical drive takes no further creation.
    if (owner->SharedMode()) may_create = 0;
  }
}

void CControllerConfig::CreateSpareItems() {
  // The editor's list lets go of its items; groups may still hold them.
  owner->available.clear();
  GroupTables &t = snapshot.tables;
  // Repeated slots: the first occurrence stays.
  uint32_t count = std::min<uint32_t>(t.spares[0], kMaxSpares);
  uint32_t kept = 0;
  for (uint32_t i = 1; i <= count; ++i) {
    bool seen = false;
    for (uint32_t j = 1; j <= kept; ++j) seen = seen || t.spares[j] == t.spares[i];
    if (seen) continue;
    ++kept;
    t.spares[kept] = t.spares[i];
    t.spare_sizes[kept] = t.spare_sizes[i];
    t.spare_scope[kept] = t.spare_scope[i];
  }
  // The size table carries the same count in its slot 0, so both change together.
  t.spares[0] = t.spare_sizes[0] = kept;

  size_t next_array = 0;
  for (uint32_t i = 1; i <= kept; ++i) {
    const int slot = int(t.spares[i]);
    const int channel = owner->SlotChannel(slot);
    const int target = owner->SlotTarget(slot);
    // A slot that is already a member of a drive group is not shown as a spare too.
    if (owner->IsSlotInDriveGroups(channel, target)) continue;
    auto item = std::make_shared<CDiskItem>();
    item->channel = channel;
    item->target = target;
    item->size = t.spare_sizes[i] >> kSizeShift;
    item->state = kDriveHotSpare;
    item->present = 1;
    // One bit per channel: flags of 4 shifted right by 2 give 1 for channel 2.
    item->shared = (owner->Surroundings().view->channel_flags >> channel) & 1;
    if (t.spare_scope[i] == kSpareDedicated && owner->SharedMode() && !arrays.empty()) {
      // Dedicated spares are dealt out in turn: with two arrays, three spares go to arrays 0, 1
      // and 0. The table does not say which array a spare belonged to.
      arrays[next_array % arrays.size()]->AddDrive(*item, -1);
      ++next_array;
    } else {
      owner->available.push_back(std::move(item));
    }
  }
}

// Writes arrays and spares into the snapshot's tables. Without logical drives the engine's disk
// arrays are reset as well, with this group made current for the call.
void CControllerConfig::SaveToEngine() {
  SaveDriveGroups();
  SaveSpareLists();
  if (logical_drives.empty()) {
    MakeCurrent();
    Engine().ResetDiskArrays();
    Release();
  }
}

void CControllerConfig::SaveDriveGroups() {
  DriveGroupTable &table = snapshot.tables.drive_groups;
  table = {};
  // Stops one row short of the table, so a full one still ends with a row of count 0, where
  // CreateArraysFromDriveGroups stops.
  for (size_t i = 0; i < arrays.size() && i < kMaxGroupEntries; ++i) {
    DriveGroupEntry &entry = table[i];
    for (const auto &member : arrays[i]->members) {
      // Members beyond the row's capacity are left out.
      if (entry.count >= kArrayDrives) break;
      entry.slots[entry.count++] = uint16_t(owner->GetDeviceKey(*member));
    }
  }
}

// Rebuilds the three spare tables from empty. Dedicated spares go in first, so when the table
// fills up it is the global ones that find no room.
void CControllerConfig::SaveSpareLists() {
  GroupTables &t = snapshot.tables;
  t.spares = {};
  t.spare_sizes = {};
  t.spare_scope = {};
  for (const auto &array : arrays)
    for (const auto &spare : array->spares) AppendSpare(*spare, false);
  for (const auto &spare : global_spares) AppendSpare(*spare, true);
}

// Slot 0 holds the count, so the first spare lands in slot 1 and sets both counts to 1. A full
// table is left unchanged and gives false.
bool CControllerConfig::AppendSpare(const CDiskItem &item, bool global) {
  GroupTables &t = snapshot.tables;
  const uint32_t n = t.spares[0] + 1;
  if (n > kMaxSpares) return false;
  t.spares[n] = uint32_t(owner->GetDeviceKey(item));
  t.spare_sizes[n] = item.size * kBlocksPerMb;
  t.spare_scope[n] = global ? kSpareGlobal : kSpareDedicated;
  t.spares[0] = t.spare_sizes[0] = n;
  return true;
}

void CControllerConfig::FillPlanFromItems() {
  LdPlanTable &table = snapshot.tables.ld_plan;
  // Rows past the items are blanked, or drives of an earlier plan would seem to follow the last
  // item.
  for (size_t i = logical_drives.size(); i < table.size(); ++i) table[i] = LogicalDriveEntry{};
  for (size_t i = 0; i < logical_drives.size() && i < table.size(); ++i) ItemToEntry(*logical_drives[i], table[i]);
}

// Without keep, drops either the whole drive list or just the new items. With keep, an existing
// group whose plan has changed rows gets its items back from the topology.
void CControllerConfig::ResetEdit(int keep, int drop_all, int act) {
  if (act) touched = 1;
  if (!keep) {
    if (drop_all)
      ClearLogicalDriveItems(1);
    else
      DiscardNewItems();
  }
  // Losing the last logical drive may open the group for creation again, so the editor is asked
  // anew.
  if (logical_drives.empty()) may_create = uint32_t(owner->MayCreateArrays());
  if (keep && exists && HasChangedPlanEntry()) RebuildLogicalDriveItems();
  MarkEdited();
}

// Reads rows up to the first without a raw size. AddPlannedLogicalDrives marks the rows it fills
// with state 1.
bool CControllerConfig::HasChangedPlanEntry() const {
  if (arrays.empty()) return false;
  for (const LogicalDriveEntry &entry : snapshot.tables.ld_plan) {
    if (entry.raw_size == 0) break;
    if (entry.state != 0) return true;
  }
  return false;
}

// Keeps the items that exist on the controller. The page state moves to discarded only if
// something was planned before and items remain.
void CControllerConfig::DiscardNewItems() {
  std::erase_if(logical_drives, [](const auto &item) { return item->exists == 0; });
  if (logical_drives.empty())
    Pages().page_state = kPageNothingPlanned;
  else if (Pages().page_state != kPageNothingPlanned)
    Pages().page_state = kPageItemsDiscarded;
}

int CControllerConfig::GetTotalGroupSize() const {
  int total = 0;
  for (const auto &array : arrays) total += array->MemberCount();
  return total;
}

int CControllerConfig::GetArrayDriveCount(int index) const {
  if (index < 0 || size_t(index) >= arrays.size()) return 0;
  return arrays[size_t(index)]->MemberCount();
}

// Spares held by arrays count either way; dedicated_only leaves out this group's global ones. The
// editor's list of available spares is not included.
int CControllerConfig::CountSpares(int dedicated_only) const {
  int total = dedicated_only ? 0 : int(global_spares.size());
  for (const auto &array : arrays) total += int(array->spares.size());
  return total;
}

// The largest of the arrays' smallest sizes: arrays whose smallest members are 100 and 200 give
// 200. No arrays give 0.
uint32_t CControllerConfig::GetLargestMemberSize() const {
  uint32_t largest = 0;
  for (const auto &array : arrays) largest = std::max(largest, array->smallest_size);
  return largest;
}

// Picks the array with the fewest spares, the earlier one on a tie: counts of 1, 0, 0 choose the
// second array.
CDiskItem *CControllerConfig::AddDedicatedSpare(const CTopoPhysicalDevice &device) {
  CArrayItem *fewest = nullptr;
  for (const auto &array : arrays)
    if (!fewest || array->spares.size() < fewest->spares.size()) fewest = array.get();
  // Without an array the spare can only serve as a global one.
  if (!fewest) return owner->AddAvailableSpare(device);
  CMemberDiskItem *spare = fewest->AddSpare(owner->ViewDrive(int(device.m_Channel), int(device.m_Target)), -1);
  spare->SetMarked(false);
  spare->device = int32_t(device.m_Device);
  return spare;
}

// A null argument makes an empty array. The owner is set here too, because SplitArraysFrom and
// MergeFrom pass arrays that belonged to another group.
CArrayItem *CControllerConfig::AddArray(std::unique_ptr<CArrayItem> array) {
  if (!array) array = std::make_unique<CArrayItem>(this);
  array->owner = this;
  arrays.push_back(std::move(array));
  return arrays.back().get();
}

// Hands ownership to the caller without destroying the array; null if the array is not in this
// group.
std::unique_ptr<CArrayItem> CControllerConfig::TakeArray(CArrayItem *array) {
  const int index = IndexOfArray(array);
  if (index < 0) return nullptr;
  std::unique_ptr<CArrayItem> taken = std::move(arrays[size_t(index)]);
  arrays.erase(arrays.begin() + index);
  return taken;
}

void CControllerConfig::RemoveArray(CArrayItem *array) {
  // The returned owner is dropped at once, so the array is destroyed here and the caller's pointer
  // must not be used again. An array of another group changes nothing.
  if (!TakeArray(array)) return;
  MarkEdited();
  // Outside shared mode an array's number is its position, so the ones left are numbered again.
  if (!owner->SharedMode())
    for (size_t i = 0; i < arrays.size(); ++i) arrays[i]->number = int32_t(i);
}

int CControllerConfig::IndexOfArray(const CArrayItem *array) const {
  for (size_t i = 0; i < arrays.size(); ++i)
    if (arrays[i].get() == array) return int(i);
  return -1;
}

CLogDrvItem *CControllerConfig::AddLogicalDriveItem() {
  auto item = std::make_unique<CLogDrvItem>();
  item->owner = this;
  logical_drives.push_back(std::move(item));
  return logical_drives.back().get();
}

// Moves the arrays from start onward into a new group placed right after this one. A start of 0 is
// refused, since it would leave this group empty.
void CControllerConfig::SplitArraysFrom(int start, int only_on_size_change) {
  if (start <= 0 || size_t(start) >= arrays.size()) return;
  // With the flag set, a split happens only where the member count differs from the array before.
  if (only_on_size_change && arrays[size_t(start)]->MemberCount() == arrays[size_t(start) - 1]->MemberCount()) return;
  // A group that exists on the controller no longer matches once split, so its number is noted as
  // removed and the group counts as new.
  if (exists) {
    owner->removed_groups.push_back(uint32_t(group));
    exists = 0;
    edit_state = kGroupNew;
  }
  CControllerConfig *next = owner->CreateConfig(-1, owner->IndexOfConfig(this) + 1);
  next->shared_channel = shared_channel;
  // Taking the array at start each time keeps the order: A, B, C split at 1 moves B, then C.
  while (arrays.size() > size_t(start)) {
    std::unique_ptr<CArrayItem> moved = std::move(arrays[size_t(start)]);
    arrays.erase(arrays.begin() + start);
    next->AddArray(std::move(moved));
  }
}

// Checks come before changes, so a refusal leaves both groups untouched. Both must still allow
// creation and agree on shared_channel.
bool CControllerConfig::MergeFrom(CControllerConfig &other) {
  if (!may_create || !other.may_create || shared_channel != other.shared_channel) return false;
  for (auto &array : other.arrays) AddArray(std::move(array));
  global_spares.insert(global_spares.end(), other.global_spares.begin(), other.global_spares.end());
  // The moves above left null pointers in the other list, so it has to be cleared.
  other.arrays.clear();
  other.global_spares.clear();
  return true;
}

void CControllerConfig::ClearItems(int reset_counts) {
  arrays.clear();
  global_spares.clear();
  ClearLogicalDriveItems(reset_counts);
}

// Passing 0 keeps the page counts and state, for callers that set them afterwards or still need
// them.
void CControllerConfig::ClearLogicalDriveItems(int reset_counts) {
  logical_drives.clear();
  if (reset_counts) {
    Pages().first_new_drive = 0;
    Pages().page_state = kPageNothingPlanned;
  }
}

// Keeps the plan rows of the drives counted in logical_drive_count and blanks the rest: a count of
// 2 clears from row 2 on. Zeroing the spare tables also zeroes their count in slot 0.
void CControllerConfig::ClearEditTables() {
  GroupTables &t = snapshot.tables;
  t.drive_groups = {};
  t.saved_drive_groups = {};
  for (size_t i = std::min<size_t>(Pages().logical_drive_count, kPlanEntries); i < t.ld_plan.size(); ++i)
    t.ld_plan[i] = LogicalDriveEntry{};
  t.spares = {};
  t.spare_sizes = {};
  t.spare_scope = {};
}

// Puts the group's current arrays and spares before the engine, then either builds the working
// arrays from the drive groups or loads the group from the controller again.
void CControllerConfig::LoadEngineForPlan(int from_scratch, bool no_span_join) {
  SaveToEngine();
  // Comes after SaveToEngine, which releases the group itself when there are no logical drives.
  MakeCurrent();
  ConfigEngine &e = Engine();
  e.working_arrays = ArrayState{};
  if (no_span_join) e.cursor.span_join = 0;
  if (from_scratch) {
    e.BuildArraysFromGroups();
    // Cleared so that the selection does not start from the size chosen for an earlier plan.
    e.cursor.free_size = 0;
    e.SelectFreeSpace();
  } else {
    e.LoadConfigurationForEdit(owner->Surroundings().app->m_CurrentController.load(), kLoadAsRead, group);
  }
}

uint32_t CControllerConfig::PrepareFreeSpace(int from_scratch) {
  LoadEngineForPlan(from_scratch, true);
  // Capped, because a plain cast of a larger capacity would wrap to a small number.
  return uint32_t(std::min<uint64_t>(Engine().GetFreeCapacity(), UINT32_MAX));
}

// Plans one drive over the free space and fits the level to the last array's member count. One
// member forces JBOD. Two allow RAID 0, RAID 1 and JBOD and turn other levels into RAID 1.
// Otherwise JBOD becomes RAID 0 and RAID 1 becomes RAID 0+1.
void CControllerConfig::SetPlan(int from_scratch, int level) {
  plan.count = 1;
  plan.total = PrepareFreeSpace(from_scratch);
  plan.raid = level;
  const int m = arrays.empty() ? 0 : arrays.back()->MemberCount();
  if (m == 1) {
    plan.raid = kRaidJbod;
  } else if (m == 2) {
    if (plan.raid != kRaid0 && plan.raid != kRaid1 && plan.raid != kRaidJbod) plan.raid = kRaid1;
  } else if (plan.raid == kRaidJbod) {
    plan.raid = kRaid0;
  } else if (plan.raid == kRaid1) {
    plan.raid = kRaid0Plus1;
  }
}

// Allocates the planned drives one by one in the engine, writing each into the next plan row.
// Planning from scratch starts at row 0, otherwise after the existing drives.
int CControllerConfig::AddPlannedLogicalDrives(int from_scratch, int percent) {
  LoadEngineForPlan(from_scratch, false);
  ConfigEngine &e = Engine();
  size_t i = from_scratch ? 0 : logical_drives.size();
  const FinishAnswers &answers = owner->Settings();
  // Worked out in 64 bits and whole MB: an average of 1000 MB at 50 percent gives 500. A negative
  // percent counts as 0.
  const uint64_t size_mb = uint64_t(plan.GetAverageSize() >> kSizeShift) * uint64_t(std::max(percent, 0)) / 100;
  // Needs room for row i + 1 as well, since that row is blanked below to end the plan.
  for (int k = 0; k < plan.count && i + 1 < size_t(kPlanEntries); ++k) {
    LogicalDriveEntry &entry = e.ld_plan[i];
    entry.number = owner->GetFreeLogicalDriveNumber();
    entry.raid = uint8_t(plan.raid);
    entry.write_policy = uint8_t(answers.write_policy);
    entry.initialise = uint32_t(answers.initialise);
    entry.raw_size = uint32_t(std::min<uint64_t>(size_mb * kBlocksPerMb, UINT32_MAX));
    entry.state = 1;
    // A refused allocation would leave a drive no model holds: stop here.
    if (e.AllocateLogicalDrive(entry.raid, entry.raw_size, entry.write_policy, entry.number) != 0) {
      entry = LogicalDriveEntry{};
      break;
    }
    // The sizes the allocation arrived at replace the requested one, and the editor's totals are
    // built from them.
    entry.raw_size = e.working_sizes[i].raw;
    entry.logical_size = e.working_sizes[i].logical;
    entry.stripe_kb = answers.stripe_kb;
    entry.cache_line_kb = answers.cache_line_kb;
    owner->raw_total += entry.raw_size;
    owner->logical_total += entry.logical_size;
    ++owner->planned_logical_drives;
    e.ld_plan[i + 1] = LogicalDriveEntry{};
    Release();
    // Rebuilt on each pass, so a refused allocation can leave the loop with no rebuild
    // outstanding.
    CreateLogicalDriveItems();
    MarkEdited();
    ++i;
  }
  Release();
  // Counts the rows in use, which may be fewer than planned; the result is 1 in that case too.
  Pages().logical_drive_count = uint32_t(i);
  return 1;
}

} // namespace host
