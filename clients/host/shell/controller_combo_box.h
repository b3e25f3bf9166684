// CControllerComboBox: the owner-drawn list of the current server's
// controllers, in the main frame's toolbar and in the controller selection
// dialog. It keeps its own copy of the entries (count and up to 48); each
// item's data is its entry's index, and each item is drawn as a plate:
// the pair picture with "C-<controller number>" and the state box, then
// the model name.
#pragma once

#include <array>
#include <vector>

#include "clients/common/shell/controller_plate.h"
#include "clients/host/link/controller_list_entry.h"

namespace host {

inline constexpr size_t kControllerComboEntries = 48;

class CControllerComboBox : public common::OwnerDrawnCombo {
public:
  explicit CControllerComboBox(QWidget *parent = nullptr);

  // SetEntries: the first 48 entries become the box's items (the
  // selection goes).
  void SetEntries(const std::vector<ControllerListEntry> &entries);
  // AddEntry: an item with empty text whose data is index.
  void AddEntry(int index);
  // The entry at position, none past the count.
  const ControllerListEntry *Entry(int position) const;
  // DrawItem: the entry whose index is the item's data into rect, with the
  // selection and focus frame; nothing while the box has no entries.
  void DrawItem(QPainter &painter, const QRect &rect, int index, bool selected, bool focused) const override;
  QString ItemName(int index) const override;

  size_t entryCount = 0;
  std::array<ControllerListEntry, kControllerComboEntries> entries{};
};

// DrawControllerEntry: one controller list entry into the item rectangle.
void DrawControllerEntry(QPainter &painter, const ControllerListEntry &entry, const QRect &item);
// The model name an entry shows.
QString EntryName(const ControllerListEntry &entry);

} // namespace host
