/*
 * Derives what is shown of a logical drive: level texts and properties, usage cells and bar
 * colours. The functions share no changing state, and each result depends on the arguments alone.
 */
#include "clients/common/engine/logical_drive_facts.h"

#include <cstdio>

namespace common {

std::string RaidLevelText(uint8_t raid) {
  if (raid == 7) return "JBOD";
  if (raid == 6) return "0+1";
  return std::to_string(raid);
}

RaidProperties PropertiesOfRaidLevel(uint8_t raid) {
  switch (raid) {
  case 0: return {true, true, true, false, false};
  case 1: return {true, false, false, true, true};
  case 3:
  case 5: return {true, true, true, true, true};
  case 6: return {true, true, false, true, true};
  case 7: return {true, false, true, false, false};
  // Level 2, 4 or anything above 7 comes back with every flag false, known included.
  default: return {};
  }
}

// The filled part is rounded down and stays within the cell: 50 of 200 blocks over 80 pixels fill
// 20, used above capacity counts as capacity, and a negative width fills nothing.
UsageCell MakeUsageCell(int left, int width, uint32_t array, uint32_t used, uint32_t capacity) {
  UsageCell c;
  c.left = left;
  c.width = width;
  c.array = array;
  c.used_blocks = used;
  c.capacity_blocks = capacity;
  // The share in 64 bits: blocks times pixels passes 32 bits on large
  // arrays. An array whose capacity is unknown (0) shows nothing used.
  if (capacity != 0) c.filled = int(std::min<uint64_t>(used, capacity) * uint64_t(std::max(width, 0)) / capacity);
  char text[64];
  // 2048 blocks count as one MB, rounded down, so 4095 blocks show as 1 MB.
  std::snprintf(text, sizeof text, "A%u (%s: %u MB)", array, "Used", used / 2048);
  c.used_text = text;
  std::snprintf(text, sizeof text, "%s: %u MB", "Total", capacity / 2048);
  c.total_text = text;
  return c;
}

Rgb InitBarColour(uint32_t drive) {
  static constexpr Rgb kColours[] = {{255, 0, 0},   {0, 0, 255},   {255, 255, 0}, {255, 0, 255},  {0, 255, 255},
                                     {0, 255, 128}, {128, 0, 128}, {0, 255, 0},   {128, 255, 255}};
  return kColours[drive % std::size(kColours)];
}

} // namespace common
