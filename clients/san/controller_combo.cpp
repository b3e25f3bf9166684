#include "clients/san/controller_combo.h"

namespace san {

CControllerCombo::CControllerCombo(QWidget *parent) : QComboBox(parent) {}

void CControllerCombo::AddItem(int index) {
  if (index < 0 || index >= kMaxControllerEntries) return;
  const ControllerEntry &e = entries[size_t(index)];
  addItem(QString::fromLatin1(e.name, int(strnlen(e.name, sizeof e.name))), index);
}

} // namespace san
