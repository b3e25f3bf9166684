// What the Line Graph page's value list (CItemValueList, list control
// 2031) shows: its columns and one row's texts per item. The list control
// draws them; this says what they are.
#pragma once

#include <array>
#include <string>

#include "clients/host/statistics/stat_item.h"

namespace host {

struct ItemValueColumn {
  const char *title;
  int widthChars; // in average character widths
};
inline constexpr size_t kItemValueColumns = 15;
extern const std::array<ItemValueColumn, kItemValueColumns> kItemValueListColumns;

// The texts of one row: number, device, operation, "" for the line (drawn
// in the item's pen), then visible, Y unit, Y offset, autoscale and the
// seven values (a minimum never set shows 0).
std::array<std::string, kItemValueColumns> ItemValueCells(const StatItem &item, int number);

} // namespace host
