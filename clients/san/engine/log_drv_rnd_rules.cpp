/*
 * Plans logical drives on a map of the arrays' extents, where an entry is an existing drive, a new
 * drive or free space. BuildMap fills the map from a configuration, Select picks an entry, Edit
 * and the box handlers work out what fits into the selected free space, and AddDrive or
 * DeleteDrive changes the map, the engine's table and the caller's list together. Leave stores the
 * map into the working model. The table is sorted after each change with its used entries first,
 * and drives are matched between map, table and list by number, since positions shift.
 */
#include "clients/san/engine/log_drv_rnd_rules.h"

#include <algorithm>

#include "clients/san/engine/capacity.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/log_drv_conf_rules.h"

namespace san {
namespace {

constexpr int kVisibleRows = 8;
constexpr int kPlanEntries = kLogicalDriveEntryCount - 1;
constexpr uint32_t kUnit = GetCapacityUnit();
// Extents smaller than one unit cannot hold a logical drive.
constexpr uint32_t kSmallestFree = 4096;

} // namespace

std::vector<uint8_t> RaidCodesForDrives(uint32_t n) {
  if (n <= 1) return {kRaidJbod};
  if (n == 2) return {kRaid0, kRaid1};
  return {kRaid0, kRaid3, kRaid5, kRaid0Plus1};
}

LogDrvConfRndLogic::LogDrvConfRndLogic(ConfigEngine &engine, bool spanning)
    : map(engine.Limits().max_span_arrays), engine_(engine), w_(engine.Wizard()) {
  map.Init(false);
  map.SetSpanningAllowed(spanning);
}

void LogDrvConfRndLogic::BuildMap(const ArrayItemList &arrays, bool as_read) {
  const LogicalDriveTable &entries = engine_.LogicalDriveEntries();
  // AddDrive sets defined to 1 on the entries it creates, so 0 marks drives that were there
  // before.
  const uint32_t existing = uint32_t(std::count_if(entries.begin(), entries.begin() + kPlanEntries, [](const LogicalDriveEntry &e) {
    return e.logical_size != 0 && e.defined == 0;
  }));
  const uint8_t targets = std::max<uint8_t>(engine_.Limits().targets_per_channel, 1);
  map.BuildFromConfiguration(as_read ? engine_.AsReadModel() : engine_.WorkingModel(), arrays, targets, existing,
                             false);
}

ScrollBarState LogDrvConfRndLogic::Layout(bool to_end) {
  const int e = map.GetEntryCount();
  if (e < kVisibleRows + 1) {
    top = 0;
    return {};
  }
  if (to_end || top > e - kVisibleRows) top = e - kVisibleRows;
  return {true, e - kVisibleRows, top};
}

ScrollBarState LogDrvConfRndLogic::Scroll(ScrollAction action, int thumb) {
  switch (action) {
  case ScrollAction::kLineUp: --top; break;
  case ScrollAction::kLineDown: ++top; break;
  case ScrollAction::kPageUp: top -= 5; break;
  case ScrollAction::kPageDown: top += 5; break;
  case ScrollAction::kThumb: top = thumb; break;
  }
  // The actions move top freely and this clamp brings it back into range. With 12 entries the
  // highest top is 4, so a page down from 3 gives 8 and ends at 4.
  const int highest = std::max(0, map.GetEntryCount() - kVisibleRows);
  top = std::clamp(top, 0, highest);
  return {highest > 0, highest, top};
}

void LogDrvConfRndLogic::Leave() {
  const LogicalDriveTable &entries = engine_.LogicalDriveEntries();
  // Counted afresh because DeleteDrive can have removed drives from before since the map was
  // built.
  w_.ExistingLogicalDriveCount = int(std::count_if(entries.begin(), entries.begin() + kPlanEntries,
                                                   [](const LogicalDriveEntry &e) { return e.logical_size != 0 && e.defined == 0; }));
  map.StoreIntoConfiguration(engine_.WorkingModel());
}

int LogDrvConfRndLogic::EntryOfNumber(uint32_t number) const {
  const LogicalDriveTable &entries = engine_.LogicalDriveEntries();
  for (int i = 0; i < count && i < kPlanEntries; ++i)
    if (entries[size_t(i)].logical_size != 0 && entries[size_t(i)].number == number) return i;
  return -1;
}

LogDrvConfRndLogic::RowView LogDrvConfRndLogic::Row(int row) const {
  RowView v;
  const int entry = top + row;
  ExtentList pairs;
  if (row < 0 || !map.GetEntry(entry, pairs) || pairs.empty()) return v;
  ExtentArray array;
  ArrayExtent extent;
  // An entry can consist of several extents. The first one supplies the array, kind, number and
  // RAID code for the row, while the capacity is worked out from the whole list.
  map.GetArray(pairs.front().array, array);
  map.GetExtent(pairs.front().array, pairs.front().extent, extent);
  const uint32_t s = GetSpanCapacity({&map, pairs, 2048});
  v.shown = true;
  v.array_number = array.tag;
  v.physical_mb = s >> 11;
  v.selected = entry == selected;
  if (extent.kind == kExtentFree) return v;
  v.drive = true;
  v.planned = extent.kind == kExtentNew;
  v.number = extent.number;
  v.raid = extent.raid & common::kRaidCodeMask;
  v.logical_mb = LogicalFromPhysicalSize(s, array.drive_count, v.raid) >> 11;
  v.utilisation = int(common::CapacityUtilization(v.raid, int32_t(array.drive_count)));
  const int i = EntryOfNumber(extent.number);
  // The write-cache and initialise choices are read from the engine's table, not from the map.
  if (i >= 0) {
    const LogicalDriveEntry &e = engine_.LogicalDriveEntries()[size_t(i)];
    v.write_back = e.write_back != 0;
    v.initialise = e.initialise != 0;
  }
  return v;
}

bool LogDrvConfRndLogic::SelectedIsFree() const {
  ExtentList pairs;
  ArrayExtent extent;
  return selected >= 0 && map.GetEntry(selected, pairs) && !pairs.empty() &&
         map.GetExtent(pairs.front().array, pairs.front().extent, extent) && extent.kind == kExtentFree;
}

bool LogDrvConfRndLogic::Select(int row) {
  const int entry = top + row;
  ExtentList pairs;
  ArrayExtent extent;
  if (row < 0 || !map.GetEntry(entry, pairs) || pairs.empty()) return false;
  map.GetExtent(pairs.front().array, pairs.front().extent, extent);
  // The drive limit blocks only free space, so a full plan still lets a drive be picked for
  // deletion.
  if (extent.kind == kExtentFree && count >= kMaxModelLogicalDrives) return false;
  if (w_.wizard_mode == kWizardAdd && extent.kind == kExtentExisting) return false;
  // Picking the selected entry again clears the selection. True means that the selection changed,
  // false that the pick was refused.
  if (entry == selected) {
    selected = -1;
    return true;
  }
  if (extent.kind == kExtentFree && SumSpanSizes({&map, pairs, 0}) < kSmallestFree)
    return false;
  selected = entry;
  return true;
}

bool LogDrvConfRndLogic::FreeSpaceOf(int entry, uint8_t &tag, int &free_index, ExtentList &pairs, uint32_t &n,
                                     uint64_t &s) const {
  if (!map.LocateEntry(entry, tag, free_index) || !map.GetFreeExtents(tag, uint32_t(free_index), pairs) ||
      pairs.empty())
    return false;
  ExtentArray array;
  map.GetArray(pairs.front().array, array);
  n = array.drive_count;
  s = GetSpanCapacity({&map, pairs, kUnit});
  // ChooseRaid divides by a width built from n, so an array without drives must be refused here.
  return n != 0;
}

LogDrvConfRndLogic::EditRow LogDrvConfRndLogic::Edit() {
  EditRow row;
  uint8_t tag = 0;
  int free_index = 0;
  ExtentList pairs;
  uint32_t n = 0;
  uint64_t s = 0;
  if (!SelectedIsFree() || !FreeSpaceOf(selected, tag, free_index, pairs, n, s)) return row;
  row.enabled = true;
  const LogicalDriveTable &entries = engine_.LogicalDriveEntries();
  // Offers each number that no entry with a logical size holds: with drives 0 and 2 in the table
  // the list starts 1, 3.
  for (uint32_t number = 0; number < kMaxModelLogicalDrives; ++number)
    if (std::none_of(entries.begin(), entries.end(),
                     [&](const LogicalDriveEntry &e) { return e.logical_size != 0 && e.number == number; }))
      row.numbers.push_back(number);
  row.stripe_enabled = map.CountExtentsOfKind(kExtentExisting) + map.CountExtentsOfKind(kExtentNew) == 0;
  row.raids = RaidCodesForDrives(n);
  // raid_code outlives a selection, so a code chosen for a larger array may not be on offer here:
  // kRaid5 carried over to a two-drive array falls back to kRaid0. Edit therefore changes state as
  // well as reporting it.
  if (std::find(row.raids.begin(), row.raids.end(), raid_code) == row.raids.end()) raid_code = row.raids.front();
  row.raid = raid_code;
  row.drives = n;
  row.utilisation = int(common::CapacityUtilization(raid_code, int32_t(n)));
  row.physical_mb = s >> 11;
  row.logical_mb = PhysToLogCapacity(uint32_t(std::min<uint64_t>(s, kMaxBlocks)), raid_code, n) >> 11;
  return row;
}

std::pair<uint64_t, uint64_t> LogDrvConfRndLogic::ChooseRaid(uint8_t code, const std::string &logical_text,
                                                             const std::string &physical_text) {
  raid_code = code;
  uint8_t tag = 0;
  int free_index = 0;
  ExtentList pairs;
  uint32_t n = 0;
  uint64_t s = 0;
  if (!FreeSpaceOf(selected, tag, free_index, pairs, n, s)) return {0, 0};
  const uint64_t width = uint64_t(kUnit) * n;
  // Usable space is cut down to whole stripes: with 3 drives the width is 3 units, so 10 free
  // units give a pmax of 9.
  const uint64_t pmax = s / width * width;
  const uint64_t lmax = PhysToLogCapacity(uint32_t(std::min<uint64_t>(pmax, kMaxBlocks)), code, n);
  uint64_t l = 0, p = 0;
  // The box entered last is capped by its own limit in MB and the other value is derived from it.
  // Text that does not parse counts as 0.
  if (last_box == 1) {
    l = std::min(ParseCapacityBox(logical_text).value_or(0), lmax >> 11);
    p = PhysicalFromLogicalSize(uint32_t(std::min<uint64_t>(l, kMaxBlocks)), n, code);
  } else {
    p = std::min(ParseCapacityBox(physical_text).value_or(0), pmax >> 11);
    l = LogicalFromPhysicalSize(uint32_t(std::min<uint64_t>(p, kMaxBlocks)), n, code);
  }
  return {l, p};
}

std::optional<uint64_t> LogDrvConfRndLogic::LogicalBoxLeft(const std::string &text, uint8_t raid) const {
  uint8_t tag = 0;
  int free_index = 0;
  ExtentList pairs;
  uint32_t n = 0;
  uint64_t s = 0;
  const std::optional<uint64_t> l = ParseCapacityBox(text);
  if (!l || *l == 0 || *l > kMaxBlocks || !FreeSpaceOf(selected, tag, free_index, pairs, n, s)) return std::nullopt;
  const uint64_t p = PhysicalFromLogicalSize(uint32_t(*l), n, raid);
  // p is in MB and s in blocks, hence the factor: 100 MB needs 204800 blocks.
  if (s < p * 2048) return std::nullopt;
  return p;
}

std::optional<uint64_t> LogDrvConfRndLogic::PhysicalBoxLeft(const std::string &text, uint8_t raid) const {
  uint8_t tag = 0;
  int free_index = 0;
  ExtentList pairs;
  uint32_t n = 0;
  uint64_t s = 0;
  const std::optional<uint64_t> p = ParseCapacityBox(text);
  if (!p || *p == 0 || *p > kMaxBlocks || !FreeSpaceOf(selected, tag, free_index, pairs, n, s) || s < *p * 2048)
    return std::nullopt;
  return LogicalFromPhysicalSize(uint32_t(*p), n, raid);
}

void LogDrvConfRndLogic::SortEntries() {
  LogicalDriveTable &entries = engine_.LogicalDriveEntries();
  // Used entries come first in number order and empty ones last: 5, empty, 2 becomes 2, 5, empty.
  // AddDrive relies on this, as it writes to entries[count], which must be the first unused slot.
  std::stable_sort(entries.begin(), entries.begin() + kPlanEntries, [](const LogicalDriveEntry &a, const LogicalDriveEntry &b) {
    if ((a.logical_size != 0) != (b.logical_size != 0)) return a.logical_size != 0;
    return a.logical_size != 0 && a.number < b.number;
  });
}

bool LogDrvConfRndLogic::AddDrive(const std::string &logical_text, const std::string &physical_text, uint32_t number,
                                  uint8_t raid, bool write_back, bool initialise, int stripe_selection,
                                  LogicalDriveList &list, const std::vector<uint16_t> &stripe_table) {
  const std::optional<uint64_t> l = ParseCapacityBox(logical_text), p = ParseCapacityBox(physical_text);
  uint8_t tag = 0;
  int free_index = 0;
  ExtentList pairs;
  uint32_t n = 0;
  uint64_t s = 0;
  if (!l || !p || *l == 0 || *p == 0 || count >= kPlanEntries || !FreeSpaceOf(selected, tag, free_index, pairs, n, s))
    return false;
  // Products in 64 bits: sizes past 2 TiB do not wrap into a small fit.
  const uint64_t physical = *p * 2048, logical = *l * 2048;
  if (physical > kMaxBlocks || logical > kMaxBlocks || s < physical) return false;
  // Both typed sizes have to fit. The logical one is converted back to physical and rounded up to
  // whole stripes, because it can ask for more than the physical box says.
  const uint64_t needed = RoundUpToStripeWidth(PhysicalFromLogicalSize(uint32_t(logical), n, raid), n, kUnit);
  if (s < needed) return false;

  LogicalDriveTable &entries = engine_.LogicalDriveEntries();
  LogicalDriveEntry &e = entries[size_t(count)];
  e = LogicalDriveEntry{};
  e.defined = 1;
  e.number = number;
  e.raid = raid;
  e.write_back = write_back ? 1 : 0;
  e.initialise = initialise ? 1 : 0;
  e.physical_size = uint32_t(physical);
  e.stripe_size_kb = uint16_t(w_.ControllerStripeSize);
  e.cache_line_kb = uint16_t(w_.ControllerStripeSize);
  if (count == 0 && !stripe_table.empty()) {
    // The first drive chooses the stripe size for the controller, and a selection of -1 becomes
    // the first size. Later drives keep the ControllerStripeSize assigned above.
    stripe_index = std::clamp(stripe_selection, 0, int(stripe_table.size()) - 1);
    chosen_stripe_kb = stripe_table[size_t(stripe_index)];
    w_.ControllerStripeSize = chosen_stripe_kb;
    cache_line_index = 2;
    e.stripe_size_kb = e.cache_line_kb = uint16_t(chosen_stripe_kb);
  }
  if (!map.AddLogicalDrive(tag, uint32_t(free_index), number, raid, StripeCountForSize(e.physical_size, n, kUnit),
                           kExtentNew, kUnit, false)) {
    // The map refused the drive, so the slot goes back to empty. count has not moved yet, so no
    // drive is recorded.
    e = LogicalDriveEntry{};
    return false;
  }
  // The planned size is the typed one rounded up to whole stripes and the logical size is derived
  // from that, so both can differ from the typed numbers.
  e.physical_size = RoundUpToStripeWidth(e.physical_size, n, kUnit);
  e.logical_size = LogicalFromPhysicalSize(e.physical_size, n, raid);
  const std::vector<uint8_t> allowed = RaidCodesForDrives(n);
  for (uint8_t code : allowed) e.allowed_raid[code] = 1;
  // A copy is needed because e refers to a slot, and SortEntries may move another drive into it.
  const LogicalDriveEntry added = e;
  // Raised before the lookup below, since EntryOfNumber searches only the entries under count.
  ++count;
  SortEntries();
  const int position = EntryOfNumber(number);
  list.InsertAt(std::clamp(position, 0, list.count), added, 1, int(pairs.front().array), int(pairs.size()));
  // The selection is an index into the map, whose entries have just changed.
  selected = -1;
  w_.ArraysPageRefresh = 5;
  return true;
}

void LogDrvConfRndLogic::DeleteDrive(LogicalDriveList &list) {
  ExtentList pairs;
  ArrayExtent extent;
  if (count == 0 || selected < 0 || !map.GetEntry(selected, pairs) || pairs.empty()) return;
  map.GetExtent(pairs.front().array, pairs.front().extent, extent);
  if (extent.kind == kExtentFree) return;
  const int i = EntryOfNumber(extent.number);
  // The checks up to here come before the first write, so a refused deletion leaves the list, the
  // map and the table as they were.
  if (i < 0) return;
  LogicalDriveTable &entries = engine_.LogicalDriveEntries();
  for (int row = 0; row < list.count; ++row)
    if (list.items[size_t(row)].number == extent.number) {
      list.RemoveAt(row);
      break;
    }
  --count;
  map.RemoveLogicalDrive(extent.number, kUnit);
  std::vector<uint32_t> &deleted = w_.DeletedLogicalDrives;
  // Only a drive from before is noted for deletion; one that AddDrive created has defined set and
  // simply leaves the plan.
  if (entries[size_t(i)].defined == 0 && deleted.size() < kMaxModelLogicalDrives &&
      std::find(deleted.begin(), deleted.end(), extent.number) == deleted.end())
    deleted.push_back(extent.number);
  entries[size_t(i)] = LogicalDriveEntry{};
  // Clearing the entry can leave a gap, and sorting closes it so that the used entries fill 0 to
  // count - 1 again.
  SortEntries();
  w_.ArraysPageRefresh = 5;
  selected = -1;
}

void LogDrvConfRndLogic::ClearAll(LogicalDriveList &list) {
  // New drives are removed before existing ones. Each deletion changes the map, so the search
  // starts again from entry 0.
  for (uint32_t kind : {kExtentNew, kExtentExisting})
    for (int entry = map.FindEntryByKind(0, kind); entry >= 0; entry = map.FindEntryByKind(0, kind)) {
      ExtentList pairs;
      ArrayExtent extent;
      if (!map.GetEntry(entry, pairs) || pairs.empty()) break;
      map.GetExtent(pairs.front().array, pairs.front().extent, extent);
      if (extent.kind != kind) break; // FindEntryByKind answers the last entry when none has the kind
      selected = entry;
      const int before = count;
      DeleteDrive(list);
      // DeleteDrive can decline, for example when the table lacks the drive's number. The same
      // entry would then be found again without end, so an unchanged count stops the loop.
      if (count == before) break;
    }
  selected = -1;
}

void LogDrvConfRndLogic::SetWriteBack(int row, bool on) {
  const RowView v = Row(row);
  if (!v.drive) return;
  const int i = EntryOfNumber(v.number);
  if (i < 0) return;
  engine_.LogicalDriveEntries()[size_t(i)].write_back = on ? 1 : 0;
  // Numbers from 32 up have no bit in the mask, and a shift that wide would be undefined. Drive 5
  // uses the value 32, and switching its cache off clears that bit again.
  if (v.number < 32) {
    const uint32_t bit = 1u << v.number;
    w_.WriteBackChangeMask = on ? w_.WriteBackChangeMask | bit : w_.WriteBackChangeMask & ~bit;
  }
  w_.WriteCacheChanged = 1;
}

} // namespace san
