// CArrayItem: one disk array while the configuration pages and groups edit
// it, with its member drives and dedicated hot spares (CMemberDiskItem,
// owned), and the rules by which it accepts a drive. Drives are addressed
// by a combined index: members first, then spares. An index outside the
// lists gives null or does nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "clients/host/engine/disk_item.h"

namespace host {

class CArrayItem;
class CControllerConfig;

// A drive held by an array: its owning array and the controller's device
// number (0xC000 and up for a spare read from a new-interface
// configuration, -1 for a drive placed on a page).
struct CMemberDiskItem : CDiskItem {
  CArrayItem *owner_array = nullptr;
  int32_t device = -1;
};

// Spare limit of an ordinary array; a spare group adds the drive limit.
inline constexpr int32_t kArraySpareLimit = 4;

inline constexpr int kMessageSpareTooSmall = 3009;
inline constexpr int kMessageSharedMix = 3004;
inline constexpr int kMessageChannelMix = 3005;
inline constexpr const char *kSpareTooSmallText =
    "One or more configured drives are larger than this dedicated hot spare.";
inline constexpr const char *kSharedMixText =
    "You cannot mix physical drives from shared and private channels in the same group.";
inline constexpr const char *kChannelMixText =
    "You have added a disk that causes mixed channels on a single array. Mixing disk channels, especially "
    "Private and Shared channels, may cause future configuration issues.\nClik OK to confirm that mixed channels "
    "as desired.";

class CArrayItem {
public:
  // An empty array of owner (none in tests of the rules alone), numbered
  // with the owner editor's smallest free array number.
  explicit CArrayItem(CControllerConfig *owner);
  CArrayItem(const CArrayItem &) = delete;
  CArrayItem &operator=(const CArrayItem &) = delete;

  // A hot spare (state 2) goes to the spares when the array is a spare
  // group or the spare is not smaller than the smallest member (else box
  // 3009 and null); any other drive becomes a member. position < 0 or past
  // the drives: the end.
  CMemberDiskItem *AddDrive(const CDiskItem &drive, int position);
  CMemberDiskItem *AddMember(const CDiskItem &drive, int position);
  // The copy gets state 2 and device -1; marks the owner edited.
  CMemberDiskItem *AddSpare(const CDiskItem &drive, int position);
  void RemoveDrive(int index);

  // In shared mode: refuses a drive of the other channel kind (box 3004)
  // and asks once about a second channel (box 3005). true when it may join.
  bool CheckChannelMix(const CDiskItem &drive);
  bool HasRoomFor(const CDiskItem &drive);
  bool ContainsDrive(const CDiskItem &drive) const { return IndexOfDrive(drive) >= 0; }
  bool CanAddDrive(const CDiskItem &drive);

  int IndexOfDrive(const CDiskItem &drive) const;
  CMemberDiskItem *GetDrive(int index) const;
  int GetDriveCount() const { return int(members.size() + spares.size()); }
  int MemberCount() const { return int(members.size()); }
  uint32_t GetRawCapacity() const { return uint32_t(members.size()) * smallest_size; }
  CArrayItem &SetSpareGroup(int on);
  void UpdateSmallestSize();
  void UpdateCanGrow();
  int MarkMembers(int on);
  void ResetRects();
  // The drives-per-array limit of the owner's controller (16 new interface, else 8).
  int DriveLimit() const;

  CControllerConfig *owner = nullptr;
  int32_t exists = 0;
  int32_t shared = 0;
  int32_t number = 0;
  std::array<int32_t, 4> member_area{};
  std::array<int32_t, 4> label{};
  std::vector<std::unique_ptr<CMemberDiskItem>> members;
  std::vector<std::unique_ptr<CMemberDiskItem>> spares;
  uint32_t smallest_size = 0; // MB, 0 without members
  int32_t can_grow = 1;
  int32_t spare_group = 0;
  int32_t spare_limit = kArraySpareLimit;
  int32_t highlight = 0;

private:
  CMemberDiskItem *Insert(std::vector<std::unique_ptr<CMemberDiskItem>> &list, const CDiskItem &drive,
                          int position);
  int Box(int id, const char *text, bool ok_cancel) const;
  void MarkOwnerEdited();
};

} // namespace host
