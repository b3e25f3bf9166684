/*
 * Asks which kind of online expansion to run and hands the answer back as a small integer. The
 * constructor builds both choices with their explanations, then enables each button by what
 * ExpansionMethodsFor finds in the link's arrays and logical drives, so those have to be loaded
 * before the dialog is made. A click stores the choice and closes the dialog, and
 * RunExpansionMethodDialog passes it to the caller.
 */
#include "clients/san/wizard/expansion_method_dlg.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <span>

#include "clients/common/shell/context_help.h"
#include "clients/san/engine/online_expansion.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"

namespace san {
namespace {

constexpr uint32_t kMethodHelp[] = {2298, 134432, 3, 134433, 2, 134434, 0};
// Neither value may be 0, because RunExpansionMethodDialog returns 0 when nothing was chosen.
constexpr int kChoiceAdd = 1, kChoiceExpand = 2;

QPushButton *IdButton(const char *text, int id, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(QString("idc%1").arg(id));
  // Auto-default is off so that Enter does not press a button merely because it has the focus.
  b->setAutoDefault(false);
  return b;
}

QLabel *Text(const char *text, int id, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setObjectName(QString("idc%1").arg(id));
  l->setWordWrap(true);
  l->setMinimumWidth(360);
  return l;
}

} // namespace

CExpansionMethodDlg::CExpansionMethodDlg(QWidget *parent) : QDialog(parent) {
  setObjectName("CExpansionMethodDlg");
  setWindowTitle("Online Expansion Method");
  auto *grid = new QGridLayout(this);
  expand_button = IdButton("Expand Logical Drive", 2298, this);
  add_button = IdButton("Add Logical Drive", 3, this);
  grid->addWidget(expand_button, 0, 0, Qt::AlignTop);
  grid->addWidget(Text("Expand Logical Drive will increase the capacity of a single Logical Drive by adding a drive(s) "
                       "to the composing disk array. The array may have only the single Logical Drive defined on it. "
                       "The RAID level may change to accomodate re-striping. The array may not be spanned. ",
                       2300, this),
                  0, 1);
  grid->addWidget(add_button, 1, 0, Qt::AlignTop);
  grid->addWidget(Text("Add Logical Drive will add an additional Logical Drive to those existing on the composing disk "
                       "array. The RAID level of the existing Logical Drives may change to accomodate re-striping. The "
                       "array may not be spanned. ",
                       2299, this),
                  1, 1);
  auto *cancel = IdButton("Cancel", 2, this);
  grid->addWidget(cancel, 2, 1, Qt::AlignRight);
  // The choice is stored before accept() ends the dialog, since the caller reads it as soon as the
  // modal run returns.
  connect(expand_button, &QPushButton::clicked, this, [this] {
    choice = kChoiceExpand;
    accept();
  });
  connect(add_button, &QPushButton::clicked, this, [this] {
    choice = kChoiceAdd;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  new common::ContextHelp(this, kMethodHelp, [](const plat::HelpRequest &r) { return App().DoWinHelp(r); });

  // The arrays as the controller window's load read them.
  CServerConnection &link = App().Connection();
  // first() requires a length within the span, so the reported count is cut to the entries held: a
  // count of 5 over 3 entries gives 3.
  const size_t arrays = std::min<size_t>(link.m_DiskArrayCount, link.m_DiskArrays.size());
  const ExpansionMethods m = ExpansionMethodsFor(std::span(link.m_DiskArrays).first(arrays), link.m_LogicalDrives,
                                                 TheControllerDescription().MaxDrivesPerArray);
  expand_button->setEnabled(m.expand);
  add_button->setEnabled(m.add);
}

int RunExpansionMethodDialog(QWidget *parent) {
  CExpansionMethodDlg dialog(parent);
  // Any ending other than acceptance, Escape included, lands here, and the value of choice is
  // ignored.
  if (App().RunDialog(dialog) != QDialog::Accepted) return 0;
  return dialog.choice;
}

} // namespace san
