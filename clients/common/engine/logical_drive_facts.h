// What both clients' logical-drive dialogs show of a drive the same way:
// its RAID level's name and qualities, the usage bar's cells over its disk
// arrays, and the colour of its initialisation progress bar.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace common {

// "JBOD" (7), "0+1" (6), else the code as a number.
std::string RaidLevelText(uint8_t raid);

// What a RAID level offers: "Optimized for Speed", "Optimized for
// Capacity", "Fault Tolerant", and whether a consistency check can run.
struct RaidProperties {
  bool known = false; // levels 0, 1, 3, 5, 6, 7
  bool speed = false, capacity = false, fault_tolerant = false;
  bool checkable = false;
};
RaidProperties PropertiesOfRaidLevel(uint8_t raid);

// One cell of a logical drive's usage bar: a span over one disk array.
struct UsageCell {
  int left = 0, width = 0; // pixels
  int filled = 0;          // pixels of the cell the drive uses
  uint32_t array = 0;
  uint32_t used_blocks = 0, capacity_blocks = 0;
  std::string used_text;  // "A%d (Used: %d MB)"
  std::string total_text; // "Total: %d MB"
};
// One cell over an array of capacity blocks of which used are the drive's.
UsageCell MakeUsageCell(int left, int width, uint32_t array, uint32_t used, uint32_t capacity);
// The cells of a drive with span_count spans (at most 16 count) over a bar
// width pixels wide; capacity_of gives an array's blocks. No spans: no
// cells; an array of capacity 0: nothing filled.
template <typename CapacityOf>
std::vector<UsageCell> LayoutUsageBar(uint32_t span_count, std::span<const uint32_t> arrays,
                                      std::span<const uint32_t> used, int width, CapacityOf capacity_of) {
  const size_t n = std::min<size_t>({span_count, arrays.size(), used.size()});
  std::vector<UsageCell> cells;
  if (n == 0) return cells;
  const int cell = width / int(n);
  for (size_t i = 0; i < n; ++i)
    cells.push_back(MakeUsageCell(int(i) * cell, cell, arrays[i], used[i], capacity_of(arrays[i])));
  return cells;
}
// The initialisation progress bars' colours by logical-drive number
// modulo 9 (RGB).
struct Rgb {
  uint8_t r, g, b;
};
Rgb InitBarColour(uint32_t drive);

} // namespace common
