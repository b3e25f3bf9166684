/*
 * Keeps the free lists of array slots and compares arrays by the drives they hold. A slot starts
 * as one free range over its whole drive; extents are then carved out of it or taken from its
 * front, with the range arithmetic left to the common helpers and the minimum lengths supplied
 * here. Two slots are the same drive when channel and target agree, whatever their device numbers.
 */
#include "clients/san/engine/array_slots.h"

#include <algorithm>

#include "clients/san/engine/capacity.h"

namespace san {
namespace {

bool SameDrive(const ArraySlot &a, const ArraySlot &b) {
  return a.channel == b.channel && a.target == b.target;
}

} // namespace

ArraySlot NewArraySlot(uint16_t device, uint8_t channel, uint8_t target, uint8_t origin,
                       uint32_t drive_size) {
  ArraySlot slot;
  slot.device = device;
  slot.channel = channel;
  slot.target = target;
  slot.origin = origin;
  slot.drive_size = drive_size;
  slot.free = common::WholeDriveFree(drive_size);
  return slot;
}

int RemoveFreeExtent(ArraySlot &slot, uint32_t start, uint32_t size) {
  return common::CarveRange(slot.free, start, size);
}

void CompactFreeExtents(ArraySlot &slot) { common::DropShortRanges(slot.free, kMinFreePairBlocks); }

int ConsumeFreeFront(ArraySlot &slot, uint32_t size) {
  return common::ConsumeFront(slot.free, size, kMinFreeAreaBlocks);
}

// An array without slots passes, as there is no slot to fail the test.
int IsArrayUntouched(const ArrayRecord &array) {
  const int slots = std::min<int>(array.slot_count, kMaxSlots);
  for (int i = 0; i < slots; ++i) {
    const FreePair &pair = array.drive_slots[i].free[0];
    if (pair.start != 0 || pair.empty())
      return 0;
  }
  return 1;
}

int SharesDriveWithEarlier(const ArrayState &table, int before, const ArrayRecord &array) {
  const int slots = std::min<int>(array.slot_count, kMaxSlots);
  for (int i = 0; i < before; ++i) {
    const ArrayRecord &earlier = table.arrays[i];
    const int earlier_slots = std::min<int>(earlier.slot_count, kMaxSlots);
    for (int a = 0; a < slots; ++a)
      for (int b = 0; b < earlier_slots; ++b)
        if (SameDrive(array.drive_slots[a], earlier.drive_slots[b]))
          return 1;
  }
  return 0;
}

// Each removal restarts the scan, because the later arrays have moved and the count has changed.
// The earliest array holding a drive stays: of {A,B}, {B,C}, {C,D} the second goes, and the third
// then shares nothing and remains.
void DropDuplicateArrays(ArrayState &table) {
  bool removed = true;
  while (removed) {
    removed = false;
    const int count = std::min<int>(table.count, kMaxArrays);
    for (int j = 1; j < count && !removed; ++j) {
      if (!SharesDriveWithEarlier(table, j, table.arrays[j]))
        continue;
      std::copy(table.arrays.begin() + j + 1, table.arrays.begin() + count, table.arrays.begin() + j);
      // The move leaves a second copy of the last array at the old end, which is cleared before
      // the count drops.
      table.arrays[count - 1] = ArrayRecord{};
      table.count = static_cast<uint8_t>(count - 1);
      removed = true;
    }
  }
}

} // namespace san
