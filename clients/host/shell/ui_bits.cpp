/*
 * Reads and writes a dialog's buttons by number: both functions find the button through its object
 * name, so id 17 means "idc17", and a null dialog or an unknown id reads as 0 and ignores writes.
 */
#include "clients/host/shell/ui_bits.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QString>
#include <QWidget>

namespace host {
namespace {

QAbstractButton *FindButton(const QWidget *dialog, int control_id) {
  if (!dialog) return nullptr;
  return dialog->findChild<QAbstractButton *>(QStringLiteral("idc%1").arg(control_id));
}

} // namespace

int GetCheckBox(const QWidget *dialog, int control_id) {
  QAbstractButton *button = FindButton(dialog, control_id);
  if (!button) return 0;
  if (auto *box = qobject_cast<QCheckBox *>(button)) {
    switch (box->checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
  }
  // Other buttons, such as radio buttons, have no partial state.
  return button->isChecked() ? 1 : 0;
}

void SetCheckBox(QWidget *dialog, int control_id, int state) {
  QAbstractButton *button = FindButton(dialog, control_id);
  if (!button) return;
  if (auto *box = qobject_cast<QCheckBox *>(button)) {
    if (state == 2) box->setTristate(true);
    // 2 is partial and any other nonzero state checks, so 5 acts like 1.
    box->setCheckState(state == 2 ? Qt::PartiallyChecked : state ? Qt::Checked : Qt::Unchecked);
  } else {
    button->setChecked(state != 0);
  }
}

} // namespace host
