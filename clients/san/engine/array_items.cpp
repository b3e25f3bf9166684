/*
 * Adds drives to and removes them from a disk array's packed member list, refreshing its smallest
 * size after each change, and copies drive and logical-drive records while keeping a few of the
 * target's own fields.
 */
#include "clients/san/engine/array_items.h"

#include <algorithm>

namespace san {

void CDiskItem::CopyFrom(const CDiskItem &other) {
  // Saved around a whole-record assignment, so a field added to the record later is copied too
  // unless it is also saved here.
  const int32_t y = drawn_y, x = drawn_x;
  *this = other;
  drawn_y = y;
  drawn_x = x;
}

int CArrayItem::AddDrive(const CDiskItem &item, int max_drives, int &insert_position) {
  const int count = int(std::min<uint32_t>(member_count, kArrayItemMembers));
  if (count >= std::min(max_drives, kArrayItemMembers)) return 0;
  for (int i = 0; i < count; ++i)
    if (members[size_t(i)].channel == item.channel && members[size_t(i)].target == item.target) return 0;
  int at = count;
  if (insert_position >= 0 && insert_position < count) {
    at = insert_position;
    // Copying from the end keeps overlapping members intact. With A, B, C and position 1, X gives
    // A, X, B, C, and a following Y goes to position 2, behind X.
    std::copy_backward(members.begin() + at, members.begin() + count, members.begin() + count + 1);
  }
  members[size_t(at)] = item;
  ++insert_position;
  member_count = uint32_t(count + 1);
  UpdateSmallestSize();
  return 1;
}

void CArrayItem::RemoveDrive(const CDiskItem &item) {
  const int count = int(std::min<uint32_t>(member_count, kArrayItemMembers));
  for (int i = 0; i < count; ++i) {
    if (members[size_t(i)].channel != item.channel || members[size_t(i)].target != item.target) continue;
    std::copy(members.begin() + i + 1, members.begin() + count, members.begin() + i);
    members[size_t(count - 1)] = CDiskItem{};
    member_count = uint32_t(count - 1);
    UpdateSmallestSize();
    return;
  }
}

void CArrayItem::UpdateSmallestSize() {
  const uint32_t count = std::min<uint32_t>(member_count, kArrayItemMembers);
  smallest_size = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (i == 0 || members[i].size < smallest_size) smallest_size = members[i].size;
}

void CLogDrvItem::CopyFrom(const CLogDrvItem &other) {
  const uint16_t stripe = stripe_kb, cache_line = cache_line_kb;
  *this = other;
  stripe_kb = stripe;
  cache_line_kb = cache_line;
}

} // namespace san
