// The free lists of disk-array slots and the array-state table's rules on
// them. A slot keeps up to 16 free extents [start, end) in ascending
// order; the first empty pair ends the list.
#pragma once

#include <cstdint>

#include "clients/san/engine/engine_types.h"

namespace san {

// Free pairs shorter than this are dropped by CompactFreeExtents.
inline constexpr uint32_t kMinFreePairBlocks = 8192;
// Per-drive capacities of arrays are whole MB.
inline constexpr uint32_t kArrayCapacityUnit = 2048;
// Free space below this counts as none.
inline constexpr uint32_t kMinFreeAreaBlocks = 16384;

// A slot holding one free pair from 0 to drive_size.
ArraySlot NewArraySlot(uint16_t device, uint8_t channel, uint8_t target, uint8_t origin,
                       uint32_t drive_size);

// Removes [start, start + size) from the slot's free pairs: an exact pair,
// the end or the front of one, or the middle of one, which splits it (a
// 16th pair is dropped). 0 when removed, 1 when no free pair holds it.
int RemoveFreeExtent(ArraySlot &slot, uint32_t start, uint32_t size);

// Drops every free pair shorter than kMinFreePairBlocks.
void CompactFreeExtents(ArraySlot &slot);

// Takes size blocks from the front of the first free pair; a rest below
// kMinFreeAreaBlocks goes with them. 0, or 1 when the pair is too small
// (nothing changes).
int ConsumeFreeFront(ArraySlot &slot, uint32_t size);

// 1 when every slot's first free pair starts at 0 and is not empty.
int IsArrayUntouched(const ArrayRecord &array);

// Removes, pass after pass, every array that holds a drive (channel and
// target) of an earlier array; later arrays move down.
void DropDuplicateArrays(ArrayState &table);

// 1 when array holds a drive (channel and target) of an earlier array of
// table, among the first `before` arrays.
int SharesDriveWithEarlier(const ArrayState &table, int before, const ArrayRecord &array);

} // namespace san
