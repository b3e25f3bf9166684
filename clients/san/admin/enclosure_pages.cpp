/*
 * Builds the tabs of the enclosure sheet and turns the user's selections into locate targets and
 * settings requests. The pages read one report owned by the sheet, and each list row carries its
 * enclosure number in the user data of column 0, from which the selection handlers find it again.
 * A list page asks its subclass for rows at the first activation. The settings page copies one
 * enclosure's thresholds into values_, notes edits in two changed flags, and sends them for the
 * whole selection on Apply, after which the report is read again.
 */
#include "clients/san/admin/enclosure_pages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "clients/common/shell/context_help.h"
#include "clients/common/shell/state_box.h"
#include "clients/common/shell/text_fit.h"
#include "clients/platform/clock.h"
#include "clients/san/admin/enclosure_sheet.h"
#include "clients/san/admin/options_controls.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"

namespace san {
namespace {

// The row makers return arrays of differing length; as vectors they all fit the one Row type.
template <size_t N> std::vector<std::string> Cells(const std::array<std::string, N> &a) { return {a.begin(), a.end()}; }

// The status light of an enclosure status: 1 OK green, 2 Critical yellow,
// 3 Failed red, anything else empty.
int LightOf(int image) { return image == 1 ? 0 : image == 2 ? 1 : image == 3 ? 2 : 4; }

// Settings controls.
constexpr int kEnableAlarmId = 1040, kMuteId = 1041, kSelectAllId = 1042, kDeselectAllId = 1043, kApplyId = 1044,
              kAlarmGroupId = 1045;
// The ids, the names, the array in Load and the pointers in Moved share the index k: over warning,
// over failure, under warning, under failure. A change of order must be made in all of them.
constexpr int kBarIds[4] = {1050, 1051, 1052, 1053};
constexpr int kValueIds[4] = {1060, 1061, 1062, 1063};
constexpr const char *kBarNames[4] = {"Overtemp Warning", "Overtemp Failure", "Undertemp Warning", "Undertemp Failure"};
// The range of the threshold bars in degrees; the labels "1" and "70" above the bars repeat it as
// text.
constexpr int kLowest = 1, kHighest = 70;
// The controller takes new settings in this time; the report read before
// would still show the old ones.
constexpr uint32_t kSettleMs = 20000;
// Passed as the last argument of BuildEnvSettingsBlock by OnMute, where OnApply passes 0.
constexpr uint8_t kMute = 8;
constexpr const char kBrom[] = "Brom";
// Pairs of control id and help context, ended by a pair of zeros.
constexpr uint32_t kSettingsHelp[] = {kApplyId, 0x20288, kMuteId, 0x20288, 0, 0};

} // namespace

// Image 4 leaves the pixmap plain white, so a row without a status still takes the icon's width
// and its text lines up with the others. The light itself is 13 pixels square at the left edge in
// both widths.
QIcon EnclosurePage::StateImage(int image, bool narrow) const {
  const int width = narrow ? 16 : 46;
  QPixmap pixmap(width, 16);
  pixmap.fill(Qt::white);
  if (image != 4) {
    QPainter p(&pixmap);
    common::DrawStateBox(p, QRect(1, 1, 13, 13), LightOf(image));
  }
  return QIcon(pixmap);
}

// The rows are not made here: Rows is pure virtual, and a call from this constructor could not
// reach the subclass. Activate makes them once the object is complete.
EnclosureListTab::EnclosureListTab(EnclosureSheet &sheet, const char *class_name,
                                   const std::vector<std::pair<const char *, int>> &columns)
    : EnclosurePage(sheet) {
  setObjectName(class_name);
  auto *layout = new QVBoxLayout(this);
  list_ = Named(new QTreeWidget(this), kEnclosureListId);
  list_->setRootIsDecorated(false);
  list_->setColumnCount(int(columns.size()));
  QStringList headers;
  for (const auto &c : columns) headers << c.first;
  list_->setHeaderLabels(headers);
  // The columns' widths, each wide enough for its heading.
  for (size_t i = 0; i < columns.size(); ++i)
    list_->setColumnWidth(int(i), std::max(columns[i].second, list_->header()->sectionSizeHint(int(i))));
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // With SES present a click takes the whole row. Without it single cells are selected, and
  // OnClick clears them again at once.
  list_->setSelectionBehavior(sheet.SesPresent() ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  layout->addWidget(list_);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { OnClick(); });
}

bool EnclosureListTab::NarrowImages() const { return sheet_.App().m_bBridge.load(); }

void EnclosureListTab::Activate() {
  if (filled_) return;
  // Set before the rows are made, so that a later activation returns early and cannot append the
  // same rows a second time.
  filled_ = true;
  const bool narrow = NarrowImages();
  list_->setIconSize(QSize(narrow ? 16 : 46, 16));
  for (const Row &row : Rows()) {
    auto *item = new QTreeWidgetItem(list_);
    for (size_t c = 0; c < row.cells.size(); ++c) item->setText(int(c), QString::fromStdString(row.cells[c]));
    item->setIcon(0, StateImage(row.image, narrow));
    // OnClick reads the enclosure back from here, so the number does not depend on the row's place
    // in the list.
    item->setData(0, Qt::UserRole, qulonglong(row.enclosure));
  }
}

// Locate takes exactly one enclosure. One selected row of enclosure 3 arms it for 3; two rows, or
// none, give index 0, which stands for no target and disarms it.
void EnclosureListTab::OnClick() {
  const QList<QTreeWidgetItem *> selected = list_->selectedItems();
  const size_t index = selected.size() == 1 ? size_t(selected[0]->data(0, Qt::UserRole).toULongLong()) : 0;
  if (index > 0) sheet_.SetLocateTarget(true, true, index);
  else sheet_.SetLocateTarget(false, false, 0);
  if (!sheet_.SesPresent() && !selected.empty()) {
    // Without the blocker, clearing the selection would emit the change signal and run this
    // handler again from within itself.
    const QSignalBlocker quiet(list_);
    list_->clearSelection();
  }
}

EnclosureInfoTab::EnclosureInfoTab(EnclosureSheet &sheet)
    : EnclosureListTab(sheet, "EnclosureInfoTab",
                       {{"Enclosure Status", 115}, {"Type", 60}, {"WWN/INQ", 160}, {"Vendor", 98}, {"Product", 140},
                        {"Version", 65}, {"Slots", 50}}) {
  // Its seven columns in sight as the sheet opens (the details scroll).
  common::ShowAllColumns(*List());
}

std::vector<EnclosureListTab::Row> EnclosureInfoTab::Rows() {
  std::vector<Row> out;
  for (const auto &r : InformationRows(sheet_.Report())) out.push_back({Cells(r.cells), r.image, r.enclosure});
  return out;
}

EnclosureDetailsTab::EnclosureDetailsTab(EnclosureSheet &sheet)
    : EnclosureListTab(sheet, "EnclosureDetailsTab",
                       {{"Enclosure Status", 115}, {"Access", 70}, {"Fans", 80}, {"Power", 90}, {"Temperature", 140},
                        {"Alarm", 80}, {"UPS", 110}, {"Error", 100}, {"Information", 730}, {"", 10}}) {}

std::vector<EnclosureListTab::Row> EnclosureDetailsTab::Rows() {
  std::vector<Row> out;
  // The firmware number goes along because the details rows are made from it as well as from the
  // report.
  for (const auto &r : DetailsRows(sheet_.Report(), sheet_.FirmwareNumber()))
    out.push_back({Cells(r.cells), r.image, r.enclosure});
  return out;
}

EnclosureVpdInfoTab::EnclosureVpdInfoTab(EnclosureSheet &sheet)
    : EnclosureListTab(sheet, "EnclosureVpdInfoTab",
                       {{"Enclosure Status", 115}, {"Element", 140}, {"Id", 80}, {"Serial Number", 140},
                        {"Part Number", 140}}) {}

std::vector<EnclosureListTab::Row> EnclosureVpdInfoTab::Rows() {
  std::vector<Row> out;
  // These rows need two sources, the report and the sheet's table of product data; both must exist
  // before the page is first activated.
  for (const auto &r : VpdRows(sheet_.Report(), sheet_.VpdTable())) out.push_back({Cells(r.cells), r.image, r.enclosure});
  return out;
}

// ---- Settings ----

EnclosureSettingsTab::EnclosureSettingsTab(EnclosureSheet &sheet) : EnclosurePage(sheet) {
  setObjectName("EnclosureSettingsTab");
  auto *layout = new QHBoxLayout(this);
  list_ = Named(new QTreeWidget(this), kEnclosureListId);
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({"Enclosure Status"});
  list_->setColumnWidth(0, std::max(145, list_->header()->sectionSizeHint(0)));
  // In this mode a click toggles one row and leaves the others, so several enclosures can be
  // picked without a modifier key.
  list_->setSelectionMode(QAbstractItemView::MultiSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  layout->addWidget(list_, 1);

  auto *right = new QVBoxLayout;
  auto *temps = new QGroupBox("Temperature Thresholds (Celsius)", this);
  auto *grid = new QGridLayout(temps);
  // The two range labels take columns 1 and 2 of row 0; each bar below spans both columns, so the
  // labels stand over its ends.
  grid->addWidget(new QLabel("1", temps), 0, 1);
  auto *top = new QLabel("70", temps);
  top->setAlignment(Qt::AlignRight);
  grid->addWidget(top, 0, 2);
  for (int k = 0; k < 4; ++k) {
    grid->addWidget(new QLabel(kBarNames[k], temps), k + 1, 0);
    // The lambda keeps its own copy of k, which tells Moved which of the four thresholds the bar
    // belongs to.
    bars_[size_t(k)] = OptionScrollBar(temps, kBarIds[k], kLowest, kHighest, kLowest, [this, k](int p) { Moved(k, p); });
    bars_[size_t(k)]->setMinimumWidth(160);
    grid->addWidget(bars_[size_t(k)], k + 1, 1, 1, 2);
    texts_[size_t(k)] = Named(new QLabel(temps), kValueIds[k]);
    texts_[size_t(k)]->setMinimumWidth(30);
    grid->addWidget(texts_[size_t(k)], k + 1, 3);
  }
  right->addWidget(temps);
  alarm_group_ = Named(new QGroupBox("Alarm Settings", this), kAlarmGroupId);
  auto *alarms = new QHBoxLayout(alarm_group_);
  enable_alarm_ = CheckBox(alarm_group_, kEnableAlarmId, "Enable Alarm(s)");
  mute_ = Named(new QPushButton("Mute Alarm(s)", alarm_group_), kMuteId);
  alarms->addWidget(enable_alarm_);
  alarms->addWidget(mute_);
  right->addWidget(alarm_group_);
  auto *buttons = new QHBoxLayout;
  select_all_ = Named(new QPushButton("Select All", this), kSelectAllId);
  deselect_all_ = Named(new QPushButton("De-select All", this), kDeselectAllId);
  apply_ = Named(new QPushButton("Apply", this), kApplyId);
  for (QPushButton *b : {select_all_, deselect_all_, apply_}) {
    // Qt makes push buttons in a dialog auto-default, so Enter on a focused one would press it.
    // Switched off, Enter stays with the sheet's Close button.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  mute_->setAutoDefault(false);
  right->addLayout(buttons);
  right->addStretch();
  layout->addLayout(right);

  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { OnClick(); });
  // clicked is emitted for the user's action and not for setChecked, so a change made by the
  // program would not count as an edit.
  connect(enable_alarm_, &QCheckBox::clicked, this, [this] {
    values_.alarm_enable = enable_alarm_->isChecked() ? 1 : 0;
    alarm_changed_ = true;
    apply_->setEnabled(true);
  });
  connect(mute_, &QPushButton::clicked, this, [this] { OnMute(); });
  connect(select_all_, &QPushButton::clicked, this, [this] { OnSelectAll(); });
  connect(deselect_all_, &QPushButton::clicked, this, [this] { OnDeselectAll(); });
  connect(apply_, &QPushButton::clicked, this, [this] { OnApply(); });

  // The start: the first enclosure's values, nothing to change yet.
  const EnclosureReport &report = sheet_.Report();
  // Records are searched from 1, and first doubles as the stop condition: with record 1 absent and
  // 2 present it ends at 2. With none present it stays 0 and record 0 is loaded.
  size_t first = 0;
  for (size_t i = 1; i < report.records.size() && !first; ++i)
    if (report.records[i].present) first = i;
  Load(first);
  EnableEditing(false);
  enable_alarm_->setEnabled(false);
  mute_->setEnabled(false);
  apply_->setEnabled(false);
  if (!Brom()) {
    alarm_group_->hide();
    enable_alarm_->hide();
    mute_->hide();
  }
  deselect_all_->setEnabled(false);
  select_all_->setEnabled(true);
  new common::ContextHelp(this, kSettingsHelp, OptionsHelp());
}

// The vendor of record 1 alone decides for the whole page. The comparison is exact and stops at
// the field's first NUL.
bool EnclosureSettingsTab::Brom() const { return std::string(sheet_.Report().records[1].vendor.data()) == kBrom; }

void EnclosureSettingsTab::Activate() {
  // Done before the filled_ check, at each activation, so that a target armed on a list page does
  // not stay armed here.
  sheet_.SetLocateTarget(false, false, 0);
  if (filled_) return;
  filled_ = true;
  list_->setIconSize(QSize(46, 16));
  for (const auto &r : SettingsRows(sheet_.Report())) {
    auto *item = new QTreeWidgetItem(list_);
    item->setText(0, QString::fromStdString(r.cells[0]));
    item->setIcon(0, StateImage(r.image, false));
    item->setData(0, Qt::UserRole, qulonglong(r.enclosure));
  }
}

// Replaces values_ with the enclosure's thresholds. Moved counts a bar's move as an edit, hence
// the quiet setter. The text shows the value after ClampThreshold, while values_ keeps what was
// loaded.
void EnclosureSettingsTab::Load(size_t enclosure) {
  LoadThresholds(sheet_.Report().records[enclosure], values_);
  const int v[4] = {values_.over_warning, values_.over_failure, values_.under_warning, values_.under_failure};
  for (int k = 0; k < 4; ++k) {
    SetBarQuietly(bars_[size_t(k)], v[k]);
    texts_[size_t(k)]->setText(QString::number(ClampThreshold(v[k])));
  }
}

// Stores a bar's move at once: k = 2 moved to 10 sets under_warning to 10. Nothing is sent until
// OnApply.
void EnclosureSettingsTab::Moved(int k, int position) {
  int *field[4] = {&values_.over_warning, &values_.over_failure, &values_.under_warning, &values_.under_failure};
  *field[k] = position;
  texts_[size_t(k)]->setText(QString::number(position));
  thresholds_changed_ = true;
  apply_->setEnabled(true);
}

void EnclosureSettingsTab::EnableEditing(bool on) {
  for (QScrollBar *b : bars_) b->setEnabled(on);
}

// The result follows the order of the rows, not of the clicks, so its front is the topmost
// selected enclosure. Numbers are narrowed to the one byte the settings block takes.
std::vector<uint8_t> EnclosureSettingsTab::Selected() const {
  std::vector<uint8_t> out;
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    if (list_->topLevelItem(i)->isSelected()) out.push_back(uint8_t(list_->topLevelItem(i)->data(0, Qt::UserRole).toUInt()));
  return out;
}

void EnclosureSettingsTab::OnClick() {
  const std::vector<uint8_t> selected = Selected();
  const bool any = !selected.empty();
  EnableEditing(any);
  select_all_->setEnabled(!any);
  deselect_all_->setEnabled(any);
  if (Brom()) {
    enable_alarm_->setEnabled(any);
    mute_->setEnabled(any);
  }
  // With enclosures 2 and 3 selected the bars show those of 2, the upper row, and Locate is off
  // because it takes a single enclosure.
  if (any) Load(selected.front());
  if (selected.size() == 1) sheet_.SetLocateTarget(true, true, selected.front());
  else sheet_.SetLocateTarget(false, false, 0);
}

void EnclosureSettingsTab::OnSelectAll() {
  {
    // Blocked so that OnClick does not run: the controls are set by hand below, and the bars keep
    // their values instead of loading the first row's.
    const QSignalBlocker quiet(list_);
    list_->selectAll();
  }
  list_->setFocus();
  select_all_->setEnabled(false);
  deselect_all_->setEnabled(true);
  if (Brom()) {
    enable_alarm_->setEnabled(true);
    mute_->setEnabled(true);
  }
  EnableEditing(true);
  if (list_->topLevelItemCount() == 1) sheet_.SetLocateTarget(true, true, 1);
  else sheet_.SetLocateTarget(false, false, 0);
}

void EnclosureSettingsTab::OnDeselectAll() {
  {
    // OnClick is kept out here as well; this method sets the controls itself and also turns Apply
    // off.
    const QSignalBlocker quiet(list_);
    list_->clearSelection();
  }
  for (QWidget *w : std::initializer_list<QWidget *>{deselect_all_, enable_alarm_, mute_, apply_}) w->setEnabled(false);
  EnableEditing(false);
  select_all_->setEnabled(true);
  sheet_.SetLocateTarget(false, false, 0);
}

void EnclosureSettingsTab::OnApply() {
  if (!thresholds_changed_ && !alarm_changed_) return;
  CClientApp &app = sheet_.App();
  // Built before the flags are cleared, since they are handed over to tell which settings changed.
  // One block covers the selected enclosures.
  const std::vector<uint8_t> block =
      BuildEnvSettingsBlock(Selected(), thresholds_changed_, values_, alarm_changed_, 0);
  thresholds_changed_ = alarm_changed_ = false;
  {
    plat::ScopedWaitCursor wait(app.Interaction());
    // Failures are not told: the refreshed report shows what the
    // controller kept.
    app.Connection().SetEnvParms(app.m_nController, block);
    app.Clock().SleepMs(kSettleMs);
  }
  sheet_.Report().Refresh();
  apply_->setEnabled(false);
}

// Passes false for the thresholds, so bar edits not yet applied are left for OnApply; the changed
// flags and the Apply button stay as they were.
void EnclosureSettingsTab::OnMute() {
  mute_byte_ = kMute;
  CClientApp &app = sheet_.App();
  const std::vector<uint8_t> block = BuildEnvSettingsBlock(Selected(), false, values_, true, mute_byte_);
  plat::ScopedWaitCursor wait(app.Interaction());
  app.Connection().SetEnvParms(app.m_nController, block);
}

EnclosureSettingsNullTab::EnclosureSettingsNullTab(EnclosureSheet &sheet) : EnclosurePage(sheet) {
  setObjectName("EnclosureSettingsNullTab");
  auto *layout = new QVBoxLayout(this);
  auto *text = new QLabel("Settings may not be made through this controller. Please select the partner controller "
                          "for this operation.",
                          this);
  // Without wrapping, the label's minimum width would be the whole text and would force the sheet
  // to grow.
  text->setWordWrap(true);
  layout->addWidget(text);
  layout->addStretch();
}

} // namespace san
