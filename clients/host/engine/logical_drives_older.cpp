/*
 * Plans logical drives strictly in order in the engine's logical-drive table: entries before
 * planned are taken, and the entry at planned is the row being edited, its raw size being the
 * space left. Activate runs when the page is shown and picks the group and the reload that fit the
 * page-entry action. AddDrive then fills the row and DeleteLast takes the last one back, each
 * moving planned by one, and PrepareApply hands the plan to the group. The number of existing
 * drives lives in the engine's page values. In the expansion modes the row's space comes from the
 * wizard's expand record instead, for one added drive.
 */
#include "clients/host/engine/logical_drives_older.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/host/engine/capacity.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/engine/disk_arrays_editing.h"
#include "clients/host/engine/wizard_modes.h"
#include "clients/host/engine/wizard_record.h"
#include "clients/platform/interaction.h"

namespace host {
namespace {

constexpr int kFirmwareFullLimit = 768;
// RAID 3 may be planned in an expansion above this firmware number.
constexpr int kFirmwareExpandsRaid3 = 858;
constexpr int kFullLimit = 32, kSmallLimit = 8;

// Only spaces at the ends are dropped and the rest must be digits throughout: " 120 " gives 120,
// while "12a", "1.5", "-5", an empty text or a number beyond 64 bits gives no value.
std::optional<uint64_t> ParseMb(const std::string &text) {
  const size_t from = text.find_first_not_of(' '), to = text.find_last_not_of(' ');
  if (from == std::string::npos) return std::nullopt;
  uint64_t value = 0;
  const char *first = text.data() + from, *last = text.data() + to + 1;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

} // namespace

OlderLogicalDrives::OlderLogicalDrives(CConfigEditor &editor, WizardRecord &wizard, DiskArraysSheetValues &sheet,
                                       plat::Interaction *boxes, uint8_t controller)
    : editor_(editor), wizard_(wizard), sheet_(sheet), boxes_(boxes), controller_(controller) {}

int OlderLogicalDrives::Mode() const { return wizard_.mode; }

bool OlderLogicalDrives::Expansion() const { return Mode() == kWizardExpandOld || Mode() == kWizardDetailsExpansion; }

LdPlanTable &OlderLogicalDrives::Table() const { return editor_.Engine().ld_plan; }

// An index outside the table gives a shared blank entry, so callers such as EditRow can read the
// row at planned without a range check.
const LogicalDriveEntry &OlderLogicalDrives::Entry(int index) const {
  static const LogicalDriveEntry kNone;
  return index >= 0 && size_t(index) < Table().size() ? Table()[size_t(index)] : kNone;
}

int OlderLogicalDrives::Existing() const { return int(editor_.Engine().pages.first_new_drive); }

void OlderLogicalDrives::SetExisting(int count) { editor_.Engine().pages.first_new_drive = uint32_t(std::max(count, 0)); }

// Firmware number 767 still gets 8 logical drives, 768 gets 32. EditRow marks the row unusable
// once planned reaches this.
int OlderLogicalDrives::Limit() const {
  return editor_.Engine().GetFirmwareNumber() < kFirmwareFullLimit ? kSmallLimit : kFullLimit;
}

int OlderLogicalDrives::Box(const char *text) {
  if (!boxes_) return plat::IDOK;
  plat::BoxRequest box;
  box.text = text;
  box.icon = plat::BoxIcon::Warning;
  return boxes_->ShowBox(box);
}

// Reloads the engine's plan in the given mode, then repairs what the load leaves open. The order
// matters: the extent map is built from the working model the load has just filled, and
// ReplanExpansion comes last because it overwrites the row at planned and may replace drive_count.
void OlderLogicalDrives::Replan(int mode) {
  ConfigEngine &e = editor_.Engine();
  if (mode != kLoadAsRead) e.ReapplyDiskArrays();
  if (mode == kLoadKeepWorking)
    e.ReplanLogicalDrives(planned);
  else
    e.LoadConfigurationForEdit(controller_, mode, editor_.GetCurrentGroupNumber());
  drive_count = int(e.cursor.drive_count);
  // A drive read from the controller comes with its logical size only: its
  // raw size is what it holds of its array's drives.
  CArrayExtentMap map;
  map.Init(false);
  map.BuildFromConfiguration(e.working_model, e.working_arrays, e.TargetsPerChannel(), uint32_t(Existing()), false);
  FillRawSizes(Table(), planned, map);
  if (Expansion()) ReplanExpansion();
}

// Sets the row at planned for an expansion. Before the expansion has started, or once its drive is
// added, the row has no space, so nothing more can be planned; in between it is built afresh with
// the whole added capacity and the grown array's drive count.
void OlderLogicalDrives::ReplanExpansion() {
  if (planned < 0 || size_t(planned) >= Table().size()) return;
  const ExpandArrayInfo &x = wizard_.expand;
  LogicalDriveEntry &entry = Table()[size_t(planned)];
  const bool started = wizard_.expansion_started != 0;
  if (x.expansion_row_added || !started) {
    if (started) drive_count = int(x.resulting_count);
    entry.raw_size = entry.logical_size = 0;
  } else {
    drive_count = int(x.resulting_count);
    entry = {};
    for (uint8_t code : {common::kRaid0, common::kRaid5, common::kRaid0Plus1}) entry.allowed_raid[code] = 1;
    if (editor_.Engine().GetFirmwareNumber() > kFirmwareExpandsRaid3) entry.allowed_raid[common::kRaid3] = 1;
    entry.number = NumberFor(planned);
    // The expand record keeps the RAID code and the write-back flag in one byte; here they are
    // split, and AddDrive and PrepareApply pack them again.
    entry.raid = x.raid & common::kRaidCodeMask;
    entry.write_policy = (x.raid & common::kWriteBackBit) ? 1 : 0;
    entry.raw_size = x.expansion_capacity;
    entry.initialise = x.initialise;
    edit_code = entry.raid;
  }
  apply_enabled = started;
}

// Gives the lowest number used neither by another group's drives nor by the rows before index:
// with 0 and 1 taken in another group and 3 in an earlier row, the result is 2. The current
// group's own items are skipped because its table rows stand for them.
uint32_t OlderLogicalDrives::NumberFor(int index) const {
  // A group's plan numbers only its own drives; the controller's numbers
  // are shared by every group (an image's drives are numbered in order, so
  // there this is the position).
  std::array<bool, kModelDrives> used{};
  auto mark = [&used](uint32_t number) {
    if (number < used.size()) used[number] = true;
  };
  const CControllerConfig *current = editor_.GetCurrentConfig();
  for (const auto &g : editor_.groups)
    if (g.get() != current)
      for (const auto &item : g->logical_drives) mark(item->number);
  for (int i = 0; i < index && size_t(i) < Table().size(); ++i) mark(Table()[size_t(i)].number);
  const auto free = std::find(used.begin(), used.end(), false);
  // With every number taken, the row's position is the fallback.
  return free == used.end() ? uint32_t(index) : uint32_t(free - used.begin());
}

// Adding drives leaves the existing ones alone, and an expansion gives back only the drive it
// added; in other modes any planned drive may go.
bool OlderLogicalDrives::DeleteAllowed() const {
  if (Expansion()) return wizard_.expand.expansion_row_added != 0 && planned > 0;
  if (Mode() == kWizardAddLogicalDrives) return planned > Existing();
  return planned != 0;
}

// An expansion also keeps the code in its record, because ReplanExpansion sets edit_code from
// there and would otherwise bring the earlier choice back.
void OlderLogicalDrives::ChooseCode(uint8_t code) {
  edit_code = code;
  if (Expansion()) wizard_.expand.raid = code;
}

void OlderLogicalDrives::SelectGrownGroup() {
  const uint8_t target = wizard_.expand.target_array;
  if (target == kNoTargetArray) return;
  for (const auto &g : editor_.groups)
    for (const auto &array : g->arrays)
      if (array->number == target) {
        // The group is already current, so it is not released and made current again.
        if (editor_.GetCurrentConfig() == g.get()) return;
        editor_.ReleaseCurrent();
        g->MakeCurrent();
        return;
      }
}

// Makes current the first group holding a new array with at least one member. True also when that
// group was current already, so the caller replans in both cases.
bool OlderLogicalDrives::SelectAddedGroup() {
  for (const auto &g : editor_.groups)
    for (const auto &array : g->arrays)
      if (!array->exists && array->MemberCount() > 0) {
        if (editor_.GetCurrentConfig() != g.get()) {
          editor_.ReleaseCurrent();
          g->MakeCurrent();
        }
        return true;
      }
  return false;
}

void OlderLogicalDrives::Activate() {
  ConfigEngine &e = editor_.Engine();
  // Copied because ClearAll zeroes page_entry_action, while the test after the switch still needs
  // the value.
  const int action = wizard_.page_entry_action;
  // An expansion plans in the grown array's group, whichever the Disk
  // Arrays page left current.
  if (Expansion()) SelectGrownGroup();
  switch (action) {
  case kPageReloadAndReplan:
    editor_.ReloadCurrent();
    Replan(kLoadKeepWorking);
    break;
  case kPageClearAll:
    ClearAll();
    // ClearAll has just set this to 4; clearing on entry to the page does not count as a pending
    // change.
    wizard_.pending_change = 0;
    break;
  case kPageReread:
    apply_enabled = sheet_.spares_changed != 0;
    if (Mode() == kWizardNewManual) {
      // A new configuration plans on the arrays of the Disk Arrays page alone.
      planned = 0;
      e.ResetDiskArrays();
      drive_count = int(e.cursor.drive_count);
    } else {
      planned = Existing();
      Replan(kLoadAsRead);
    }
    break;
  case kPageDropPlannedEntry: {
    const int at = Existing();
    // Blanks the first new row and the one after it, so the reread starts from the existing drives
    // alone.
    if (at >= 0 && at + 1 < int(Table().size())) Table()[size_t(at)] = Table()[size_t(at + 1)] = {};
    planned = at;
    Replan(kLoadReread);
    break;
  }
  case kPageReplanRows: Replan(kLoadAsRead); break;
  default:
    // Add Logical Drives plans on the arrays the Disk Arrays page added,
    // beside what the controller holds.
    if (Mode() == kWizardAddLogicalDrives && planned == Existing() && SelectAddedGroup())
      Replan(kLoadReread);
    else
      drive_count = int(e.cursor.drive_count);
    break;
  }
  // Apply is on when the first row has no space at all or something is planned. A reread is left
  // out because it has already tied Apply to the spares.
  if (action != 0 && action != kPageReread) apply_enabled = Entry(0).raw_size == 0 || planned != 0;
  // An expansion is applied once the Disk Arrays page has added a drive.
  if (Expansion()) apply_enabled = wizard_.expansion_started != 0;
  wizard_.page_entry_action = 0;
}

// Rounds up so that the space taken is enough: 1000 MB at 75 percent needs 1333.3, so 1334. Taking
// 1333 would give back only 999.
uint64_t OlderLogicalDrives::PhysicalForLogical(uint64_t logical_mb, double utilisation) {
  // A utilisation of 0 (no drives) gives no size rather than a division by 0.
  if (utilisation <= 0) return 0;
  return uint64_t(std::ceil(double(logical_mb) * 100.0 / utilisation));
}

// Rounds down, so it never promises more than the space holds: 1334 MB at 75 percent gives 1000.
uint64_t OlderLogicalDrives::LogicalForPhysical(uint64_t physical_mb, double utilisation) {
  return uint64_t(double(physical_mb) * utilisation / 100.0);
}

// Sizes are worked out for edit_code, not for the code stored in the entry. Without free space
// they stay zero and the row is not usable.
OlderEditRow OlderLogicalDrives::EditRow() const {
  OlderEditRow r;
  const LogicalDriveEntry &entry = Entry(planned);
  for (uint8_t c = 0; c < kRaidFlagCount; ++c)
    if (entry.allowed_raid[c]) r.codes.push_back(c);
  r.free_mb = entry.raw_size >> kSizeShift;
  if (r.free_mb != 0) {
    r.utilisation = common::CapacityUtilization(edit_code, drive_count);
    r.logical_mb = common::PhysToLogCapacity(r.free_mb, edit_code, uint32_t(std::max(drive_count, 0)));
    r.usable = planned < Limit();
  }
  return r;
}

bool OlderLogicalDrives::AddDrive(const OlderDriveInput &in) {
  // The row after this one becomes the next edit row, so it must exist too.
  if (planned + 1 >= int(Table().size())) return false;
  LogicalDriveEntry &entry = Table()[size_t(planned)];
  if (Expansion()) {
    // The added space's one logical drive: all of the space, at the code chosen.
    ExpandArrayInfo &x = wizard_.expand;
    if (x.expansion_row_added || entry.raw_size == 0) return false;
    if (CControllerConfig *m = editor_.GetCurrentConfig()) m->MarkEdited();
    entry.number = NumberFor(planned);
    entry.raid = in.code;
    entry.write_policy = in.write_back ? 1 : 0;
    entry.initialise = in.initialise ? 1 : 0;
    entry.logical_size = common::PhysToLogCapacity(x.expansion_capacity, in.code, x.resulting_count);
    x.raid = uint8_t((in.code & common::kRaidCodeMask) | (in.write_back ? common::kWriteBackBit : 0));
    x.initialise = entry.initialise;
    // The flag and planned change before ReplanExpansion runs, so that it gives the following row
    // no space instead of offering the added capacity a second time.
    x.expansion_row_added = 1;
    ++planned;
    ReplanExpansion();
    wizard_.pending_change = 4;
    return true;
  }
  const uint64_t free_mb = entry.raw_size >> kSizeShift;
  const std::optional<uint64_t> logical = ParseMb(in.logical_mb), physical = ParseMb(in.physical_mb);
  const double utilisation = common::CapacityUtilization(in.code, drive_count);
  // Both typed sizes must fit by themselves. With 1000 MB free at 75 percent, a logical size of
  // 760 needs 1014 and is refused even if the physical size says 1000.
  const bool valid = logical && physical && *logical != 0 && *physical != 0 && utilisation > 0 &&
                     free_mb >= *physical && free_mb >= PhysicalForLogical(*logical, utilisation);
  if (!valid) {
    Box(kInvalidSizeText);
    return false;
  }
  // Kept to restore the row, since the engine plans directly in the table entry.
  const LogicalDriveEntry before = entry;
  if (CControllerConfig *m = editor_.GetCurrentConfig()) m->MarkEdited();
  entry.number = NumberFor(planned);
  entry.raid = in.code;
  entry.write_policy = in.write_back ? 1 : 0;
  entry.initialise = in.initialise ? 1 : 0;
  entry.raw_size = uint32_t(*physical << kSizeShift); // within the free space, so within 32 bits
  // Zero is the marker for failure: the size is still zero after UpdateLogicalDrivePlan when the
  // drive was not placed.
  entry.logical_size = 0;
  entry.stripe_kb = in.stripe_kb;
  entry.cache_line_kb = in.cache_line_kb;
  editor_.Engine().UpdateLogicalDrivePlan(planned);
  if (entry.logical_size == 0) {
    // The engine could not place it: the row stays as it was.
    entry = before;
    Box(kInvalidSizeText);
    return false;
  }
  drive_count = int(editor_.Engine().cursor.drive_count);
  apply_enabled = true;
  ++planned;
  wizard_.pending_change = 4;
  return true;
}

// Removes the last planned drive, new or existing, and reloads the plan so that its space returns
// to the edit row.
bool OlderLogicalDrives::DeleteLast() {
  if (planned == 0) return false;
  if (Expansion()) {
    // Only the added space's drive can go; the existing ones stay.
    ExpandArrayInfo &x = wizard_.expand;
    if (!x.expansion_row_added) return false;
    x.expansion_row_added = 0;
    --planned;
    Table()[size_t(planned)].logical_size = 0;
    // With the flag cleared and planned stepped back, this rebuilds the row with the full added
    // capacity.
    ReplanExpansion();
    wizard_.pending_change = 4;
    return true;
  }
  --planned;
  ConfigEngine &e = editor_.Engine();
  // After the step back, a position below the existing count means a drive the controller already
  // has. Its number is noted once, and must be read before the entry is blanked below.
  if (planned < Existing()) {
    PageValues &pages = e.pages;
    const uint32_t number = Table()[size_t(planned)].number;
    const auto end = pages.deleted.begin() + std::min<uint32_t>(pages.deleted_count, kDeletedLimit);
    if (std::find(pages.deleted.begin(), end, number) == end && pages.deleted_count < kDeletedLimit)
      pages.deleted[pages.deleted_count++] = number;
    SetExisting(planned);
    if (CControllerConfig *m = editor_.GetCurrentConfig()) m->MarkEdited();
  }
  Table()[size_t(planned)] = {};
  // The old edit row goes as well, as its free space was worked out with the deleted drive in
  // place.
  if (size_t(planned + 1) < Table().size()) Table()[size_t(planned + 1)] = {};
  e.RemoveLogicalDriveEntry(planned);
  e.LoadConfigurationForEdit(controller_, kLoadKeepWorking, editor_.GetCurrentGroupNumber());
  drive_count = int(e.cursor.drive_count);
  apply_enabled = true;
  wizard_.pending_change = 4;
  return true;
}

// Drops existing drives along with new ones, so the existing count becomes zero and the arrays and
// the plan are reset in the engine.
void OlderLogicalDrives::ClearAll() {
  ConfigEngine &e = editor_.Engine();
  planned = 0;
  SetExisting(0);
  std::fill(Table().begin(), Table().begin() + kModelDrives, LogicalDriveEntry{});
  e.ResetDiskArrays();
  drive_count = int(e.cursor.drive_count);
  e.ResetLogicalDrivePlan();
  editor_.DeleteLogicalDriveItems();
  wizard_.page_entry_action = 0;
  apply_enabled = Entry(0).raw_size == 0;
  wizard_.pending_change = 4;
}

// Hands the finished plan over: the count to the engine, an expansion's code, write policy and
// initialise flag from the last row to the wizard, and the drives to the current group.
void OlderLogicalDrives::PrepareApply() {
  ConfigEngine &e = editor_.Engine();
  e.pages.logical_drive_count = uint32_t(planned);
  if (planned > 0 && (Mode() == kWizardExpandOld || Mode() == kWizardDetailsExpansion)) {
    const LogicalDriveEntry &last = Table()[size_t(planned - 1)];
    wizard_.expand.raid = uint8_t((last.raid & common::kRaidCodeMask) | (last.write_policy ? common::kWriteBackBit : 0));
    wizard_.expand.initialise = last.initialise;
  }
  if (CControllerConfig *m = editor_.GetCurrentConfig()) {
    m->Release();
    // The group's logical drives are the plan's, for the commit's questions and notices.
    m->CreateLogicalDriveItems();
  }
}

} // namespace host
