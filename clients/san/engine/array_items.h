// The Disk Arrays page's list of arrays as the engine reads it: each
// array's identifier (its number, shown "A%d") and its member drives.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace san {

// One member drive of an array: channel, target and size in MB.
struct ArrayItemDrive {
  uint8_t channel = 0;
  uint8_t target = 0;
  uint32_t size_mb = 0;
};

// CArrayItem: one disk array of the Disk Arrays page.
struct CArrayItem {
  uint8_t array_number = 0; // the array identifier
  uint32_t member_count = 0; // 0 to 16
  std::array<ArrayItemDrive, 16> members{};
};

// ArrayItemList: the page's arrays in order.
using ArrayItemList = std::vector<CArrayItem>;

} // namespace san
