/*
 * Turns one statistics item into the texts of its row and holds the matching column titles and
 * widths. Cells and columns are paired by position alone, so a column added, removed or moved in
 * one must change likewise in the other.
 */
#include "clients/host/statistics/item_value_list.h"

#include <cstdio>

namespace host {

const std::array<ItemValueColumn, kItemValueColumns> kItemValueListColumns{{
    {"No.", 5}, {"Device", 15}, {"Operation", 10}, {"Line", 8}, {"Visible", 8}, {"Y multiplier", 8},
    {"Y offset", 8}, {"Y autoscale", 8}, {"Value", 8}, {"Scr avg", 8}, {"Scr min", 8}, {"Scr max", 8},
    {"Full avg", 8}, {"Full min", 8}, {"Full max", 8},
}};

namespace {
std::string Unsigned(uint32_t v) { return std::to_string(v); }
std::string Minimum(uint32_t v) { return Unsigned(v == kNoMinimum ? 0 : v); }
} // namespace

std::array<std::string, kItemValueColumns> ItemValueCells(const StatItem &item, int number) {
  char unit[32];
  // The largest float takes about 40 characters here; snprintf cuts the text to 31 and a NUL.
  std::snprintf(unit, sizeof unit, "%.1f", double(item.yUnit));
  return {std::to_string(number),
          item.name,
          std::string(OperationText(item.operation)),
          "",
          item.visible ? "Yes" : "No",
          unit,
          std::to_string(item.yOffset),
          item.yAutoscale ? "Yes" : "No",
          Unsigned(item.value),
          Unsigned(item.screenAvg),
          Minimum(item.screenMin),
          Unsigned(item.screenMax),
          Unsigned(item.fullAvg),
          Minimum(item.fullMin),
          Unsigned(item.fullMax)};
}

} // namespace host
