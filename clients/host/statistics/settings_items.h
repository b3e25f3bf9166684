// How the Settings page makes and edits items from a selection: the item
// a selection fills (New, Add To and the trial item of the buttons), and
// which of "&New", "&Add To", "&Delete" and "D&elete All" are enabled.
#pragma once

#include <cstdint>

#include "clients/host/statistics/settings_file.h"
#include "clients/host/statistics/stat_device_lists.h"

namespace host {

// The combos' choices an item takes.
struct ItemLook {
  uint8_t colour = 0;
  uint8_t penStyle = 0;
  uint8_t operation = 0;
  uint8_t itemKind = 0;
};

// The selection's selectors join the item's; its name becomes the
// description, or name + "+" + description when it had one; colour, pen,
// operation and kind are taken anew; the physical bit (for a physical
// selection) and the operation's counter families join its flags.
void FillItemFromSelection(StatItem &item, const SelectionDescription &selection, bool physical, const ItemLook &look);

struct SettingsButtons {
  bool newItem = false, addTo = false, remove = false, removeAll = false;
};

// selectedRow: the item list's selected row, or -1. trial: an item filled
// from the current selection alone. Add To needs a selected item that does
// not cover the trial yet and has its device type, and a description;
// New a description that no existing item has with the same flags,
// operation and kind.
SettingsButtons SettingsButtonStates(const StatItemList &items, int selectedRow, const StatItem &trial);

} // namespace host
