#include "clients/host/shell/controller_combo_box.h"

#include <algorithm>

namespace host {

CControllerComboBox::CControllerComboBox(QWidget *parent) : QComboBox(parent) {}

void CControllerComboBox::SetEntries(const std::vector<ControllerListEntry> &list) {
  clear();
  entryCount = std::min(list.size(), kControllerComboEntries);
  for (size_t i = 0; i < entryCount; ++i) {
    entries[i] = list[i];
    addItem(QString("C-%1").arg(entries[i].controller), int(i));
  }
  setCurrentIndex(-1);
}

const ControllerListEntry *CControllerComboBox::Entry(int position) const {
  if (position < 0 || size_t(position) >= entryCount) return nullptr;
  return &entries[size_t(position)];
}

} // namespace host
