/*
 * Turns a device's raw state byte into the kind the views draw, and works out a disk array's
 * capacity from the engine's working tables. The same state number means different things by
 * interface and firmware, so the mapping picks its table first and then the state. Two of the
 * functions only pass on to the common engine's rules.
 */
#include "clients/san/engine/device_kinds.h"

#include "clients/common/engine/device_states.h"

#include <algorithm>

#include "clients/san/engine/config_engine.h"

namespace san {
namespace {

constexpr uint8_t kStateBit2 = 0x04;
constexpr int kFirstDescribedFirmware = 1635;

} // namespace

int GetDeviceDisplayKind(uint8_t state, bool new_interface, int firmware_number) {
  if (new_interface && firmware_number >= kFirstDescribedFirmware) {
    switch (state) {
    case 0: case 8: return 3;
    case 1: return 0;
    case 3: return 5;
    case 33: return 2;
    case 130: return 7;
    }
    return 1;
  }
  // Bit 2 is ignored in this range: state 5 counts as 1 and gives 0, state 12 counts as 8 and
  // gives 3. The newer firmware above compares the whole byte, so there state 5 gives 1.
  if (new_interface) {
    switch (state & ~kStateBit2) {
    case 1: return 0;
    case 3: return 5;
    case 8: return 3;
    case 9: return 8;
    case 33: return 2;
    }
    return 1;
  }
  switch (state) {
  case 0: return 3;
  case 2: return 5;
  case 3: return 0;
  case 16: return 2;
  case 130: return 7;
  }
  return 1;
}

bool InNoConfiguration(uint8_t state, bool configured, bool new_interface) {
  return common::InNoConfiguration(state, configured, new_interface);
}

uint8_t ConvertDeviceStateToLegacy(uint8_t state) { return common::ConvertDeviceStateToLegacy(state); }

uint32_t ArrayCapacity(ConfigEngine &engine, int index, bool mixed_sizes) {
  const ArrayState &table = engine.Working().arrays;
  if (index < 0 || index >= table.count || index >= kMaxArrays) return 0;
  const ArrayRecord &array = table.arrays[size_t(index)];
  const int members = std::min<int>(array.slot_count, kMaxSlots);
  if (members == 0) return 0;
  const auto &sizes = engine.Devices().size;
  // A member the device table has no size for counts with its recorded
  // size; member 0 too.
  auto member_size = [&](int k) {
    const ArraySlot &slot = array.drive_slots[size_t(k)];
    const uint32_t device = slot.device < kMaxDevices ? sizes[slot.device] : 0;
    return device != 0 ? device : slot.drive_size;
  };
  uint64_t sum = member_size(0);
  uint32_t minimum = uint32_t(sum);
  for (int k = 1; k < members; ++k) {
    const uint32_t s = member_size(k);
    // Ends the sum and the minimum but not the member count used below: sizes 100, 80 and 0 give
    // 180 mixed, else 80 * 3 = 240.
    if (s == 0) break;
    minimum = std::min(minimum, s);
    sum += s;
  }
  const uint64_t result = mixed_sizes ? sum : uint64_t(minimum) * uint64_t(members);
  // Computed in 64 bits and held at the 32-bit maximum, so a large array does not wrap to a small
  // number.
  return uint32_t(std::min<uint64_t>(result, 0xFFFFFFFFu));
}

} // namespace san
