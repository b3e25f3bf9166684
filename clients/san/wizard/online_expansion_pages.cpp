/*
 * Puts the online expansion on screen: a dialog picks the kind of migration, one page picks
 * logical drives, the next picks physical drives, and a last box confirms a clone or move before
 * the request is sent. The pages hold no choice of their own; they work on the shared
 * TheZovaSelection() and rebuild both of their lists from it after a change. Entering the logical
 * drive page clears the chosen drives and the needed count, and entering the physical drive page
 * clears the chosen devices, so the pages have to be walked in that order. The wizard mode decides
 * whether the physical drive page shows Finish or Next.
 */
#include "clients/san/wizard/online_expansion_pages.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>

#include "clients/common/shell/text_fit.h"
#include "clients/platform/window_messages.h"
#include "clients/san/card/card_window.h"
#include "clients/san/card/dialog_openers.h"
#include "clients/san/client_messages.h"
#include "clients/san/engine/commit_rules.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/zova_pages.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/link/zova_requests.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/wizard/raid_sheet.h"

namespace san {
namespace {

constexpr uint8_t kOtherLongOperation = 3;
// Device sizes are kept in blocks; dividing by this gives MB, so a size of 4096 shows as 2 MB.
constexpr int kBlocksPerMb = 2048;
// The widest name of a drive the Physical Drive column shows.
constexpr const char *kWidestDriveName = "Channel 0 - Target 000";

// The object name doubles as a lookup key: the pages find their Next button by such a name. With
// auto-default off, Enter in a dialog does not press one of these buttons merely because it has
// the focus.
QPushButton *IdButton(const QString &text, int id, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(QString("idc%1").arg(id));
  b->setAutoDefault(false);
  return b;
}
QLabel *IdLabel(int id, QWidget *parent) {
  auto *l = new QLabel(parent);
  l->setObjectName(QString("idc%1").arg(id));
  return l;
}
QString Mb(uint64_t mb) { return QString("%1 MB").arg(mb); }

// rows and keys run in parallel, so keys must hold an entry for each row. The key goes into the
// user data of column 0, where the logical drive page's Add and Remove read the drive number back.
// Clearing the list deletes the old items, so no item pointer may be kept across a call.
void Rows(CSelectListCtrl *list, const std::vector<std::vector<std::string>> &rows, const std::vector<int> &keys) {
  list->clear();
  for (size_t r = 0; r < rows.size(); ++r) {
    auto *item = new QTreeWidgetItem(list);
    for (size_t c = 0; c < rows[r].size(); ++c) item->setText(int(c), QString::fromStdString(rows[r][c]));
    item->setData(0, Qt::UserRole, keys[r]);
  }
  // Texts wider than the columns were made for widen them.
  common::FitColumnsToContents(*list);
}

// A view of the connection's table, not a copy, so it is fetched anew for each call that needs it.
std::span<const common::LogicalDriveRecord> Records() { return App().Connection().m_LogicalDrives; }

} // namespace

CSelectListCtrl::CSelectListCtrl(QWidget *parent, int id, const std::vector<std::pair<QString, int>> &columns)
    : QTreeWidget(parent) {
  setObjectName(QString("idc%1").arg(id));
  setRootIsDecorated(false);
  // Several rows can be marked at once. The physical drive page moves all of them, while the
  // logical drive page acts on the current row alone.
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  QStringList names;
  for (const auto &c : columns) names << c.first;
  setHeaderLabels(names);
  const int average = fontMetrics().averageCharWidth();
  // The widths in average characters, never narrower than the heading.
  for (size_t c = 0; c < columns.size(); ++c)
    setColumnWidth(int(c), std::max(columns[c].second * average,
                                    header()->fontMetrics().horizontalAdvance(columns[c].first) + 24));
  header()->setDefaultAlignment(Qt::AlignLeft);
}

void CSelectListCtrl::mouseReleaseEvent(QMouseEvent *event) {
  // The base class handles the release first, so the row chosen below is the one that stays
  // current. Because x is fixed, only the pointer's height decides the row; a release below the
  // last row finds no item and changes nothing.
  QTreeWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  if (QTreeWidgetItem *item = itemAt(QPoint(2, int(event->position().y())))) {
    setCurrentItem(item);
    item->setSelected(true);
  }
}

COnlineExpansionDlg::COnlineExpansionDlg(QWidget *parent) : QDialog(parent) {
  setObjectName("COnlineExpansionDlg");
  setWindowTitle("Online Raid Expansion");
  auto *layout = new QVBoxLayout(this);
  const std::pair<const char *, int> choices[] = {
      {"RAID Migration", 2161}, {"Clone Logical Drive", 2162}, {"Move Array", 2163}};
  // The three modes are consecutive and the choices stand in their order, so counting up from here
  // pairs RAID Migration with 12, Clone Logical Drive with 13 and Move Array with 14. A new choice
  // must keep both orders in step.
  int mode = kWizardMigration;
  for (const auto &[text, id] : choices) {
    QPushButton *b = IdButton(text, id, this);
    layout->addWidget(b);
    // mode is captured by value: each button keeps the number it was made with, although the
    // counter goes on and is gone once the constructor returns.
    connect(b, &QPushButton::clicked, this, [this, mode] {
      chosen_mode = mode;
      // Without an engine the choice is still left in chosen_mode for the caller. After Cancel
      // that field stays 0.
      if (ConfigEngine *e = App().Context().engine) e->Wizard().wizard_mode = mode;
      accept();
    });
    ++mode;
  }
  QPushButton *cancel = IdButton("Cancel", 2, this);
  layout->addWidget(cancel);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// ---- Select Logical Drive ----

CZOVA2SelectLD::CZOVA2SelectLD(CRaidSheet &sheet) : CWizardPage(sheet, "CZOVA2SelectLD", "2 Select Logical Drive") {
  QBoxLayout *area = LayOutWithPicture(0);
  const std::vector<std::pair<QString, int>> columns = {{"Logical Drive", 15}, {"Array", 10},        {"State", 10},
                                                        {"RAID", 6},           {"Logical Size", 15}, {"Physical Size", 15},
                                                        {"Write Cache", 10}};
  upper = new CSelectListCtrl(this, 223, columns);
  lower = new CSelectListCtrl(this, 1653, columns);
  add_ = IdButton("Add", 350, this);
  remove_ = IdButton("Remove", 1964, this);
  for (int i = 0; i < 4; ++i) sums_[i] = IdLabel(2174 + i, this);
  area->addWidget(upper);
  auto *middle = new QHBoxLayout;
  middle->addWidget(sums_[0]);
  middle->addWidget(sums_[1]);
  middle->addStretch();
  middle->addWidget(add_);
  middle->addWidget(remove_);
  area->addLayout(middle);
  area->addWidget(lower);
  auto *bottom = new QHBoxLayout;
  bottom->addWidget(sums_[2]);
  bottom->addWidget(sums_[3]);
  bottom->addStretch();
  area->addLayout(bottom);
  AddButtons(false, true);
  // This button is not made here, so the lookup has to follow AddButtons; Fill checks for a null
  // result.
  next_ = findChild<QPushButton *>("idc383");
  connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(remove_, &QPushButton::clicked, this, [this] { OnRemove(); });
  // Marking a row in one list arms that list's button and greys the other's. Both lists can hold a
  // selection at once, and the one changed last decides. An emptied selection is ignored, which
  // also covers the signals a list may send while it is being cleared.
  connect(upper, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (upper->selectedItems().isEmpty()) return;
    add_->setEnabled(true);
    remove_->setEnabled(false);
  });
  connect(lower, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (lower->selectedItems().isEmpty()) return;
    add_->setEnabled(false);
    remove_->setEnabled(true);
  });
}

void CZOVA2SelectLD::OnSetActive() {
  CWizardPage::OnSetActive();
  // Coming back to the page starts the choice over as well. The reset has to precede Fill, which
  // builds both lists from the selection.
  TheZovaSelection().logical_drives.fill(0);
  TheZovaSelection().drives_needed = 0;
  Fill();
}

void CZOVA2SelectLD::Fill() {
  const ZovaLdLists l = ZovaLogicalDriveLists(App().Engine().LogicalDriveEntries(), Records(), TheZovaSelection());
  // Splits each list's rows into the parallel cell and key vectors that Rows takes, with the
  // logical drive's number as the key.
  const auto rows = [](const std::vector<ZovaLdRow> &from, std::vector<std::vector<std::string>> &cells,
                       std::vector<int> &keys) {
    for (const ZovaLdRow &r : from) {
      cells.push_back(r.cells);
      keys.push_back(r.number);
    }
  };
  std::vector<std::vector<std::string>> u, w;
  std::vector<int> uk, wk;
  rows(l.upper, u, uk);
  rows(l.lower, w, wk);
  Rows(upper, u, uk);
  Rows(lower, w, wk);
  // The rebuilt lists have no selection, so neither button has a row to act on until the user
  // marks one.
  add_->setEnabled(false);
  remove_->setEnabled(false);
  sums_[0]->setText(Mb(l.upper_logical_mb));
  sums_[1]->setText(Mb(l.upper_physical_mb));
  sums_[2]->setText(Mb(l.lower_logical_mb));
  sums_[3]->setText(Mb(l.lower_physical_mb));
  // Next needs at least one drive in the lower list.
  if (next_) next_->setEnabled(!l.lower.empty());
}

void CZOVA2SelectLD::OnAdd() {
  QTreeWidgetItem *item = upper->currentItem();
  if (!item) return;
  const int n = item->data(0, Qt::UserRole).toInt();
  ConfigEngine &e = App().Engine();
  // A refusal leaves the lists as they are, so the user keeps the marked row after closing the
  // box.
  if (!ZovaAdd(TheZovaSelection(), e.Wizard().wizard_mode, n, e.LogicalDriveEntries(), Records())) {
    App().ShowBox("Online RAID Expansion can not be performed on a spanned array!", plat::BoxIcon::Error);
    return;
  }
  Fill();
}

void CZOVA2SelectLD::OnRemove() {
  QTreeWidgetItem *item = lower->currentItem();
  if (!item) return;
  ConfigEngine &e = App().Engine();
  // The mode goes along here as it does on adding, so both directions are worked out under the
  // same migration kind.
  ZovaRemove(TheZovaSelection(), e.Wizard().wizard_mode, item->data(0, Qt::UserRole).toInt(), e.LogicalDriveEntries(),
             Records());
  Fill();
}

// ---- Select Physical Drive ----

CZOVA2SelectPhys::CZOVA2SelectPhys(CRaidSheet &sheet)
    : CWizardPage(sheet, "CZOVA2SelectPhys", "3 Select Physical Driver") {
  QBoxLayout *area = LayOutWithPicture(0);
  const std::vector<std::pair<QString, int>> columns = {
      {"Physical Drive", 16}, {"Size", 10}, {"Vendor", 10}, {"Product", 20}, {"Revision", 8}};
  upper = new CSelectListCtrl(this, 223, columns);
  lower = new CSelectListCtrl(this, 1653, columns);
  // A drive's name is whole at any channel and target, and each list shows
  // all its columns side by side.
  for (CSelectListCtrl *list : {upper, lower}) {
    common::FitColumnToText(*list, 0, kWidestDriveName);
    common::ShowAllColumns(*list);
  }
  QPushButton *add = IdButton("Add", 350, this);
  QPushButton *remove = IdButton("Remove", 1964, this);
  usable_ = IdLabel(2178, this);
  selected_ = IdLabel(2177, this);
  area->addWidget(upper);
  auto *middle = new QHBoxLayout;
  middle->addWidget(usable_);
  middle->addStretch();
  middle->addWidget(add);
  middle->addWidget(remove);
  area->addLayout(middle);
  area->addWidget(lower);
  area->addWidget(selected_);
  finish = IdButton("Finish...", 2182, this);
  AddButtons(true, true, finish);
  next_ = findChild<QPushButton *>("idc383");
  connect(add, &QPushButton::clicked, this, [this] { Move(true); });
  connect(remove, &QPushButton::clicked, this, [this] { Move(false); });
  connect(finish, &QPushButton::clicked, this, [this] { CloneOrMove(); });
}

// The sheet makes this page once and shows it in several modes, so the buttons are set on each
// entry: clone and move end here with Finish, other modes go on with Next. Only the devices are
// cleared; drives_needed comes from the logical drive page and must survive.
void CZOVA2SelectPhys::OnSetActive() {
  CWizardPage::OnSetActive();
  const int mode = App().Engine().Wizard().wizard_mode;
  const bool finishes = mode == kWizardClone || mode == kWizardMoveArray;
  finish->setVisible(finishes);
  if (next_) next_->setVisible(!finishes);
  TheZovaSelection().devices.fill(0);
  Fill();
}

void CZOVA2SelectPhys::Fill() {
  const ControllerDescription &d = TheControllerDescription();
  const ZovaDeviceLists l =
      ZovaDeviceListsFor(d.DeviceInfoTable, d.ChannelCount, d.TargetsPerChannel, Records(), TheZovaSelection());
  std::vector<std::vector<std::string>> u, w;
  std::vector<int> uk, wk;
  for (const ZovaDeviceRow &r : l.upper) u.push_back(r.cells), uk.push_back(r.slot);
  for (const ZovaDeviceRow &r : l.lower) w.push_back(r.cells), wk.push_back(r.slot);
  Rows(upper, u, uk);
  Rows(lower, w, wk);
  usable_->setText(Mb(l.usable_mb));
  selected_->setText(Mb(l.selected_mb));
  // Finish opens once enough drives are chosen: with three needed, two keep it grey, while three
  // or four enable it.
  finish->setEnabled(SelectedDeviceCount(TheZovaSelection()) >= TheZovaSelection().drives_needed);
}

// The slot is read back from the text in column 0, not from the row's key, so that text must keep
// the form ZovaParseDevice understands. Fill waits until the loop has ended because it deletes the
// very items being walked.
void CZOVA2SelectPhys::Move(bool select) {
  const int targets = TheControllerDescription().TargetsPerChannel;
  for (QTreeWidgetItem *item : (select ? upper : lower)->selectedItems()) {
    // A row whose text does not parse back is skipped.
    const int slot = ZovaParseDevice(item->text(0).toStdString(), targets);
    if (slot >= 0) TheZovaSelection().devices[size_t(slot)] = select ? 1 : 0;
  }
  Fill();
}

void CZOVA2SelectPhys::CloneOrMove() {
  CClientApp &app = App();
  CMoveArrayDlg confirm(this);
  // Cancelling sends nothing and leaves the page and its selection as they were.
  if (app.RunDialog(confirm) != QDialog::Accepted) return;
  CServerConnection &link = app.Connection();
  const ControllerDescription &d = TheControllerDescription();
  const uint8_t controller = app.m_nController;
  // Result 1 keeps the sheet open so the user can choose again, 0 marks the controller busy and
  // shows the progress display, and any other value only closes the sheet.
  const int result = SendZovaRequest(link, controller, app.Engine().Wizard().wizard_mode, TheZovaSelection(),
                                     d.TargetsPerChannel);
  if (result == 1) return; // a drive did not start: nothing was sent
  // Null when there is no controller window or it is of another kind.
  auto *window = dynamic_cast<CCardSplitter *>(app.m_pControllerWnd.data());
  if (result == 0) {
    if (app.m_pGlobalStatus) app.m_pGlobalStatus->SetControllerActivity(app.m_nServer, controller, kOtherLongOperation);
    // With the new interface and recent enough firmware the display is run directly. Otherwise the
    // window gets a posted message, which it handles after this method has gone on to close the
    // sheet.
    if (link.m_NewInterface && d.FirmwareNumber >= kModalLongOpFirmware) Openers().RunLongOpStatus(window);
    else if (window) plat::PostWindowMessage(window, WM_OPEN_LONGOP_STATUS);
  }
  Sheet().close();
}

// ---- Move Array ----

CMoveArrayDlg::CMoveArrayDlg(QWidget *parent) : QDialog(parent) {
  setObjectName("CMoveArrayDlg");
  setWindowTitle("Move Array");
  CClientApp &app = App();
  const ControllerDescription &d = TheControllerDescription();
  const ZovaSelection &s = TheZovaSelection();
  auto *layout = new QVBoxLayout(this);
  logical_drives = IdLabel(2185, this);
  // Joins the selected numbers with commas, so drives 0, 2 and 5 read "0,2,5". The lowest one is
  // kept in first; it stays -1 when nothing is selected, and the old column then has no lines and
  // a total of 0.
  QString numbers;
  int first = -1;
  for (size_t i = 0; i < kZovaLogicalDrives; ++i)
    if (s.logical_drives[i]) {
      numbers += numbers.isEmpty() ? QString::number(i) : QString(",%1").arg(i);
      if (first < 0) first = int(i);
    }
  logical_drives->setText(numbers);
  layout->addWidget(new QLabel("Logical Drive(s):", this));
  layout->addWidget(logical_drives);
  auto *columns = new QHBoxLayout;
  auto *olds = new QVBoxLayout, *news = new QVBoxLayout;
  olds->addWidget(new QLabel("Old drives", this));
  news->addWidget(new QLabel("New drives", this));
  // For channel 1, target 2 and 1000 MB this gives "Channel 1 Target 2  :  1000 MB".
  const auto line = [](int channel, int target, uint64_t mb) {
    return QString("%1 %2 %3 %4  :  %5 MB").arg("Channel").arg(channel).arg("Target").arg(target).arg(mb);
  };
  uint64_t old_mb = 0, new_mb = 0;
  int shown = 0;
  if (first >= 0) {
    const common::LogicalDriveRecord &r = app.Connection().m_LogicalDrives[size_t(first)];
    // The smallest of three limits bounds the loop, so it never reads past the members array: a
    // record that counts 20 members on a controller that allows 16 yields at most 16.
    const int members = std::min<int>({r.member_count, d.MaxDrivesPerArray, int(r.members.size())});
    for (int m = 0; m < members; ++m) {
      const int slot = d.SlotOf(r.members[size_t(m)].channel, r.members[size_t(m)].target);
      // A member whose slot lies outside the device table is still listed, with 0 MB.
      const uint64_t mb = slot >= 0 && size_t(slot) < d.DeviceInfoTable.size() ? d.DeviceInfoTable[size_t(slot)].size / kBlocksPerMb : 0;
      old_mb += mb;
      // Eight lines; drives past the eighth count in the total.
      if (shown++ < 8) olds->addWidget(new QLabel(line(r.members[size_t(m)].channel, r.members[size_t(m)].target, mb), this));
    }
  }
  shown = 0;
  // The test on TargetsPerChannel keeps the division below from dividing by zero. A slot is
  // channel times targets per channel plus target: with 16 targets, slot 18 is channel 1, target
  // 2.
  for (size_t slot = 0; slot < kZovaDevices && d.TargetsPerChannel > 0; ++slot) {
    if (!s.devices[slot]) continue;
    const uint64_t mb = slot < d.DeviceInfoTable.size() ? d.DeviceInfoTable[slot].size / kBlocksPerMb : 0;
    new_mb += mb;
    if (shown++ < 8)
      news->addWidget(new QLabel(line(int(slot) / d.TargetsPerChannel, int(slot) % d.TargetsPerChannel, mb), this));
  }
  old_total = IdLabel(2186, this);
  new_total = IdLabel(2187, this);
  old_total->setText(Mb(old_mb));
  new_total->setText(Mb(new_mb));
  // The stretches push both totals to the bottom, level with each other even when the columns have
  // different numbers of lines.
  olds->addStretch();
  news->addStretch();
  olds->addWidget(old_total);
  news->addWidget(new_total);
  columns->addLayout(olds);
  columns->addLayout(news);
  layout->addLayout(columns);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton *ok = IdButton("OK", 1, this), *cancel = IdButton("Cancel", 2, this);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace san
