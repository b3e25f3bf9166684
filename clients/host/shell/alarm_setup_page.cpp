/*
 * Keeps a tree and a list of alert entries in step while the user adds, edits and removes them.
 * The pointer of an entry's tree item is the key to its record in one of four maps, so a record
 * and its item have to be created and dropped together. A selection in the tree sets the current
 * entry, the kind and the buttons, then refills the list; a selection in the list moves the tree,
 * which runs the same handler. List row i stands for shown_items_[i], and both handlers rely on
 * that match.
 */
#include "clients/host/shell/alarm_setup_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "clients/common/shell/text_fit.h"
#include "clients/host/shell/alarm_entry_dialogs.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/settings_controls.h"

namespace host {
namespace {

constexpr uint32_t kHelpContext = 0x20295; // dialog 661
// Pairs of control id and help context, closed by a zero pair. The ids are those the constructor
// gives its controls through NamedControl, so a new id has to be entered in both places.
constexpr uint32_t kHelp[] = {1962, kHelpContext, 1969, kHelpContext, 351, kHelpContext,
                              1964, kHelpContext, 1958, kHelpContext, 0,   0};

// Indexed by Category, as are kColumns and roots_; the order of all three has to follow the enum.
constexpr const char *kRootNames[] = {"Pager", "Fax", "Email", "Launch Application"};
// Icons 0 to 3 are the Category values themselves, so the extra pager icon takes the next index.
constexpr int kAlphanumericIcon = 4;

// The list's columns of each kind: title and width in average characters.
struct Column {
  const char *title;
  int width;
};
const std::vector<Column> kColumns[] = {
    {{"Pager", 20}, {"Prefix", 7}, {"Delay", 7}, {"Suffix", 7}, {"Modem setup string", 16}, {"Hangup string", 12},
     {"Msg Prefix", 11}, {"Msg Suffix", 11}, {"Msg Delay", 10}},
    {{"Fax", 24}, {"Software", 11}, {"Header", 30}},
    {{"Recipient", 40}, {"Subject", 16}},
    {{"Application Name", 40}, {"Launch Once", 12}},
};

// The kinds' icons (pager, fax, e-mail, program, alphanumeric pager):
// painted letters on the kind's colour.
QIcon KindIcon(int icon) {
  // Both arrays are indexed by icon without a range check, so a new icon needs an entry in each.
  static const char *const letters[] = {"P", "F", "E", "L", "A"};
  static const QColor colours[] = {Qt::darkBlue, Qt::darkGreen, Qt::darkRed, Qt::darkMagenta, Qt::darkCyan};
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.fillRect(1, 1, 14, 14, colours[icon]);
  painter.setPen(Qt::white);
  painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letters[icon]);
  return QIcon(pixmap);
}

// Overload resolution prefers the plain functions below to this template, so of the four record
// types it serves pagers alone. A new kind without its own overload would count as never empty.
template <typename Record> bool KeyEmpty(const Record &) { return false; } // a pager may have no number
bool KeyEmpty(const CFaxRecipient &r) { return r.number.empty(); }
bool KeyEmpty(const CEmailRecipient &r) { return r.recipient.empty(); }
bool KeyEmpty(const CLaunchAppEntry &r) { return r.command_line.empty(); }

std::string Name(const CPagerRecipient &r) { return r.number; }
std::string Name(const CFaxRecipient &r) { return r.number; }
std::string Name(const CEmailRecipient &r) { return r.recipient; }
std::string Name(const CLaunchAppEntry &r) { return r.command_line; }

// Runs the kind's dialog over start; the entry on OK with a key field.
template <typename Dialog, typename Record>
std::optional<Record> RunEntryDialog(CClientApp &app, const Record &start, QWidget *owner) {
  Dialog dialog(app, start, owner);
  // The dialog lives on the stack, so its controls still exist when Entry reads them after it has
  // closed.
  const int result = app.m_Interaction ? app.m_Interaction->RunDialog(dialog) : dialog.exec();
  if (result != QDialog::Accepted) return std::nullopt;
  Record entry = dialog.Entry();
  // An entry without its key field is dropped without a word.
  if (KeyEmpty(entry)) return std::nullopt;
  return entry;
}

template <typename Record>
std::vector<Record> InTreeOrder(const QTreeWidgetItem *root, const std::map<QTreeWidgetItem *, Record> &map) {
  std::vector<Record> out;
  // The map is ordered by pointer value, which says nothing about the order on screen, so the walk
  // follows the root's children and looks each one up.
  for (int i = 0; i < root->childCount(); ++i)
    if (auto it = map.find(root->child(i)); it != map.end()) out.push_back(it->second);
  return out;
}

} // namespace

// Builds the controls and the four roots but loads no entries; that waits for the first
// activation. The signals are connected last, so filling the tree and trying out the columns here
// run none of the handlers.
CAlarmSetup::CAlarmSetup(CClientApp &app) : CSettingsPage(app, kHelp) {
  setObjectName("CAlarmSetup");
  tree_ = NamedControl(new QTreeWidget, 1962);
  tree_->setHeaderHidden(true);
  tree_->setDragEnabled(false);
  list_ = NamedControl(new QTreeWidget, 1969);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setWordWrap(false);
  list_->header()->setSectionsClickable(false);
  add_ = NamedControl(new QPushButton("Add..."), 351);
  remove_ = NamedControl(new QPushButton("Remove"), 1964);
  properties_ = NamedControl(new QPushButton("Properties..."), 1958);
  auto *panes = new QHBoxLayout;
  panes->addWidget(tree_, 1);
  panes->addWidget(list_, 3);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton *b : {add_, remove_, properties_}) buttons->addWidget(b);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(panes);
  layout->addLayout(buttons);

  // The sheet opens as wide as the page needs: the kinds' names whole in
  // the tree (its entries widen its column, and the tree scrolls sideways
  // to them), and the list showing the columns of a fax, e-mail or program
  // entry side by side (a pager's nine scroll sideways).
  for (int i = 0; i < 4; ++i) {
    roots_[size_t(i)] = new QTreeWidgetItem(tree_, QStringList(kRootNames[i]));
    roots_[size_t(i)]->setIcon(0, KindIcon(i));
  }
  tree_->header()->setStretchLastSection(false);
  common::FitColumnsToContents(*tree_);
  common::ShowAllColumns(*tree_);
  tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  int widest = 0;
  // Each kind's columns are set in turn just to measure them, and the widest result becomes the
  // list's minimum. The list is left with the last kind's columns until InitDialog shows the
  // pagers.
  for (int category : {kFax, kEmail, kLaunch}) {
    SetColumns(category);
    common::ShowAllColumns(*list_);
    widest = std::max(widest, list_->minimumWidth());
  }
  list_->setMinimumWidth(widest);

  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { TreeSelectionChanged(); });
  // A double click on a root leaves entry_selected_ false and opens no dialog.
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (entry_selected_) EditEntry(false);
  });
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { ListSelectionChanged(); });
  connect(add_, &QPushButton::clicked, this, [this] { EditEntry(true); });
  connect(properties_, &QPushButton::clicked, this, [this] { EditEntry(false); });
  connect(remove_, &QPushButton::clicked, this, [this] { Remove(); });
}

void CAlarmSetup::OnSetActive() {
  // Later activations keep the page's edits; loading again would add every entry a second time.
  if (!shown_) InitDialog();
}

void CAlarmSetup::InitDialog() {
  const AlertSettings alerts = app_.Alerts();
  for (const CEmailRecipient &e : alerts.emails) emails_[AddItem(kEmail, e.recipient, kEmail)] = e;
  for (const CPagerRecipient &e : alerts.pagers)
    pagers_[AddItem(kPager, e.number, e.pager_type == 1 ? kAlphanumericIcon : kPager)] = e;
  for (const CFaxRecipient &e : alerts.faxes) faxes_[AddItem(kFax, e.number, kFax)] = e;
  for (const CLaunchAppEntry &e : alerts.launch_apps) launch_apps_[AddItem(kLaunch, e.command_line, kLaunch)] = e;
  tree_->expandAll();
  tree_->setFocus();
  category_ = -1; // the first selection shows the pager columns
  tree_->setCurrentItem(roots_[kPager]);
  // Qt signals no change if the pager root was already current, so the handler is also called
  // directly. If the signal did come, this call just refills the list.
  TreeSelectionChanged();
  shown_ = true;
}

QTreeWidgetItem *CAlarmSetup::AddItem(Category category, const std::string &name, int icon) {
  // The root given as parent owns the new item and appends it as its last child, so entries keep
  // the order in which they are added.
  auto *item = new QTreeWidgetItem(roots_[size_t(category)], QStringList(QString::fromStdString(name)));
  item->setIcon(0, KindIcon(icon));
  return item;
}

void CAlarmSetup::TreeSelectionChanged() {
  current_ = tree_->currentItem();
  // Roots have no parent and entries do, which is how the two levels are told apart throughout the
  // page.
  entry_selected_ = current_ && current_->parent();
  remove_->setEnabled(entry_selected_);
  properties_->setEnabled(entry_selected_);
  add_->setEnabled(current_ != nullptr);
  QTreeWidgetItem *root = current_ ? (current_->parent() ? current_->parent() : current_) : nullptr;
  int category = -1;
  for (int i = 0; i < 4; ++i)
    if (roots_[size_t(i)] == root) category = i;
  if (category < 0) {
    category_ = kPager; // nothing selected: the list stays as it is
    return;
  }
  // Another kind needs new columns and a new shown_items_; within the same kind a refill is enough
  // to move the highlight.
  if (category != category_) {
    category_ = category;
    ShowCategory();
  } else if (!from_list_) {
    FillList();
  }
}

void CAlarmSetup::ListSelectionChanged() {
  // FillList selects a row itself, which raises this signal; without the guard the list would
  // drive the tree in the middle of a rebuild.
  if (filling_) return;
  const QList<QTreeWidgetItem *> selected = list_->selectedItems();
  if (selected.isEmpty()) return;
  const int row = list_->indexOfTopLevelItem(selected.front());
  if (row < 0 || size_t(row) >= shown_items_.size()) return;
  // The list already shows the row selected; refilling it here would delete
  // the rows while Qt still works on them inside this signal.
  from_list_ = true;
  // TreeSelectionChanged runs inside this call, so from_list_ has to be set before it and cleared
  // only afterwards.
  tree_->setCurrentItem(shown_items_[size_t(row)]);
  from_list_ = false;
}

// Expects category_ to be 0 to 3. The rows go before shown_items_ is rebuilt, and the columns are
// set before FillList writes cells into them.
void CAlarmSetup::ShowCategory() {
  filling_ = true;
  list_->clear();
  filling_ = false;
  shown_items_.clear();
  QTreeWidgetItem *root = roots_[size_t(category_)];
  for (int i = 0; i < root->childCount(); ++i) shown_items_.push_back(root->child(i));
  SetColumns(category_);
  FillList();
}

void CAlarmSetup::SetColumns(int category) {
  // The table's widths become pixels here: with an average character of 7 pixels, the 40 of
  // "Recipient" gives 280.
  const int char_width = fontMetrics().averageCharWidth();
  QStringList titles;
  for (const Column &c : kColumns[category]) titles << c.title;
  list_->setColumnCount(int(titles.size()));
  list_->setHeaderLabels(titles);
  for (size_t i = 0; i < kColumns[category].size(); ++i)
    list_->setColumnWidth(int(i), kColumns[category][i].width * char_width);
  common::FitColumnsToHeaders(*list_);
}

int CAlarmSetup::IconOf(QTreeWidgetItem *entry) const {
  if (auto it = pagers_.find(entry); it != pagers_.end()) return it->second.pager_type == 1 ? kAlphanumericIcon : kPager;
  // Items outside the pager map take the icon of the shown kind, so the answer holds only for
  // entries of that kind.
  return category_;
}

void CAlarmSetup::FillRow(QTreeWidgetItem *row, QTreeWidgetItem *entry) {
  QStringList cells;
  int enabled = 0;
  auto q = [](const std::string &s) { return QString::fromStdString(s); };
  // An entry is in one map at most, so the first hit decides the cells, whose order has to match
  // kColumns. An item found in no map gives a row without text.
  if (auto it = pagers_.find(entry); it != pagers_.end()) {
    const CPagerRecipient &p = it->second;
    cells << q(p.number) << q(p.dial_prefix) << q(p.dial_delay) << q(p.dial_suffix) << q(p.modem_setup)
          << q(p.modem_hangup) << q(p.message_prefix) << q(p.message_suffix) << q(p.message_delay);
    enabled = p.enabled;
  } else if (auto f = faxes_.find(entry); f != faxes_.end()) {
    cells << q(f->second.number) << FaxSoftwareName(f->second.software) << q(f->second.header);
    enabled = f->second.enabled;
  } else if (auto e = emails_.find(entry); e != emails_.end()) {
    cells << q(e->second.recipient) << q(e->second.subject);
    enabled = e->second.enabled;
  } else if (auto l = launch_apps_.find(entry); l != launch_apps_.end()) {
    cells << q(l->second.command_line) << (l->second.launch_once ? "Yes" : "No");
    enabled = l->second.enabled;
  }
  for (int c = 0; c < cells.size(); ++c) row->setText(c, cells[c]);
  row->setIcon(0, KindIcon(IconOf(entry)));
  // The check mark of an enabled entry; none for a disabled one.
  if (enabled) row->setData(0, Qt::CheckStateRole, Qt::Checked);
  // Without this flag the user cannot toggle the mark, which only displays the record's state.
  row->setFlags(row->flags() & ~Qt::ItemIsUserCheckable);
}

void CAlarmSetup::FillList() {
  filling_ = true;
  list_->clear();
  // One row for each element, in the same order, keeps row numbers usable as indexes into
  // shown_items_.
  for (QTreeWidgetItem *entry : shown_items_) FillRow(new QTreeWidgetItem(list_), entry);
  // Under the launcher the list never highlights a row by itself.
  if (!app_.m_BridgeOpen && entry_selected_) {
    for (size_t i = 0; i < shown_items_.size(); ++i)
      if (shown_items_[i] == current_) list_->topLevelItem(int(i))->setSelected(true);
  }
  filling_ = false;
}

std::string CAlarmSetup::NameOf(QTreeWidgetItem *entry) const { return entry->text(0).toStdString(); }

void CAlarmSetup::EditEntry(bool add) {
  if (!add && !entry_selected_) return;
  QTreeWidgetItem *item = add ? nullptr : current_;
  std::string name;
  int icon = category_;
  // Shared by the four kinds: picks the starting record, runs the dialog on it and stores the
  // result. Cancel or an empty key field returns false before the map or the tree is touched.
  auto edit = [&](auto &map, auto start, auto run) -> bool {
    if (!add) {
      auto it = map.find(item);
      if (it == map.end()) return false;
      start = it->second;
    }
    auto entry = run(start);
    if (!entry) return false;
    name = Name(*entry);
    if (!add) map.erase(item);
    // Has to follow run, because the pager's run sets icon from the type chosen in the dialog.
    if (add) item = AddItem(Category(category_), name, icon);
    map[item] = *entry;
    return true;
  };
  bool changed = false;
  switch (category_) {
  case kPager:
    changed = edit(pagers_, NewPagerRecipient(), [&](const CPagerRecipient &s) {
      auto e = RunEntryDialog<CPagerRecipientDlg>(app_, s, this);
      if (e) icon = e->pager_type == 1 ? kAlphanumericIcon : kPager;
      return e;
    });
    break;
  case kFax:
    changed = edit(faxes_, NewFaxRecipient(),
                   [&](const CFaxRecipient &s) { return RunEntryDialog<CFaxRecipientDlg>(app_, s, this); });
    break;
  case kEmail:
    changed = edit(emails_, NewEmailRecipient(),
                   [&](const CEmailRecipient &s) { return RunEntryDialog<CEmailRecipientDlg>(app_, s, this); });
    break;
  case kLaunch:
    changed = edit(launch_apps_, NewLaunchAppEntry(),
                   [&](const CLaunchAppEntry &s) { return RunEntryDialog<CLaunchAppDlg>(app_, s, this); });
    break;
  default:
    return;
  }
  if (!changed) return;
  if (add) {
    // The new item becomes the current one; the tree's selection stays.
    shown_items_.push_back(item);
    current_ = item;
  } else {
    // The tree item stays the same when edited, so its place and map key hold and just its label
    // follows the new name.
    item->setText(0, QString::fromStdString(name));
  }
  FillList();
}

void CAlarmSetup::Remove() {
  if (!entry_selected_ || !current_) return;
  plat::BoxRequest box;
  box.text = NameOf(current_) + " will be deleted.\n\nDo you want to proceed?";
  box.buttons = plat::BoxButtons::YesNo;
  box.icon = plat::BoxIcon::Information;
  box.default_button = 1;
  // Without an interaction nobody can confirm, so nothing is deleted.
  if (!app_.m_Interaction || app_.m_Interaction->ShowBox(box) != plat::IDYES) return;
  QTreeWidgetItem *item = current_;
  // Erasing an absent key does nothing, so all four maps are tried without asking for the item's
  // kind.
  pagers_.erase(item);
  faxes_.erase(item);
  emails_.erase(item);
  launch_apps_.erase(item);
  // The item has to leave shown_items_ before the delete: the selection change that follows can
  // refill the list, which would then read a freed item.
  std::erase(shown_items_, item);
  current_ = nullptr;
  delete item; // the tree selects another item, which shows its kind
  TreeSelectionChanged();
}

AlarmEntryLists CAlarmSetup::Entries() const {
  AlarmEntryLists lists;
  // Empty lists here mean that nothing was loaded, not that the user removed everything; Shown
  // tells the two apart.
  if (!shown_) return lists;
  lists.emails = InTreeOrder(roots_[kEmail], emails_);
  lists.pagers = InTreeOrder(roots_[kPager], pagers_);
  lists.faxes = InTreeOrder(roots_[kFax], faxes_);
  lists.launch_apps = InTreeOrder(roots_[kLaunch], launch_apps_);
  return lists;
}

} // namespace host
