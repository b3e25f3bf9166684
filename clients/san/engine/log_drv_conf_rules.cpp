/*
 * Keeps the logical drive plan as a table in which the entries below count are drives and the
 * entry at count describes the free space still to hand out. Activate acts on the refresh code
 * left in the shared wizard state, and Refresh reloads or replans the table, so the methods that
 * read the free entry depend on it having run. ChooseRaid stores the utilisation the two box
 * handlers convert with; AddDrive then fills the free entry and moves count past it. In the
 * expansion modes sizes come from the wizard's expand record instead. DeleteDrive and TrimDeleted
 * shorten the table from its end.
 */
#include "clients/san/engine/log_drv_conf_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "clients/san/engine/capacity.h"
#include "clients/san/engine/config_engine.h"

namespace san {
namespace {

constexpr int kVisibleRows = 8;
// Values of delete_mark: the dialog's Apply sets 4, TrimDeleted turns trailing 4s into 5, and the
// dialog's list stops at the first 5.
constexpr uint32_t kEntryDeleted = 4, kEntryRemoved = 5;
// The planned entries the page uses; the 33rd always ends the table.
constexpr int kPlanEntries = kLogicalDriveEntryCount - 1;
constexpr uint64_t kMaxBlocks32 = 0xFFFFFFFFu;

bool IsExpansion(int mode) {
  return mode == kWizardExpand || mode == kWizardExpandDetails || mode == kWizardAddLogicalDrive ||
         mode == kWizardCapacityExpansion;
}

} // namespace

std::optional<uint64_t> ParseCapacityBox(const std::string &text) {
  // Digits only: a sign, blanks or a fraction are not a capacity.
  if (text.empty() || text.size() > 19) return std::nullopt;
  // Nineteen digits reach at most 9999999999999999999, which fits in 64 bits, so no accepted
  // length can overflow.
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first character that is not a digit, so "12.5" yields 12 with end at the
  // dot and is refused here.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

uint64_t PhysicalForLogical(uint64_t logical_mb, double utilisation) {
  if (utilisation <= 0) return 0;
  // Rounding up keeps the physical size large enough: 101 MB at 80 percent is 126.25, so 127, and
  // LogicalForPhysical truncates 101.6 back to 101.
  return uint64_t(std::ceil(double(logical_mb) * 100.0 / utilisation));
}

uint64_t LogicalForPhysical(uint64_t physical_mb, double utilisation) {
  return uint64_t(double(physical_mb) * utilisation / 100.0);
}

std::vector<uint8_t> AllowedRaidCodes(const LogicalDriveEntry &entry) {
  std::vector<uint8_t> codes;
  for (uint8_t c = 0; c < kRaidCodeCount; ++c)
    if (entry.allowed_raid[c]) codes.push_back(c);
  return codes;
}

uint32_t LowestFreeDriveNumber(const LogicalDriveTable &entries, int skip) {
  // An entry without a logical size does not hold its number, so clearing an entry frees it. With
  // drives 0, 1 and 3 in the table the answer is 2. A result of kMaxModelLogicalDrives means no
  // number is left.
  for (uint32_t n = 0; n < kMaxModelLogicalDrives; ++n) {
    bool used = false;
    for (int i = 0; i < int(entries.size()) && !used; ++i)
      used = i != skip && entries[size_t(i)].logical_size != 0 && entries[size_t(i)].number == n;
    if (!used) return n;
  }
  return kMaxModelLogicalDrives;
}

LogDrvConfLogic::LogDrvConfLogic(ConfigEngine &engine, int max_logical_drives, LogDrvConfPorts ports)
    : engine_(engine), w_(engine.Wizard()), max_logical_drives_(std::clamp(max_logical_drives, 1, kPlanEntries)),
      ports_(std::move(ports)) {}

bool LogDrvConfLogic::ExpansionMode() const { return IsExpansion(w_.wizard_mode); }

uint32_t LogDrvConfLogic::FreeMb() const {
  const int at = std::clamp(count, 0, kPlanEntries);
  // There are 2048 blocks to the MB, so 4194304 blocks are 2048 MB.
  return engine_.LogicalDriveEntries()[size_t(at)].physical_size >> 11;
}

void LogDrvConfLogic::ResetPlan() {
  LogicalDriveTable &entries = engine_.LogicalDriveEntries();
  std::fill(entries.begin(), entries.begin() + kPlanEntries, LogicalDriveEntry{});
  engine_.ResetDiskArrays(engine_.CurrentController());
  FreeSpaceMemberCount = engine_.EngineFreeSpaceMembers();
  engine_.ResetLogicalDrivePlan();
}

ScrollBarState LogDrvConfLogic::ShowRows() {
  const LogicalDriveTable &entries = engine_.LogicalDriveEntries();
  // A count of 0 is taken again from the leading entries that have a logical size, which picks up
  // drives loaded into the table. A count above 0 is kept as it is.
  if (count == 0)
    while (count < kPlanEntries && entries[size_t(count)].logical_size != 0) ++count;
  if (count <= kVisibleRows) {
    top = 0;
    return {};
  }
  top = count - kVisibleRows;
  return {true, count - kVisibleRows, top};
}

// Outside the expansion modes, mode 0 only loads the configuration, mode 1 reapplies the arrays
// and then loads it with kEditReread, and mode 2 reapplies the arrays and replans the counted
// drives. The else below pairs with the second if, so mode 1 runs both statements.
void LogDrvConfLogic::Refresh(int mode) {
  ShowRows();
  const uint8_t controller = engine_.CurrentController();
  if (!ExpansionMode()) {
    if (mode == 1 || mode == 2) engine_.ReapplyDiskArrays(controller);
    if (mode == 2) engine_.ReplanLogicalDrives(count);
    else engine_.LoadConfigurationForEdit(controller, mode == 1 ? kEditReread : kEditNewOnRead);
    FreeSpaceMemberCount = engine_.EngineFreeSpaceMembers();
    ShowRows();
    return;
  }
  ExpandArrayInfo &x = w_.expand;
  LogicalDriveEntry &e = engine_.LogicalDriveEntries()[size_t(std::clamp(count, 0, kPlanEntries))];
  // Before the expansion has started, or once its new drive has been added, no free space is
  // offered: a physical size of 0 makes NewRowState disable the row.
  if (x.create_new || !w_.ExpansionStarted) {
    if (w_.ExpansionStarted) FreeSpaceMemberCount = x.drive_count_after;
    if (ports_.enable_apply) ports_.enable_apply(w_.ExpansionStarted != 0);
    e.physical_size = 0;
    e.logical_size = 0;
  } else {
    FreeSpaceMemberCount = x.drive_count_after;
    e = LogicalDriveEntry{};
    for (uint8_t code : {kRaid0, kRaid3, kRaid5, kRaid0Plus1}) e.allowed_raid[code] = 1;
    e.raid = x.new_drive_raid & common::kRaidCodeMask;
    e.write_back = (x.new_drive_raid & kWriteBackBit) ? 1 : 0;
    e.physical_size = x.free_size;
    e.initialise = uint32_t(x.initialise);
    if (ports_.enable_apply) ports_.enable_apply(true);
  }
  ShowRows();
}

void LogDrvConfLogic::Activate() {
  last_box = 1;
  LogicalDriveTable &entries = engine_.LogicalDriveEntries();
  // Copied first because ClearAll zeroes LdPageRefresh, while the Apply decision after the switch
  // still needs the code.
  const int refresh = w_.LdPageRefresh;
  switch (refresh) {
  case 1:
    if (ports_.reload_arrays_page) ports_.reload_arrays_page(1);
    Refresh(2);
    break;
  case 2:
    ClearAll();
    w_.ArraysPageRefresh = 0;
    break;
  case 3:
    if (!w_.SparesChanged && ports_.reload_arrays_page) ports_.reload_arrays_page(3);
    if (ports_.enable_apply) ports_.enable_apply(w_.SparesChanged != 0);
    count = ports_.controller_drive_count ? ports_.controller_drive_count() : 0;
    if (ports_.copy_controller_drives) ports_.copy_controller_drives();
    Refresh(0);
    w_.SparesChanged = 0;
    break;
  case 6:
    // Drops the first entry past the existing drives and the one after it; with 3 existing drives
    // these are entries 3 and 4.
    for (int i = w_.ExistingLogicalDriveCount; i <= w_.ExistingLogicalDriveCount + 1 && i < int(entries.size()); ++i)
      if (i >= 0) entries[size_t(i)] = LogicalDriveEntry{};
    count = w_.ExistingLogicalDriveCount;
    Refresh(1);
    break;
  case 7: Refresh(0); break;
  default: break;
  }
  // Apply goes off only when the first entry has free space and no drive is planned. Case 3 has
  // already set it from SparesChanged.
  if (refresh != 0 && refresh != 3 && ports_.enable_apply)
    ports_.enable_apply(entries[0].physical_size == 0 || count != 0);
  w_.LdPageRefresh = 0;
}

LogDrvConfLogic::NewRow LogDrvConfLogic::NewRowState() const {
  const LogicalDriveEntry &e = engine_.LogicalDriveEntries()[size_t(std::clamp(count, 0, kPlanEntries))];
  NewRow row;
  row.free_mb = e.physical_size >> 11;
  row.raids = AllowedRaidCodes(e);
  row.raid = e.raid;
  row.write_back = e.write_back;
  row.utilisation = row.free_mb ? common::CapacityUtilization(e.raid, FreeSpaceMemberCount) : 0;
  row.logical_mb = PhysToLogCapacity(row.free_mb, e.raid, uint32_t(FreeSpaceMemberCount));
  row.enabled = row.free_mb != 0 && count < max_logical_drives_;
  row.capacity_enabled = row.enabled && !ExpansionMode();
  row.stripe_enabled = count == 0 && (engine_.LogicalDriveEntries()[0].physical_size >> 11) != 0;
  return row;
}

LogDrvConfLogic::Boxes LogDrvConfLogic::ChooseRaid(uint8_t code, const std::string &logical_text,
                                                   const std::string &physical_text) {
  raid_code = code;
  utilisation = common::CapacityUtilization(code, FreeSpaceMemberCount);
  if (ExpansionMode()) {
    ExpandArrayInfo &x = w_.expand;
    x.new_drive_raid = uint8_t((x.new_drive_raid & kWriteBackBit) | code);
    engine_.LogicalDriveEntries()[size_t(std::clamp(count, 0, kPlanEntries))].raid = code;
    const uint64_t l = PhysToLogCapacity(x.free_size, code, uint32_t(x.drive_count_after)) >> 11;
    return {l, x.free_size >> 11};
  }
  const uint64_t free = FreeMb();
  uint64_t l = 0, p = 0;
  if (last_box == 1) {
    l = ParseCapacityBox(logical_text).value_or(0);
    p = PhysicalForLogical(l, utilisation);
  } else {
    p = ParseCapacityBox(physical_text).value_or(0);
    l = utilisation > 0 ? uint64_t(std::ceil(double(p) * utilisation / 100.0)) : 0;
  }
  // A request beyond the free space shrinks to all of it: at 50 percent, 300 logical needs 600
  // physical, so with 500 free the boxes get 500 and the logical size that belongs to it.
  if (p > free) return {PhysToLogCapacity(uint32_t(free), code, uint32_t(FreeSpaceMemberCount)), free};
  return {l, p};
}

// The last_ fields are updated even when the text is refused, and text that does not parse leaves
// them at 0. The conversion uses the utilisation stored by ChooseRaid, so a RAID code must have
// been chosen first.
std::optional<uint64_t> LogDrvConfLogic::LogicalBoxLeft(const std::string &text) {
  const std::optional<uint64_t> l = ParseCapacityBox(text);
  last_logical = l.value_or(0);
  last_physical = PhysicalForLogical(last_logical, utilisation);
  if (!l || last_logical == 0 || FreeMb() < last_physical) return std::nullopt;
  return last_physical;
}

std::optional<uint64_t> LogDrvConfLogic::PhysicalBoxLeft(const std::string &text) {
  const std::optional<uint64_t> p = ParseCapacityBox(text);
  last_physical = p.value_or(0);
  last_logical = LogicalForPhysical(last_physical, utilisation);
  // A physical size can be too small to yield anything: 1 MB at 50 percent truncates to 0 logical
  // and is refused.
  if (!p || FreeMb() < last_physical || last_logical == 0) return std::nullopt;
  return last_logical;
}

void LogDrvConfLogic::AddEntry(bool write_back, bool initialise, uint8_t raid, uint64_t physical_mb,
                               int stripe_selection) {
  LogicalDriveTable &entries = engine_.LogicalDriveEntries();
  LogicalDriveEntry &e = entries[size_t(std::clamp(count, 0, kPlanEntries))];
  e.number = LowestFreeDriveNumber(entries, count);
  e.defined = 1;
  e.raid = raid;
  e.write_back = write_back ? 1 : 0;
  e.initialise = initialise ? 1 : 0;
  ExpandArrayInfo &x = w_.expand;
  if (ExpansionMode()) {
    e.logical_size = PhysToLogCapacity(x.free_size, raid, uint32_t(x.drive_count_after));
    // The new drive takes the grown array's free space: the request asks
    // for that size.
    x.new_drive_size = x.free_size;
    x.new_drive_raid = uint8_t(raid | (write_back ? kWriteBackBit : 0));
    x.initialise = initialise ? 1 : 0;
    x.new_drive_id = uint16_t(e.number);
  } else {
    e.physical_size = uint32_t(physical_mb << 11);
    e.logical_size = 0;
  }
  auto sizes = ports_.stripe_sizes ? ports_.stripe_sizes() : std::pair<uint32_t, uint32_t>{};
  // The first drive fixes the stripe for the controller. A selection of -1 falls back to the first
  // size and one past the end to the last. Later drives take the sizes the port reports.
  if (count == 0 && !stripe_table.empty()) {
    stripe_index = stripe_selection < 0 ? 0 : std::min<int>(stripe_selection, int(stripe_table.size()) - 1);
    const uint32_t kb = stripe_table[size_t(stripe_index)];
    w_.ControllerStripeSize = kb;
    if (ports_.choose_stripe) ports_.choose_stripe(kb);
    cache_line_index = 2;
    sizes = {kb, kb};
  }
  e.stripe_size_kb = uint16_t(sizes.first);
  e.cache_line_kb = uint16_t(sizes.second);
}

void LogDrvConfLogic::AdvanceRow() {
  ++count;
  ShowRows();
  w_.ArraysPageRefresh = 4;
}

bool LogDrvConfLogic::AddDrive(const std::string &logical_text, const std::string &physical_text, uint8_t raid,
                               bool write_back, bool initialise, int stripe_selection) {
  // A full plan adds nothing yet answers true, because false makes the caller show the invalid
  // data message.
  if (count >= max_logical_drives_) return true;
  if (ExpansionMode()) {
    AddEntry(write_back, initialise, raid, 0, stripe_selection);
    // From the next Refresh on, create_new makes the row offer no free space, so one expansion
    // appends one drive.
    w_.expand.create_new = 1;
    AdvanceRow();
    return true;
  }
  // FreeMb comes from a 32-bit block count, so it is at most 2097151, and comparing with it before
  // the shift keeps the shift from overflowing. The logical size only has to be non-zero; AddEntry
  // is given the physical one.
  const std::optional<uint64_t> l = ParseCapacityBox(logical_text), p = ParseCapacityBox(physical_text);
  // The physical size goes to the engine in blocks: it must fit 32 bits.
  if (!l || !p || *p > FreeMb() || *l == 0 || *p == 0 || (*p << 11) > kMaxBlocks32) return false;
  AddEntry(write_back, initialise, raid, *p, stripe_selection);
  // count must still be the index of the new entry here, so AdvanceRow comes last.
  engine_.UpdateLogicalDrivePlan(count);
  FreeSpaceMemberCount = engine_.EngineFreeSpaceMembers();
  if (ports_.enable_apply) ports_.enable_apply(true);
  AdvanceRow();
  return true;
}

void LogDrvConfLogic::DeleteDrive() {
  LogicalDriveTable &entries = engine_.LogicalDriveEntries();
  if (ExpansionMode()) {
    if (count == 0) return;
    w_.expand.create_new = 0;
    --count;
    entries[size_t(count)].logical_size = 0;
    w_.ArraysPageRefresh = 4;
    ShowRows();
    return;
  }
  if (count == 0) return;
  --count;
  const uint32_t number = entries[size_t(count)].number;
  // An index below ExistingLogicalDriveCount is a drive from before this plan. With 3 existing
  // drives and no others, this deletes index 2 and lowers the existing count to 2; deleting a
  // planned fourth drive leaves it at 3.
  if (count < w_.ExistingLogicalDriveCount) {
    w_.ExistingLogicalDriveCount = count;
    // The commit deletes by number: the entry's number, not its position.
    if (w_.wizard_mode == kWizardEdit && w_.DeletedLogicalDrives.size() < kMaxModelLogicalDrives &&
        std::find(w_.DeletedLogicalDrives.begin(), w_.DeletedLogicalDrives.end(), number) ==
            w_.DeletedLogicalDrives.end())
      w_.DeletedLogicalDrives.push_back(number);
  }
  entries[size_t(count)] = LogicalDriveEntry{};
  // The entry behind the deleted drive described the free space left after it, so it goes too. The
  // index is the old count, at most kPlanEntries, which is still inside the table.
  entries[size_t(count + 1)] = LogicalDriveEntry{};
  if (engine_.RemoveLogicalDriveEntry(count)) {
    engine_.LoadConfigurationForEdit(engine_.CurrentController(), kEditKeepWorking);
    FreeSpaceMemberCount = engine_.EngineFreeSpaceMembers();
    if (ports_.enable_apply) ports_.enable_apply(true);
  }
  w_.ArraysPageRefresh = 4;
  ShowRows();
}

void LogDrvConfLogic::ClearAll() {
  count = 0;
  w_.ExistingLogicalDriveCount = 0;
  ResetPlan();
  top = 0;
  w_.LdPageRefresh = 0;
  if (ports_.enable_apply) ports_.enable_apply(engine_.LogicalDriveEntries()[0].physical_size == 0);
  w_.ArraysPageRefresh = 4;
}

void LogDrvConfLogic::SetWriteBack(int row, bool on) {
  const int i = top + row;
  if (row < 0 || i >= count || i >= kPlanEntries) return;
  LogicalDriveEntry &e = engine_.LogicalDriveEntries()[size_t(i)];
  e.write_back = on ? 1 : 0;
  if (ports_.enable_apply) ports_.enable_apply(true);
  ConfigModel &model = engine_.WorkingModel();
  for (int d = 0; d < std::min<int>(model.logical_drive_count, kMaxModelLogicalDrives); ++d) {
    ConfigLogicalDrive &drive = model.logical_drives[size_t(d)];
    if (drive.number != e.number) continue;
    drive.raid = uint8_t(on ? drive.raid | kWriteBackBit : drive.raid & ~kWriteBackBit);
  }
  // The mask has one bit for each number from 0 to 31, and a wider shift would be undefined. Drive
  // 3 uses the value 8, set for on and cleared for off.
  if (e.number < 32) {
    const uint32_t bit = 1u << e.number;
    w_.WriteBackChangeMask = on ? w_.WriteBackChangeMask | bit : w_.WriteBackChangeMask & ~bit;
  }
}

void LogDrvConfLogic::TrimDeleted() {
  LogicalDriveTable &entries = engine_.LogicalDriveEntries();
  // Only the tail is trimmed. With marks 0, 4, 0, 4, 4 the last two become 5 and count drops from
  // 5 to 3, while entry 1 keeps its 4 because a live drive follows it.
  while (count > 0 && entries[size_t(count - 1)].delete_mark == kEntryDeleted) {
    entries[size_t(count - 1)].delete_mark = kEntryRemoved;
    --count;
  }
  ShowRows();
  w_.ArraysPageRefresh = 4;
}

void LogDrvConfLogic::TakeBackLastDrive() {
  if (count == 0) return;
  --count;
  engine_.LogicalDriveEntries()[size_t(count)] = LogicalDriveEntry{};
}

bool LogDrvConfLogic::DeleteEnabled() const {
  if (ExpansionMode()) return w_.expand.create_new != 0;
  if (w_.wizard_mode == kWizardAdd) return count > w_.ExistingLogicalDriveCount;
  return count != 0;
}

bool LogDrvConfLogic::DeleteDrivesEnabled() const {
  return !ExpansionMode() && count >= 2 && !(w_.wizard_mode == kWizardAdd && w_.ExistingLogicalDriveCount >= count);
}

bool LogDrvConfLogic::ClearAllEnabled() const { return !ExpansionMode() && w_.wizard_mode != kWizardAdd && count != 0; }

// ---- The Delete Logical Drives dialog ----

DeleteLogDrvList::DeleteLogDrvList(const LogicalDriveTable &entries, int count) {
  for (int j = 0; j < count && j < kPlanEntries && entries[size_t(j)].delete_mark != kEntryRemoved; ++j) {
    const LogicalDriveEntry &e = entries[size_t(j)];
    if (e.delete_mark == kEntryDeleted) continue;
    // The entry index is stored because skipped entries make rows and entries drift apart: if
    // entry 1 is deleted, row 1 stands for entry 2.
    rows.push_back({j, e.number, e.raid, e.logical_size >> 11, e.physical_size >> 11, 0});
  }
  Toggle(count - 1);
}

void DeleteLogDrvList::Toggle(int row) {
  if (row < 0 || row >= int(rows.size())) return;
  DeleteRow &r = rows[size_t(row)];
  r.mark = r.mark ? 0 : 1;
  const int sign = r.mark ? 1 : -1;
  drives += sign;
  // A negative amount wraps to a large unsigned value, and adding it wraps back, which subtracts:
  // a total of 500 less a row of 200 gives 300.
  logical_mb += uint64_t(int64_t(sign) * r.logical_mb);
  physical_mb += uint64_t(int64_t(sign) * r.physical_mb);
}

void DeleteLogDrvList::Apply(LogicalDriveTable &entries) const {
  for (const DeleteRow &r : rows)
    if (r.mark) entries[size_t(r.entry)].delete_mark = kEntryDeleted;
}

} // namespace san
