/*
 * Shows hosts against logical drives in a table and lets the user retag, delete or replace hosts.
 * The edits are made by the EditHostsModel the dialog owns; the handlers pass it the selected rows
 * and then redraw from it. Nothing is written outside the model, so a caller that gets Accepted
 * reads the outcome through Model(), and one that gets Rejected can drop it.
 */
#include "clients/san/mapping/edit_hosts_dlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "clients/common/shell/context_help.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/shell_images.h"

namespace san {
namespace {

// Pairs of control number and help number, ended by 0; the control numbers are those given to
// Named below.
constexpr uint32_t kEditHostsHelp[] = {2543, 0x21600, 2608, 0x21601, 2609, 0x21602, 0};

// Control 2608 gets the object name "idc2608". The widget is returned so that the call can wrap
// its creation.
template <class W> W *Named(W *w, int id) {
  w->setObjectName(QString("idc%1").arg(id));
  return w;
}

int TextWidth(const QWidget *w, const char *sample) { return w->fontMetrics().horizontalAdvance(sample) + 12; }

} // namespace

CEditHostsDlg::CEditHostsDlg(EditHostsModel model, QWidget *parent) : QDialog(parent), model_(std::move(model)) {
  setObjectName("CEditHostsDlg");
  setWindowTitle("Edit Hosts");
  auto *layout = new QVBoxLayout(this);
  auto *box = new QGroupBox("Host List", this);
  auto *bl = new QVBoxLayout(box);
  list_ = Named(new QTableWidget(box), 2610);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::MultiSelection);
  list_->verticalHeader()->hide();
  list_->setIconSize(QSize(10, 10));
  bl->addWidget(list_);
  layout->addWidget(box, 1);

  auto *legend = new QHBoxLayout;
  int state = 0;
  // The texts stand in the order of the host states: state 0 has picture 743, state 1 has 744 and
  // state 2 has 745, the same sum FillRows uses for its icons.
  for (const char *text : {"Not Connected", "Connected", "Found"}) {
    auto *mark = new QLabel(this);
    mark->setPixmap(QPixmap::fromImage(SanBitmap(743 + state++)));
    legend->addWidget(mark);
    legend->addWidget(new QLabel(text, this));
    legend->addSpacing(12);
  }
  legend->addStretch();
  layout->addLayout(legend);

  auto *buttons = new QHBoxLayout;
  auto *tag = Named(new QPushButton("Change Host Tag", this), 2543);
  delete_ = Named(new QPushButton("Delete", this), 2608);
  replace_ = Named(new QPushButton("Replace", this), 2609);
  auto *ok = Named(new QPushButton("OK", this), 1);
  auto *cancel = Named(new QPushButton("Cancel", this), 2);
  for (QPushButton *b : {tag, delete_, replace_, ok, cancel}) {
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press one
    // of them.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);

  // Column 0 the hosts, then one column per drive.
  list_->setColumnCount(int(model_.Drives().size()) + 1);
  list_->setHorizontalHeaderItem(0, new QTableWidgetItem("Hosts/HBAs"));
  list_->setColumnWidth(0, TextWidth(list_, "XX XX XX XX XX XX XX XXX"));
  for (size_t i = 0; i < model_.Drives().size(); ++i) {
    list_->setHorizontalHeaderItem(int(i) + 1, new QTableWidgetItem(QString::number(model_.Drives()[i])));
    list_->setColumnWidth(int(i) + 1, TextWidth(list_, "XXXX"));
  }
  // The columns must exist by now, since a table ignores items set outside its range. The
  // selection signal is connected further down, so filling does not reach OnListClick.
  FillRows();
  delete_->setEnabled(false);
  replace_->setEnabled(false);

  connect(list_, &QTableWidget::itemSelectionChanged, this, &CEditHostsDlg::OnListClick);
  connect(tag, &QPushButton::clicked, this, &CEditHostsDlg::OnChangeHostTag);
  connect(delete_, &QPushButton::clicked, this, &CEditHostsDlg::OnDelete);
  connect(replace_, &QPushButton::clicked, this, &CEditHostsDlg::OnReplace);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  new common::ContextHelp(this, kEditHostsHelp,
                          [](const plat::HelpRequest &request) { return App().DoWinHelp(request); });
  resize(460, 320);
}

std::vector<int> CEditHostsDlg::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex &index : list_->selectionModel()->selectedRows()) rows.push_back(index.row());
  // Qt promises no order for the selected rows; the model gets them ascending.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void CEditHostsDlg::FillRows() {
  // setRowCount keeps surviving rows selected, yet after a deletion the same row number may stand
  // for another host.
  list_->clearSelection();
  list_->setRowCount(model_.HostCount());
  for (int r = 0; r < model_.HostCount(); ++r)
    list_->setItem(r, 0, new QTableWidgetItem(QIcon(QPixmap::fromImage(SanBitmap(743 + model_.hosts[size_t(r)].state))),
                                              QString::fromStdString(model_.HostText(r))));
  FillCells();
}

void CEditHostsDlg::FillCells() {
  for (int r = 0; r < model_.HostCount(); ++r)
    for (int i = 0; i < int(model_.Drives().size()); ++i) {
      // setItem takes ownership and deletes the cell it replaces, so refilling leaks nothing.
      auto *cell = new QTableWidgetItem(model_.Cell(r, i) ? "X" : "-");
      cell->setTextAlignment(Qt::AlignCenter);
      list_->setItem(r, i + 1, cell);
    }
}

void CEditHostsDlg::OnListClick() {
  const std::vector<int> rows = SelectedRows();
  // The model decides from the whole set of selected rows, so the buttons are updated after each
  // selection change and each refill.
  delete_->setEnabled(model_.DeleteEnabled(rows));
  replace_->setEnabled(model_.ReplaceEnabled(rows));
}

void CEditHostsDlg::OnChangeHostTag() {
  model_.ChangeHostTag();
  // Just the texts are replaced, so the user's selection survives a change of tag.
  for (int r = 0; r < model_.HostCount(); ++r)
    if (QTableWidgetItem *item = list_->item(r, 0)) item->setText(QString::fromStdString(model_.HostText(r)));
}

void CEditHostsDlg::OnDelete() {
  model_.Delete(SelectedRows());
  FillRows();
  // Called again after the refill, so the buttons match the new rows and the now empty selection.
  OnListClick();
}

void CEditHostsDlg::OnReplace() {
  // On a refusal the table is not refilled and the rows stay selected, so the user can correct the
  // choice.
  if (!model_.Replace(SelectedRows())) {
    App().ShowBox(kIllegalReplaceText, plat::BoxIcon::None);
    return;
  }
  FillRows();
  OnListClick();
}

} // namespace san
