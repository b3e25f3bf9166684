/*
 * Fills a caller's empty dialog with one event's details: three short values beside their
 * captions, then cause and action as scrollable text, then OK. The caller keeps the dialog and
 * runs it; the controls and the help filter become its children and are deleted with it.
 */
#include "clients/common/shell/event_info_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace common {
namespace {

QLabel *Value(const std::string &text, int id) {
  auto *label = new QLabel(QString::fromStdString(text));
  label->setObjectName(QString("idc%1").arg(id));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  return label;
}

QPlainTextEdit *Lines(const std::string &text, int id) {
  auto *edit = new QPlainTextEdit(QString::fromStdString(text));
  // The idc names let ContextHelp find the control's number; 605, 606 and the OK button's 1 are
  // the ones kEventInfoHelpPairs lists.
  edit->setObjectName(QString("idc%1").arg(id));
  edit->setReadOnly(true);
  edit->setMaximumHeight(90);
  return edit;
}

} // namespace

void BuildEventInfoDialog(QDialog &dialog, const std::string &title, const EventInfo &info, const std::string &cause,
                          const std::string &action, HelpFunction help) {
  dialog.setObjectName("dialog698");
  dialog.setMinimumWidth(440);
  dialog.setWindowTitle(QString::fromStdString(title));
  // Given the dialog as parent, the grid becomes its layout, so the labels and edits created
  // without a parent are adopted as they are added.
  auto *grid = new QGridLayout(&dialog);
  grid->addWidget(new QLabel("SOURCE"), 0, 0);
  grid->addWidget(Value(info.source, 684), 0, 1);
  grid->addWidget(new QLabel("DEVICE ADDRESS"), 1, 0);
  grid->addWidget(Value(info.device_address, 687), 1, 1);
  grid->addWidget(new QLabel("DESCRIPTION"), 2, 0);
  grid->addWidget(Value(info.description, 690), 2, 1);
  grid->addWidget(new QLabel("CAUSE:(Could be one or more of the following)"), 3, 0, 1, 2);
  grid->addWidget(Lines(cause, 605), 4, 0, 1, 2);
  grid->addWidget(new QLabel("REQUIRED ACTION:"), 5, 0, 1, 2);
  grid->addWidget(Lines(action, 606), 6, 0, 1, 2);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("idc1");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  grid->addWidget(buttons, 7, 0, 1, 2);
  // ContextHelp installs itself as the dialog's event filter and child, so no pointer is kept
  // here.
  if (help) new ContextHelp(&dialog, kEventInfoHelpPairs, std::move(help));
}

} // namespace common
