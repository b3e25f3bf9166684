/*
 * Plans the growth of one disk array: picks the array, lets fitting unused drives join it and adds
 * a logical drive for the gained space. The three steps share ExpandArrayInfo and run in that
 * order: the chosen number has to be in target_array before drives are added, and the
 * resulting_count left by that step sizes the logical drive.
 */
#include "clients/host/engine/details_expansion.h"

#include <algorithm>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/engine/disk_arrays_editing.h"
#include "clients/host/engine/logical_drive_item.h"
#include "clients/host/link/expand_array_info.h"

namespace host {
namespace {

// Member sizes and counts are kept for arrays 0-7.
constexpr size_t kRecordArrays = 8;

size_t Listed(const ExpandArrayInfo &x) {
  return std::min<size_t>(x.expandable_count, x.expandable_arrays.size());
}

bool HasFittingDrive(const CConfigEditor &editor, const ExpandArrayInfo &x, uint8_t number) {
  if (number >= kRecordArrays) return false;
  const uint32_t needed = x.member_size[number] >> kSizeShift; // blocks to MB
  return std::any_of(editor.available.begin(), editor.available.end(),
                     [needed](const auto &d) { return d->size >= needed; });
}

int ArrayIndexOf(const CConfigEditor &editor, int number) {
  for (int i = 0; i < editor.GetDriveGroupCount(); ++i)
    if (editor.GetDriveGroup(i)->number == number) return i;
  return -1;
}

} // namespace

int ChooseExpansionTarget(const CConfigEditor &editor, const ExpandArrayInfo &x) {
  const size_t listed = Listed(x);
  if (listed == 0) return -1;
  size_t chosen = 0;
  // Without a fitting drive for any entry, chosen stays 0 and the second loop changes nothing, as
  // it asks for a fitting drive too.
  for (size_t i = 0; i < listed; ++i)
    if (HasFittingDrive(editor, x, x.expandable_arrays[i])) {
      chosen = i;
      break;
    }
  auto members = [&x](size_t i) {
    const uint8_t number = x.expandable_arrays[i];
    return number < kRecordArrays ? x.member_count[number] : UINT32_MAX;
  };
  // Entries before chosen have already failed the size test. With fitting arrays of 5, 3 and 3
  // members the second is taken, and the third does not replace it because the comparison is
  // strict.
  for (size_t i = chosen + 1; i < listed; ++i)
    if (members(i) < members(chosen) && HasFittingDrive(editor, x, x.expandable_arrays[i])) chosen = i;
  return x.expandable_arrays[chosen];
}

int AddQualifyingDrives(DiskArraysEditing &page, CConfigEditor &editor, ExpandArrayInfo &x) {
  const int index = x.target_array < kRecordArrays ? ArrayIndexOf(editor, x.target_array) : -1;
  if (index < 0) return 0;
  const uint32_t needed = x.member_size[x.target_array] >> kSizeShift;
  int joined = 0;
  // The index moves on only past a refused drive; after a deletion the next drive sits at the same
  // index.
  for (size_t i = 0; i < editor.available.size();) {
    // The list's own reference keeps the drive while it moves.
    const std::shared_ptr<CDiskItem> drive = editor.available[i];
    page.drop_position = editor.GetDriveGroup(index)->GetDriveCount();
    // CanDrop comes last, so it sees only unconfigured, large enough drives while added_slots
    // still has room.
    if (drive->state != kDriveUnconfigured || drive->size < needed || x.added_count >= x.added_slots.size() ||
        !page.CanDrop(index, *drive)) {
      ++i;
      continue;
    }
    x.added_slots[x.added_count++] = uint16_t(editor.GetDeviceKey(*drive));
    editor.DeleteAvailableItem(int(i));
    ++joined;
  }
  x.resulting_count = uint32_t(editor.GetDriveGroup(index)->MemberCount());
  return joined;
}

CLogDrvItem *AddExpansionLogicalDrive(CConfigEditor &editor, const ExpandArrayInfo &x) {
  CControllerConfig *first = editor.GetConfigAt(0);
  if (!first) return nullptr;
  // The number is fetched before the new item exists, so that item cannot count as a taken number.
  const uint32_t number = editor.GetFreeLogicalDriveNumber();
  CLogDrvItem *item = first->AddLogicalDriveItem();
  item->size = common::PhysToLogCapacity(x.expansion_capacity, x.raid & kRaidCodeMask, x.resulting_count) >> kSizeShift;
  item->raid = x.raid & kRaidCodeMask;
  item->state = kLogDrvOnline;
  item->selected = 1;
  item->number = number;
  return item;
}

} // namespace host
