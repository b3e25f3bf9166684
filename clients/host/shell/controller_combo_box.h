// CControllerComboBox: the drop-down list of the current server's
// controllers, in the main frame's toolbar and in the controller selection
// dialog. It keeps its own copy of the entries (count and up to 48); each
// item's data is its position. Items read "C-<controller number>" until
// the controller view draws them.
#pragma once

#include <QComboBox>
#include <array>
#include <vector>

#include "clients/host/shell/controller_list_entry.h"

namespace host {

inline constexpr size_t kControllerComboEntries = 48;

class CControllerComboBox : public QComboBox {
public:
  explicit CControllerComboBox(QWidget *parent = nullptr);

  // SetEntries: the first 48 entries become the box's items (the
  // selection goes).
  void SetEntries(const std::vector<ControllerListEntry> &entries);
  // The entry at position, none past the count.
  const ControllerListEntry *Entry(int position) const;

  size_t entryCount = 0;
  std::array<ControllerListEntry, kControllerComboEntries> entries{};
};

} // namespace host
