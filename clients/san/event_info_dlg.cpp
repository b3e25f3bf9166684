/*
 * Builds the whole dialog in its constructor: the event is copied, its code selects a catalogue
 * entry, and texts from both go into one two-column grid. Event fields become wrapping labels, the
 * catalogue's cause and action read-only boxes. Nothing is refreshed later, so another event needs
 * a new dialog.
 */
#include "clients/san/event_info_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "clients/common/event_catalogue.h"

namespace san {
namespace {

// The label starts without a parent; adding it to the dialog's grid makes the dialog its owner. An
// id of 684 gives the object name "idc684".
QLabel *Value(const std::string &text, int id) {
  auto *label = new QLabel(QString::fromStdString(text));
  label->setObjectName(QString("idc%1").arg(id));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  return label;
}

QPlainTextEdit *Lines(const std::string &text, int id) {
  auto *edit = new QPlainTextEdit(QString::fromStdString(text));
  edit->setObjectName(QString("idc%1").arg(id));
  edit->setReadOnly(true);
  // Long text scrolls inside the box instead of stretching the dialog.
  edit->setMaximumHeight(90);
  return edit;
}

} // namespace

CEventInfoDlg::CEventInfoDlg(const EventInfo &info, QWidget *parent) : QDialog(parent), info_(info) {
  setObjectName("dialog698");
  setMinimumWidth(440);
  // One arg call with all four texts fills the places in a single pass, so a "%2" inside id_text
  // or severity stays literal.
  setWindowTitle(QString("%1:%2  %3:%4")
                     .arg("Event ID", QString::fromStdString(info.id_text), "Severity",
                          QString::fromStdString(info.severity)));
  // The cause and action come from the catalogue, which the user cannot edit.
  const common::CEventDefinition &entry = common::CatalogueEntry(info.code);
  auto *grid = new QGridLayout(this);
  grid->addWidget(new QLabel("SOURCE"), 0, 0);
  grid->addWidget(Value(info.source, 684), 0, 1);
  grid->addWidget(new QLabel("DEVICE ADDRESS"), 1, 0);
  grid->addWidget(Value(info.device_address, 687), 1, 1);
  grid->addWidget(new QLabel("DESCRIPTION"), 2, 0);
  grid->addWidget(Value(info.description, 690), 2, 1);
  grid->addWidget(new QLabel("CAUSE:(Could be one or more of the following)"), 3, 0, 1, 2);
  grid->addWidget(Lines(entry.cause, 605), 4, 0, 1, 2);
  grid->addWidget(new QLabel("REQUIRED ACTION:"), 5, 0, 1, 2);
  grid->addWidget(Lines(entry.action, 606), 6, 0, 1, 2);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("idc1");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  grid->addWidget(buttons, 7, 0, 1, 2);
}

} // namespace san
