/*
 * Offers the toolbar's two choices, server group and controller, as dialogs. Each fills its list
 * in the order of the matching toolbar box, because accept passes on a bare position rather than a
 * name. The main frame then makes the change, so a choice here takes the same path as one in the
 * toolbar. Cancel changes nothing.
 */
#include "clients/host/shell/selection_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "clients/host/shell/client_app.h"
#include "clients/host/shell/dialog_help.h"
#include "clients/host/shell/controller_combo_box.h"
#include "clients/host/shell/main_frame.h"

namespace host {
namespace {

// Pairs of control id and help id, ended by a pair of zeros; the control ids match the idc names
// given in Lay.
constexpr uint32_t kGroupHelp[] = {1847, kHelpSelectGroupList, 1, kHelpSelectGroupOk, 2, kHelpSelectGroupCancel, 0, 0};
constexpr uint32_t kControllerHelp[] = {1847, kHelpSelectControllerList,   1, kHelpSelectControllerOk,
                                        2,    kHelpSelectControllerCancel, 0, 0};

// The list and buttons are made without a parent; the layout hands them to the dialog, which then
// deletes them.
void Lay(QDialog *dialog, const char *label, QComboBox *list) {
  list->setObjectName("idc1847");
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("idc1");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("idc2");
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  auto *layout = new QVBoxLayout(dialog);
  layout->addWidget(new QLabel(label));
  layout->addWidget(list);
  layout->addWidget(buttons);
}

} // namespace

CSelectServerGroupDlg::CSelectServerGroupDlg(CClientApp &app, QWidget *parent)
    : QDialog(parent), app_(app), list_(new QComboBox) {
  setObjectName("CSelectServerGroupDlg");
  setWindowTitle("Select Current Server Group");
  Lay(this, "Server Groups:", list_);
  InstallDialogHelp(this, kGroupHelp);
  const common::ServerGroupTable groups = app_.ServerGroups();
  // A group's first string is its name; a group without one gets no item.
  for (const common::ServerGroup &g : groups.groups)
    if (!g.empty()) list_->addItem(QString::fromStdString(g[0]));
  // Inserted at the front, this moves the groups down by one: the first group is at position 1.
  list_->insertItem(0, kAllServers);
  // A combo box selects its first item by itself when filled, so the selection is cleared. It also
  // stays empty if findText below finds no match and returns -1.
  list_->setCurrentIndex(-1);
  // The current group's own item: "lab" does not pick "laboratory".
  if (!groups.current_group.empty())
    list_->setCurrentIndex(
        list_->findText(QString::fromStdString(groups.current_group[0]), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void CSelectServerGroupDlg::accept() {
  const int position = list_->currentIndex();
  if (position >= 0) {
    // Without a main frame the dialog still closes, with no change made.
    if (CMainFrame *frame = app_.MainFrame()) {
      frame->GetGroupCombo()->setCurrentIndex(position);
      frame->OnGroupSelChange();
    }
  }
  QDialog::accept();
}

CSelectControllerDlg::CSelectControllerDlg(CClientApp &app, QWidget *parent)
    : QDialog(parent), app_(app), list_(new CControllerComboBox) {
  setObjectName("CSelectControllerDlg");
  setWindowTitle("Select Current Controller");
  Lay(this, "Controller List:", list_);
  InstallDialogHelp(this, kControllerHelp);
  if (CMainFrame *frame = app_.MainFrame()) {
    const CControllerComboBox *box = frame->GetControllerCombo();
    // Only the first entryCount elements are in use, so the copy stops there. Keeping their order
    // makes the box's current index valid for this list too.
    list_->SetEntries(std::vector<ControllerListEntry>(box->entries.begin(), box->entries.begin() + long(box->entryCount)));
    list_->setCurrentIndex(box->currentIndex());
  }
}

// With nothing selected, OK closes the dialog and leaves the current controller as it is.
void CSelectControllerDlg::accept() {
  const int position = list_->currentIndex();
  if (position >= 0)
    if (CMainFrame *frame = app_.MainFrame()) frame->SelectController(position);
  QDialog::accept();
}

} // namespace host
