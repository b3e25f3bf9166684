/*
 * Keeps the member and spare lists of one array, decides which drives may join, and tells the
 * owning group when a spare is added or a drive removed. CanAddDrive holds the channel, room and
 * duplicate checks; AddDrive repeats none of them and tests only a spare's size, so the check has
 * to come first. Both adding paths end in Insert, which copies the drive and refreshes the shared
 * flag and smallest size that later checks read. Without an owner or editor the rules still run,
 * on default answers.
 */
#include "clients/host/engine/array_item.h"

#include <algorithm>

#include "clients/host/engine/config_editor.h"
#include "clients/host/engine/controller_config.h"
#include "clients/host/engine/wizard_record.h"

namespace host {

CArrayItem::CArrayItem(CControllerConfig *owner_config) : owner(owner_config) {
  if (owner && owner->owner) number = owner->owner->GetFreeArrayNumber();
}

int CArrayItem::DriveLimit() const { return owner && owner->owner ? owner->owner->MaxArrayDrives() : 8; }

int CArrayItem::Box(int id, const char *text, bool ok_cancel) const {
  // With no editor to show the box, a question counts as declined and a plain notice as
  // acknowledged.
  if (!owner || !owner->owner) return ok_cancel ? plat::IDCANCEL : plat::IDOK;
  return owner->owner->MessageBox(id, text, ok_cancel);
}

void CArrayItem::MarkOwnerEdited() {
  if (owner) owner->MarkEdited();
}

CMemberDiskItem *CArrayItem::Insert(std::vector<std::unique_ptr<CMemberDiskItem>> &list, const CDiskItem &drive,
                                    int position) {
  auto copy = std::make_unique<CMemberDiskItem>();
  copy->CopyFrom(drive);
  copy->owner_array = this;
  const size_t at = position < 0 ? list.size() : std::min(size_t(position), list.size());
  // Taken before the move empties copy; the pointer stays good when the vector grows, since the
  // list holds unique_ptrs, and ends when RemoveDrive erases the entry.
  CMemberDiskItem *added = copy.get();
  list.insert(list.begin() + std::ptrdiff_t(at), std::move(copy));
  shared = added->shared;
  UpdateSmallestSize();
  return added;
}

CMemberDiskItem *CArrayItem::AddDrive(const CDiskItem &drive, int position) {
  shared = drive.shared;
  if (position < 0 || position > GetDriveCount()) position = GetDriveCount();
  if (drive.state != kDriveHotSpare) return AddMember(drive, position);
  // Without members smallest_size is 0, so a spare of any size passes.
  if (!spare_group && drive.size < smallest_size) {
    Box(kMessageSpareTooSmall, kSpareTooSmallText, false);
    return nullptr;
  }
  // Turns the combined index into one within the spares: with 3 members, position 4 becomes 1. A
  // position among the members goes negative, which Insert takes as the end.
  return AddSpare(drive, position - MemberCount());
}

CMemberDiskItem *CArrayItem::AddMember(const CDiskItem &drive, int position) {
  return Insert(members, drive, position);
}

CMemberDiskItem *CArrayItem::AddSpare(const CDiskItem &drive, int position) {
  CMemberDiskItem *spare = Insert(spares, drive, position);
  spare->state = kDriveHotSpare;
  spare->device = -1;
  MarkOwnerEdited();
  return spare;
}

void CArrayItem::RemoveDrive(int index) {
  if (index < 0 || index >= GetDriveCount()) return;
  if (index < MemberCount())
    members.erase(members.begin() + index);
  else
    spares.erase(spares.begin() + (index - MemberCount()));
  if (GetDriveCount() == 0) {
    shared = 0;
    spare_group = 0;
  } else if (members.empty()) {
    // Only spares are left, so the array becomes a spare group and they are no longer dedicated to
    // anything.
    spare_group = 1;
    for (auto &s : spares) s->dedicated = 0;
  }
  UpdateSmallestSize();
  MarkOwnerEdited();
}

bool CArrayItem::CheckChannelMix(const CDiskItem &drive) {
  if (!owner || !owner->owner || !owner->owner->SharedMode()) return true;
  if (GetDriveCount() > 0 && shared != drive.shared) {
    Box(kMessageSharedMix, kSharedMixText, false);
    return false;
  }
  if (GetDriveCount() == 0) return true;
  const int first = GetDrive(0)->channel;
  for (int i = 1; i < GetDriveCount(); ++i)
    if (GetDrive(i)->channel != first) return true; // already mixed: not asked again
  if (drive.channel == first) return true;
  return Box(kMessageChannelMix, kChannelMixText, true) == plat::IDOK;
}

bool CArrayItem::HasRoomFor(const CDiskItem &drive) {
  if (drive.state == kDriveHotSpare) {
    // This query changes state: asking about a spare on an empty array makes it a spare group,
    // raising its spare limit from 4 to DriveLimit() + 4, for example 12 with a limit of 8.
    if (!spare_group && GetDriveCount() == 0) SetSpareGroup(1);
    return int(spares.size()) < spare_limit;
  }
  return !spare_group && MemberCount() < DriveLimit();
}

bool CArrayItem::CanAddDrive(const CDiskItem &drive) {
  return CheckChannelMix(drive) && HasRoomFor(drive) && !ContainsDrive(drive);
}

int CArrayItem::IndexOfDrive(const CDiskItem &drive) const {
  for (int i = 0; i < GetDriveCount(); ++i)
    if (GetDrive(i)->SameDrive(drive)) return i;
  return -1;
}

CMemberDiskItem *CArrayItem::GetDrive(int index) const {
  if (index < 0 || index >= GetDriveCount()) return nullptr;
  if (index < MemberCount()) return members[size_t(index)].get();
  return spares[size_t(index - MemberCount())].get();
}

CArrayItem &CArrayItem::SetSpareGroup(int on) {
  spare_group = on;
  spare_limit = on ? DriveLimit() + kArraySpareLimit : kArraySpareLimit;
  return *this;
}

// Spares don't count. The first member seeds the minimum, as the starting 0 would otherwise win:
// 500, 300, 400 gives 300.
void CArrayItem::UpdateSmallestSize() {
  smallest_size = 0;
  for (size_t i = 0; i < members.size(); ++i)
    if (i == 0 || members[i]->size < smallest_size) smallest_size = members[i]->size;
}

// In any other wizard mode can_grow keeps its earlier value.
void CArrayItem::UpdateCanGrow() {
  const int limit = DriveLimit();
  const int mode = owner && owner->owner ? owner->owner->WizardMode() : kWizardNone;
  switch (mode) {
  case kWizardAddLogicalDrives:
    // A new array may join an existing group (an older controller's Add
    // Array puts it there): what counts is that the array is new.
    can_grow = owner && (owner->edit_state == kGroupNew || !exists) && MemberCount() != limit;
    break;
  case kWizardExpandOld:
    // With a limit of 8, arrays of 2 to 7 members qualify.
    can_grow = MemberCount() >= 2 && MemberCount() < limit && owner && !owner->spanned;
    break;
  case kWizardExpandArray:
    can_grow = owner && owner->shared_channel == 0 && MemberCount() != limit && owner->arrays.size() <= 1;
    break;
  default: break;
  }
}

int CArrayItem::MarkMembers(int on) {
  for (int i = 0; i < GetDriveCount(); ++i) GetDrive(i)->SetMarked(on != 0);
  return GetDriveCount();
}

void CArrayItem::ResetRects() {
  member_area = {};
  label = {};
  for (int i = 0; i < GetDriveCount(); ++i) GetDrive(i)->hit = {};
}

} // namespace host
