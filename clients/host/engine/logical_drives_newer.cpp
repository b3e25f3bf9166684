/*
 * Plans the logical drives of one array group at a time. The engine's plan table, the extent map
 * and the number pool describe the same plan, so an edit has to update whichever of them it
 * affects. Activate lists the groups and loads one; the add, delete and row-change methods edit
 * it, and SetEditSpace then works out what the next new drive may use. Planned entries lie packed
 * at the front of the table, with the edit row right behind them at index planned. Switching
 * arrays stores the plan before another group is loaded.
 */
#include "clients/host/engine/logical_drives_newer.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "clients/host/engine/capacity.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/engine/disk_arrays_editing.h"
#include "clients/host/engine/wizard_record.h"
#include "clients/platform/interaction.h"

namespace host {
namespace {

// Entry states other than 0; the counting and deleting code below takes 0 as a drive that exists
// and is unchanged.
constexpr uint32_t kNewEntry = 1, kChangedEntry = 2;
constexpr uint16_t kFullStripeKb = 64;
constexpr uint64_t kLargestSize = std::numeric_limits<uint32_t>::max();

// A size field as MB: digits only, and within 64 bits.
std::optional<uint64_t> ParseMb(const std::string &text) {
  // Outer spaces are cut off, so " 12 " is 12; "1 2" and "12a" fail because parsing stops before
  // the last character.
  size_t from = text.find_first_not_of(' '), to = text.find_last_not_of(' ');
  if (from == std::string::npos) return std::nullopt;
  uint64_t value = 0;
  const char *first = text.data() + from, *last = text.data() + to + 1;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

bool HasSpares(const CControllerConfig &g) {
  if (!g.global_spares.empty()) return true;
  return std::any_of(g.arrays.begin(), g.arrays.end(), [](const auto &a) { return !a->spares.empty(); });
}

} // namespace

NewerLogicalDrives::NewerLogicalDrives(CConfigEditor &editor, WizardRecord &wizard, DiskArraysSheetValues &sheet,
                                       plat::Interaction *boxes, LogDrvNumberPool pool, uint16_t cache_line_kb)
    : editor_(editor), wizard_(wizard), sheet_(sheet), boxes_(boxes), pool_(std::move(pool)),
      cache_line_kb_(cache_line_kb) {}

int NewerLogicalDrives::Mode() const { return wizard_.mode; }

CControllerConfig *NewerLogicalDrives::Selected() const {
  return position >= 0 && size_t(position) < arrays.size() ? arrays[size_t(position)].model : nullptr;
}

LdPlanTable &NewerLogicalDrives::Table() const { return editor_.Engine().ld_plan; }

const LogicalDriveEntry &NewerLogicalDrives::Entry(int index) const {
  // Static, so the returned reference stays valid; an index outside the table reads as an empty
  // entry.
  static const LogicalDriveEntry kNone;
  return index >= 0 && size_t(index) < Table().size() ? Table()[size_t(index)] : kNone;
}

bool NewerLogicalDrives::Shared() const {
  const CControllerConfig *m = Selected();
  return m && m->shared_channel != 0;
}

int NewerLogicalDrives::Box(const char *text, bool question) {
  // With no one to ask, a question counts as answered with No, so nothing is confirmed by default.
  if (!boxes_) return question ? plat::IDNO : plat::IDOK;
  plat::BoxRequest box;
  box.text = text;
  box.icon = plat::BoxIcon::Warning;
  if (question) {
    box.caption = "Warning";
    box.buttons = plat::BoxButtons::YesNo;
  }
  return boxes_->ShowBox(box);
}

void NewerLogicalDrives::Activate() {
  const int mode = Mode();
  // Taken before the list is rebuilt, because Selected looks the group up in arrays by position.
  CControllerConfig *before = Selected();
  apply_enabled = !editor_.removed_groups.empty() || sheet_.spares_changed != 0;
  for (const auto &g : editor_.groups) {
    if (g->edit_state == kGroupChanged) apply_enabled = true;
    // A new group with neither logical drives nor spares does not enable Apply by itself.
    if (g->edit_state == kGroupNew && (!g->logical_drives.empty() || HasSpares(*g))) apply_enabled = true;
  }
  arrays.clear();
  for (const auto &g : editor_.groups) {
    if (g->arrays.empty()) continue;
    // Expansion is offered for groups of a single array that are not on a shared channel.
    if (mode == kWizardExpandArray && (g->arrays.size() > 1 || g->shared_channel)) continue;
    // A group of several arrays is listed once, under its lowest array number.
    int smallest = g->arrays.front()->number;
    for (const auto &a : g->arrays) smallest = std::min(smallest, a->number);
    arrays.push_back({smallest, g.get()});
  }
  std::stable_sort(arrays.begin(), arrays.end(), [](const ArrayChoice &a, const ArrayChoice &b) { return a.number < b.number; });
  // The former group is found again by comparing pointers, without following the old one, so a
  // group no longer in the list just leaves the first position selected.
  position = arrays.empty() ? -1 : 0;
  for (size_t i = 0; i < arrays.size(); ++i)
    if (arrays[i].model == before) position = int(i);
  // When expanding, a group whose members were changed takes precedence over the former selection.
  if (mode == kWizardExpandArray)
    for (size_t i = 0; i < arrays.size(); ++i)
      if (arrays[i].model->touched) {
        position = int(i);
        break;
      }
  // Set before LoadModel, because LoadGrownModel may lock the selector again. SetEditSpace comes
  // last since it needs the plan, map and drive count that LoadModel sets.
  selector_enabled = !arrays.empty();
  MarkPool();
  LoadModel();
  SetEditSpace();
}

void FillRawSizes(LdPlanTable &table, int count, const CArrayExtentMap &map) {
  // Fills in missing raw sizes from the drive's extents, so the map must be built first. Raw sizes
  // already present stay, and larger results are capped at 32 bits.
  for (int i = 0; i < count && size_t(i) < table.size(); ++i) {
    LogicalDriveEntry &entry = table[size_t(i)];
    if (entry.raw_size == 0 && entry.logical_size != 0)
      entry.raw_size = uint32_t(std::min<uint64_t>(map.GetLogicalDriveCapacity(entry.number), kLargestSize));
  }
}

double UsedShare(const LogicalDriveEntry &entry) {
  // Percentage of the raw space that is usable: 300 of 400 gives 75. An entry without a raw size
  // gives 0 instead of a division by zero.
  return entry.raw_size ? double(entry.logical_size) * 100.0 / double(entry.raw_size) : 0.0;
}

void NewerLogicalDrives::MarkPool() {
  // Rebuilt from all groups, not just the selected one, since they draw on one set of numbers.
  // Items without a number carry 0xFFFF, which lies outside the pool and is ignored.
  pool_.ClearStates();
  for (const auto &g : editor_.groups)
    for (const auto &item : g->logical_drives) pool_.MarkUsed(int(item->number), g->shared_channel != 0);
}

// Restores the order that the loops over the plan rely on when they stop at the first logical size
// of 0. It also empties the edit row, so SetEditSpace has to run afterwards.
void NewerLogicalDrives::SortTable() {
  LdPlanTable &t = Table();
  // Planned entries first by number; the rest (edit rows) are emptied.
  auto end = std::stable_partition(t.begin(), t.end(), [](const LogicalDriveEntry &e) { return e.logical_size != 0; });
  std::stable_sort(t.begin(), end, [](const LogicalDriveEntry &a, const LogicalDriveEntry &b) { return a.number < b.number; });
  std::fill(end, t.end(), LogicalDriveEntry{});
}

void NewerLogicalDrives::LoadModel() {
  CControllerConfig *m = Selected();
  first_row = 0;
  selected_number = -1;
  if (!m) {
    planned = existing = new_count = drive_count = 0;
    map_.Clear();
    return;
  }
  m->MakeCurrent();
  ConfigEngine &e = editor_.Engine();
  SortTable();
  planned = existing = new_count = 0;
  for (const LogicalDriveEntry &entry : Table()) {
    if (entry.logical_size == 0) break;
    ++planned;
    // Changed entries count as planned but as neither existing nor new.
    existing += entry.state == 0;
    new_count += entry.state == kNewEntry;
  }
  if (Mode() == kWizardExpandArray) {
    if (m->touched)
      LoadGrownModel(*m);
    else {
      map_.Init(true);
      map_.BuildFromConfiguration(e.working_model, e.working_arrays, e.TargetsPerChannel(), uint32_t(existing), false);
    }
  } else {
    // The flag is cleared here so that the plan is thrown away once, not on each later load.
    if (m->touched) {
      // The arrays' members changed on the Disk Arrays page: the plan starts
      // over on the arrays as the page built them.
      m->touched = 0;
      Table() = {};
      e.working_model.count = 0;
      e.working_model.drives = {};
      planned = existing = new_count = 0;
    }
    map_.Init(false);
    map_.BuildFromConfiguration(e.working_model, e.working_arrays, e.TargetsPerChannel(), uint32_t(existing), false);
  }
  e.pages.first_new_drive = uint32_t(existing);
  FillRawSizes(Table(), planned, map_);
  ExtentArrayEntry first;
  // Row sizes and codes are worked out with this one drive count. It is 0 when the array is not
  // found, which leaves the edit row without space.
  drive_count = map_.GetArray(Mode() == kWizardExpandArray ? GrownArray(*m) : 0, first) ? int(first.drive_count) : 0;
}

uint32_t NewerLogicalDrives::GrownArray(const CControllerConfig &m) const {
  // Compares the members of the group's first array with the map by channel and target. Later
  // members are tried when the first has no match, because it may be a drive that was just added.
  if (m.arrays.empty()) return kNoGrownArray;
  ExtentArrayEntry array;
  // Drives added on the Disk Arrays page are in no array of the map.
  for (const auto &member : m.arrays.front()->members)
    for (uint32_t a = 0; map_.GetArray(a, array); ++a)
      for (uint32_t d = 0; d < array.drive_count && d < array.drives.size(); ++d)
        if (array.drives[d].channel == member->channel && array.drives[d].target == member->target) return a;
  return kNoGrownArray;
}

void NewerLogicalDrives::LoadGrownModel(CControllerConfig &m) {
  ConfigEngine &e = editor_.Engine();
  const ExpandArrayInfo &x = wizard_.expand;
  m.touched = 0;
  // While drives are being added, the choice of array stays locked.
  selector_enabled = x.added_count == 0;
  // Drives planned before the array changed go; the existing ones stay.
  for (LogicalDriveEntry &entry : Table())
    if (entry.state == kNewEntry) entry.logical_size = 0;
  // The new entries now have size 0, so sorting moves them behind the existing ones and empties
  // them.
  SortTable();
  planned = existing = new_count = 0;
  for (const LogicalDriveEntry &entry : Table()) {
    if (entry.logical_size == 0) break;
    ++planned;
    ++existing;
  }
  for (const auto &g : editor_.groups)
    if (g.get() != &m) g->touched = 1;
  selected_number = -1;
  // The array as the controller holds it, with the added drives at the
  // array's member size.
  map_.Init(true);
  map_.BuildFromConfiguration(e.read_model, e.read_arrays, e.TargetsPerChannel(), uint32_t(existing), false);
  // The map holds the group's arrays as read: the one the user grows is
  // found by its first member.
  const uint32_t grown_index = GrownArray(m);
  ExtentArrayEntry array;
  // 0 when the grown array is not in the map; the growth below is then skipped.
  const uint32_t before = map_.GetArray(grown_index, array) ? array.drive_count : 0;
  const int number = m.arrays.empty() ? -1 : m.arrays.front()->number;
  const uint32_t member_size = number >= 0 && size_t(number) < x.member_size.size() ? x.member_size[size_t(number)] : 0;
  const int targets = e.TargetsPerChannel();
  std::vector<ExtentDrive> added;
  for (uint32_t i = 0; i < std::min<uint32_t>(x.added_count, uint32_t(x.added_slots.size())) && targets > 0; ++i) {
    const uint16_t slot = x.added_slots[i];
    // A slot counts through the channels in turn: with 16 targets per channel, slot 18 is channel
    // 1, target 2. The loop's test on targets guards this division.
    added.push_back({uint8_t(slot / targets), uint8_t(slot % targets), slot, member_size});
  }
  // Starting again from the arrays as read keeps a second load from appending the same drives
  // twice.
  e.working_arrays = e.read_arrays;
  if (added.empty() || before == 0) return;
  // The read plan gives logical sizes; the raw size is the drive's extent
  // over the array's drives as the controller laid it out.
  FillRawSizes(Table(), planned, map_);
  // Copied once the raw sizes are filled in and before the entries grow; PlanUnchanged compares
  // against this state.
  read_entries_.assign(Table().begin(), Table().begin() + planned);
  if (!map_.AddDrivesToArray(grown_index, added)) return;
  // The map numbers arrays by their index in the table it was built from.
  if (!map_.GetArray(grown_index, array) || array.number >= e.working_arrays.arrays.size()) return;
  // The working arrays are extended after the map has accepted the drives, so a refusal leaves
  // them as read.
  ArrayRecord &grown = e.working_arrays.arrays[array.number];
  for (const ExtentDrive &d : added)
    if (grown.drive_count < grown.drives.size())
      grown.drives[grown.drive_count++] = ArrayDrive{d.slot, d.channel, d.target, 1, d.size, {}};
  // Every logical drive of the array grows onto the added drives.
  const uint32_t after = before + uint32_t(added.size());
  for (int i = 0; i < planned; ++i) {
    LogicalDriveEntry &entry = Table()[size_t(i)];
    // A copy, because the call below reads the old entry while it writes the new one in place.
    const LogicalDriveEntry source = entry;
    const uint8_t raid = PromoteRaidLevel(source.raid & kRaidCodeMask, after);
    ExpandLogicalDriveEntry(source, entry, before, after, true, GetCapacityUnit(raid));
    // The raw size after growth becomes the lower limit that ChangeRowSize enforces.
    if (entry.number < start_raw_.size()) start_raw_[entry.number] = entry.raw_size;
  }
  m.MarkEdited();
}

namespace {

// The raw size of usable blocks at code over n drives, in whole stripe
// widths of the code's capacity unit.
uint32_t RawFor(uint32_t logical, uint32_t n, uint8_t code) {
  return RoundUpToStripeWidth(PhysicalFromLogicalSize(logical, n, code), GetCapacityUnit(code), n);
}

} // namespace

std::vector<uint8_t> NewerLogicalDrives::RowCodes(int index) const {
  if (index < 0 || index >= planned) return {};
  const LogicalDriveEntry &e = Entry(index);
  const uint8_t current = e.raid & kRaidCodeMask;
  std::vector<uint8_t> codes = AllowedRaidCodes(drive_count, current);
  // The drive's own raw space counts as room, since a change of code gives it back first.
  const uint64_t room = map_.GetFreeCapacity(GetCapacityUnit(current)) + e.raw_size;
  // The current code stays in the list even if its recomputed size would not fit, so the row can
  // show what it has.
  std::erase_if(codes, [&](uint8_t c) { return c != current && RawFor(e.logical_size, uint32_t(drive_count), c) > room; });
  return codes;
}

bool NewerLogicalDrives::ChangeRowRaid(int index, uint8_t code) {
  if (Mode() != kWizardExpandArray || !Selected() || drive_count <= 0) return false;
  const std::vector<uint8_t> codes = RowCodes(index);
  LogicalDriveEntry &e = Table()[size_t(index)];
  const uint8_t current = e.raid & kRaidCodeMask;
  if (code == current || std::find(codes.begin(), codes.end(), code) == codes.end()) return false;
  const uint32_t n = uint32_t(drive_count);
  LogicalDriveEntry migrated;
  MigrateLogicalDriveEntry(e, migrated, current, code, n, true, GetCapacityUnit(code));
  // The map is resized before the entry is replaced, so a refusal leaves both as they were. The
  // map takes a size per drive, hence the division by n.
  if (migrated.raw_size == 0 || !map_.ResizeLogicalDrive(e.number, migrated.raw_size / n)) return false;
  // Bits of the raid byte outside the code mask are carried over from the old entry.
  migrated.raid = uint8_t(code | (e.raid & ~kRaidCodeMask));
  // A drive that was planned here stays new, so deleting it does not record it as a drive to
  // remove from the controller.
  if (e.state == kNewEntry) migrated.state = kNewEntry;
  e = migrated;
  Selected()->MarkEdited();
  apply_enabled = true;
  selector_enabled = PlanUnchanged();
  // The edit row offers what the drive's new size leaves.
  SetEditSpace();
  return true;
}

bool NewerLogicalDrives::ChangeRowSize(int index, const std::string &mb, bool logical) {
  if (Mode() != kWizardExpandArray || !Selected() || drive_count <= 0 || index < 0 || index >= planned) return false;
  const std::optional<uint64_t> value = ParseMb(mb);
  // The limit is tested in MB before the shift, so the value below fits into 32 bits.
  if (!value || *value == 0 || *value > (kLargestSize >> kSizeShift)) return false;
  LogicalDriveEntry &e = Table()[size_t(index)];
  const uint8_t code = e.raid & kRaidCodeMask;
  const uint32_t n = uint32_t(drive_count), typed = uint32_t(*value << kSizeShift);
  // A typed usable size is first converted to raw space; a typed physical size is raw already.
  // Both are rounded up to whole stripe widths, and the usable size is then derived from the
  // result, so the stored pair agrees.
  const uint32_t raw = logical ? RawFor(typed, n, code) : RoundUpToStripeWidth(typed, GetCapacityUnit(code), n);
  const uint32_t usable = LogicalFromPhysicalSize(raw, n, code);
  const uint32_t start = e.number < start_raw_.size() ? start_raw_[e.number] : 0;
  const uint64_t room = map_.GetFreeCapacity(GetCapacityUnit(code)) + e.raw_size;
  // Refuses a size that changes nothing, falls below the starting size or exceeds the room. With a
  // start of 4000, a present raw size of 5000 and 1000 free, raw sizes from 4000 to 6000 pass,
  // apart from the one that leaves the usable size as it is.
  if (raw == 0 || usable == e.logical_size || raw < start || raw > room) return false;
  if (!map_.ResizeLogicalDrive(e.number, raw / n)) return false;
  e.raw_size = raw;
  e.logical_size = usable;
  if (e.state != kNewEntry) e.state = kChangedEntry;
  Selected()->MarkEdited();
  apply_enabled = true;
  selector_enabled = PlanUnchanged();
  SetEditSpace();
  return true;
}

bool NewerLogicalDrives::PlanUnchanged() const {
  if (new_count != 0) return false;
  for (int i = 0; i < planned; ++i) {
    const LogicalDriveEntry &e = Entry(i);
    // Looked up by number, because deleting and sorting move the rows.
    const auto read = std::find_if(read_entries_.begin(), read_entries_.end(),
                                   [&e](const LogicalDriveEntry &r) { return r.number == e.number; });
    if (read == read_entries_.end() || read->raw_size != e.raw_size || read->logical_size != e.logical_size ||
        (read->raid & kRaidCodeMask) != (e.raid & kRaidCodeMask))
      return false;
  }
  return true;
}

void NewerLogicalDrives::SetEditSpace() {
  if (planned >= int(Table().size())) return;
  // The edit row keeps a logical size of 0, which marks it as unplanned for SortTable and the
  // counting loops.
  LogicalDriveEntry &entry = Table()[size_t(planned)];
  const uint32_t unit = GetCapacityUnit(0);
  int group = -1;
  // Rounded down per drive before multiplying: 1000 free with a unit of 128 on 3 drives gives 896
  // x 3 = 2688.
  const uint64_t space = Selected() ? map_.GetLargestFreeSpace(group) / unit * unit : 0;
  entry = LogicalDriveEntry{};
  entry.raw_size = uint32_t(std::min<uint64_t>(space * uint64_t(drive_count), kLargestSize));
  // Without space the drive count is passed as 0, which gives the general set of codes. No current
  // code is passed, so nothing is removed and front() below has an element.
  const std::vector<uint8_t> codes = AllowedRaidCodes(entry.raw_size ? drive_count : 0, -1);
  for (uint8_t c : codes) entry.allowed_raid[c] = 1;
  // The user's code is kept while the drive count allows it, and otherwise the first allowed one
  // is taken.
  if (std::find(codes.begin(), codes.end(), edit_code) == codes.end()) edit_code = codes.front();
  entry.raid = edit_code;
}

NewerEditRow NewerLogicalDrives::EditRow() const {
  NewerEditRow r;
  const LogicalDriveEntry &entry = Entry(planned);
  r.code = edit_code;
  for (uint8_t c = 0; c < kRaidFlagCount; ++c)
    if (entry.allowed_raid[c]) r.codes.push_back(c);
  r.has_space = entry.raw_size != 0;
  r.free_mb = entry.raw_size >> kSizeShift;
  // Space is cut down to whole stripe widths of the chosen code. With no drives the step is 0, and
  // the physical size then becomes 0 without a division.
  const uint64_t step = uint64_t(GetCapacityUnit(edit_code)) * uint64_t(drive_count);
  const uint64_t physical = step ? entry.raw_size / step * step : 0;
  r.physical_mb = uint32_t(physical >> kSizeShift);
  if (physical != 0) {
    r.utilisation = common::CapacityUtilization(edit_code, drive_count);
    r.logical_mb = common::PhysToLogCapacity(r.physical_mb, edit_code, uint32_t(drive_count));
    // An expansion accepts one new drive at a time.
    r.usable = pool_.UsedNumbers().size() < size_t(kPoolNumbers) && (Mode() != kWizardExpandArray || new_count == 0);
  }
  if (position >= 0) r.numbers = pool_.FreeNumbers(Shared());
  return r;
}

bool NewerLogicalDrives::AddDrive(const NewDriveInput &in) {
  CControllerConfig *m = Selected();
  // One entry must remain behind the new drive to serve as the next edit row.
  if (!m || planned >= int(Table().size()) - 1) return false;
  LogicalDriveEntry &entry = Table()[size_t(planned)];
  const uint64_t free_mb = entry.raw_size >> kSizeShift;
  const std::optional<uint64_t> logical = ParseMb(in.logical_mb), physical = ParseMb(in.physical_mb);
  const uint32_t n = uint32_t(drive_count), unit = GetCapacityUnit(in.code);
  const std::vector<int> free_numbers = pool_.FreeNumbers(Shared());
  // The optionals are tested before they are read, and the limit on the logical size keeps the
  // shift below within 32 bits.
  bool valid = logical && physical && *logical != 0 && *physical != 0 && *physical <= free_mb &&
               *logical <= (kLargestSize >> kSizeShift) && in.number &&
               std::find(free_numbers.begin(), free_numbers.end(), *in.number) != free_numbers.end();
  if (valid) {
    // The logical field is checked on its own: the raw space it needs, rounded up, must fit too.
    // The drive itself is built from the physical field, and its logical size is recomputed from
    // that.
    const uint32_t needed = RoundUpToStripeWidth(PhysicalFromLogicalSize(uint32_t(*logical << kSizeShift), n, in.code), unit, n);
    valid = needed != 0 && free_mb << kSizeShift >= needed;
  }
  if (!valid) {
    Box(kInvalidSizeText, false);
    return false;
  }
  const uint32_t raw = RoundUpToStripeWidth(uint32_t(*physical << kSizeShift), unit, n);
  int group = -1;
  // The search takes the size over all drives, while the new extent takes the size per drive. The
  // group number is used just after a successful search.
  if (raw == 0 || !map_.FindBestFreeSpace(raw, group) ||
      !map_.AddLogicalDrive(uint32_t(group), uint32_t(*in.number), in.code, raw / n, kExtentNew, unit, false)) {
    Box(kInvalidSizeText, false);
    return false;
  }
  map_.SetWriteBack(uint32_t(*in.number), in.write_back);
  m->MarkEdited();
  // The edit row itself becomes the planned drive. This starts after the map has accepted it, so a
  // refusal leaves the table unchanged.
  entry.state = kNewEntry;
  entry.number = uint32_t(*in.number);
  entry.raid = in.code;
  entry.write_policy = in.write_back ? 1 : 0;
  entry.initialise = in.initialise ? 1 : 0;
  entry.raw_size = raw;
  entry.logical_size = LogicalFromPhysicalSize(raw, n, in.code);
  entry.stripe_kb = in.stripe_kb;
  entry.cache_line_kb = cache_line_kb_;
  pool_.MarkUsed(*in.number, Shared());
  // Sorting may move another drive into this slot, so entry must not be used from here on. The
  // count goes up before SetEditSpace, which writes at index planned.
  SortTable();
  ++planned;
  ++new_count;
  SetEditSpace();
  apply_enabled = true;
  if (Mode() == kWizardExpandArray) selector_enabled = false;
  selected_number = -1;
  wizard_.pending_change = 4;
  return true;
}

bool NewerLogicalDrives::DeleteSelected() {
  CControllerConfig *m = Selected();
  int index = -1;
  for (int i = 0; i < planned; ++i)
    if (int(Table()[size_t(i)].number) == selected_number) index = i;
  if (!m || index < 0) return false;
  LogicalDriveEntry &entry = Table()[size_t(index)];
  // The number is read from the entry for the pool, the map and the deleted list, so the entry is
  // emptied last.
  pool_.Release(int(entry.number));
  --planned;
  if (entry.state == kNewEntry && new_count > 0) --new_count;
  map_.RemoveLogicalDrive(entry.number, GetCapacityUnit(entry.raid));
  // A drive counted as existing is noted for deletion; a new one just disappears from the plan.
  if (entry.state == 0) {
    m->MarkEdited();
    if (existing > 0) --existing;
    PageValues &pages = editor_.Engine().pages;
    pages.first_new_drive = uint32_t(existing);
    const auto end = pages.deleted.begin() + std::min<uint32_t>(pages.deleted_count, kDeletedLimit);
    // The list is searched up to its filled part, so a number is entered once, and a full list
    // takes no more.
    if (std::find(pages.deleted.begin(), end, entry.number) == end && pages.deleted_count < kDeletedLimit)
      pages.deleted[pages.deleted_count++] = entry.number;
  }
  entry = LogicalDriveEntry{};
  SortTable();
  SetEditSpace();
  selected_number = -1;
  wizard_.pending_change = 4;
  apply_enabled = true;
  if (Mode() == kWizardExpandArray) selector_enabled = new_count == 0;
  return true;
}

void NewerLogicalDrives::ClearAll() {
  while (planned > 0) {
    // The first entry is deleted each time, because sorting closes the gap. The break prevents an
    // endless loop if a deletion is refused.
    selected_number = int(Table()[0].number);
    if (!DeleteSelected()) break;
  }
}

void NewerLogicalDrives::Reset() {
  // A single drive allows code 7 alone; other counts start with code 0.
  edit_code = drive_count == 1 ? 7 : 0;
  SetEditSpace();
}

void NewerLogicalDrives::SelectRow(int row) {
  const int index = first_row + row;
  if (index < 0 || index >= planned) return;
  const LogicalDriveEntry &entry = Table()[size_t(index)];
  const int mode = Mode();
  // Drives that already exist cannot be selected in these two modes, which also keeps them from
  // DeleteSelected.
  if ((mode == kWizardAddLogicalDrives || mode == kWizardExpandArray) && entry.state == 0) return;
  // Clicking the selected row again clears the selection. The number is kept rather than the row,
  // so it still fits after sorting or scrolling.
  selected_number = selected_number == int(entry.number) ? -1 : int(entry.number);
}

void NewerLogicalDrives::StorePlan() {
  CControllerConfig *m = Selected();
  if (!m) return;
  ConfigEngine &e = editor_.Engine();
  e.pages.logical_drive_count = uint32_t(planned);
  // The map is written into the working model before the configuration is released and the group's
  // items are built again.
  map_.StoreIntoConfiguration(e.working_model);
  editor_.ReleaseConfig(*m);
  m->CreateLogicalDriveItems();
}

void NewerLogicalDrives::ChooseArray(int to) {
  if (to < 0 || size_t(to) >= arrays.size() || to == position) return;
  // Must come before position changes, because StorePlan works on the group that Selected returns.
  StorePlan();
  position = to;
  LoadModel();
  SetEditSpace();
}

bool NewerLogicalDrives::ConfirmStripes() {
  if (cache_line_kb_ != kFullStripeKb) return true;
  bool small = false;
  auto scan = [&small](const LdPlanTable &t) {
    for (const LogicalDriveEntry &e : t) {
      if (e.logical_size == 0) break;
      // A stripe size of 0 is passed over and does not raise the question.
      if (e.stripe_kb != 0 && e.stripe_kb < kFullStripeKb) small = true;
    }
  };
  for (const auto &g : editor_.groups) scan(g->snapshot.tables.ld_plan);
  // The selected group's current plan is in the engine's table and may differ from its snapshot,
  // so both are scanned.
  scan(Table());
  return !small || Box(kStripeCacheQuestion, true) == plat::IDYES;
}

} // namespace host
