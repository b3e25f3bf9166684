/*
 * Builds an item from the current selection and decides which item buttons are enabled. The page
 * fills a throwaway trial item the same way as a real one, so the buttons judge just what a click
 * would make.
 */
#include "clients/host/statistics/settings_items.h"

namespace host {

void FillItemFromSelection(StatItem &item, const SelectionDescription &selection, bool physical, const ItemLook &look) {
  item.selectors.insert(item.selectors.end(), selection.selectors.begin(), selection.selectors.end());
  item.name = item.name.empty() ? selection.text : item.name + "+" + selection.text;
  item.colour = look.colour;
  item.penStyle = look.penStyle;
  item.operation = look.operation;
  item.itemKind = look.itemKind;
  // Flags are only added: after Add To, the counter families of the item's earlier operation stay
  // set.
  if (physical) item.flags |= item_flags::kPhysical;
  if (look.operation < kOperationCount) item.flags |= kOperations[look.operation].families;
}

SettingsButtons SettingsButtonStates(const StatItemList &items, int selectedRow, const StatItem &trial) {
  SettingsButtons b;
  // The sign is tested first, since -1 cast to size_t would be a huge index.
  const bool selected = selectedRow >= 0 && size_t(selectedRow) < items.size();
  b.removeAll = !items.empty();
  b.remove = selected;
  if (selected) {
    const StatItem &item = *items[size_t(selectedRow)];
    b.addTo = !trial.name.empty() && !StatItem::Covers(item, trial) && StatItem::SameDeviceType(item, trial);
  }
  b.newItem = !trial.name.empty();
  for (const auto &item : items)
    if (StatItem::SameDevices(*item, trial)) b.newItem = false;
  return b;
}

} // namespace host
