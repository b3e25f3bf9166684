// The expansion record (host form): what the configuration wizard plans for
// an online expansion and the connection's expansion commands read whole.
#pragma once

#include <array>
#include <cstdint>

namespace host {

inline constexpr uint8_t kNoTargetArray = 255;

struct ExpandArrayInfo {
  uint32_t expandable_count = 0;
  std::array<uint8_t, 8> expandable_arrays{};
  std::array<uint32_t, 8> member_size{};  // blocks a new member of array n must have
  std::array<uint32_t, 8> member_count{}; // members of array n
  uint32_t added_count = 0;
  uint32_t resulting_count = 0;
  std::array<uint16_t, 16> added_slots{}; // channel x targets per channel + target
  uint32_t expansion_capacity = 0;        // blocks the expansion adds
  uint8_t target_array = kNoTargetArray;
  uint8_t last_logical_drive = 0;
  std::array<uint8_t, 3> reserved{};
  uint32_t expansion_row_added = 0; // ExpansionRowAdded
  uint8_t raid = 0;                 // bit 7 write-back
  uint32_t initialise = 0;
  bool operator==(const ExpandArrayInfo &) const = default;
};

} // namespace host
