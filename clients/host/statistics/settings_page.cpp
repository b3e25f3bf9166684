/*
 * Runs the page where the user picks devices, builds the list of items to sample and sets the
 * sample period. Selections travel from the list widgets into lists_, which works out the
 * dependent lists, and ShowLists draws them back. The items themselves live in the sheet's
 * timeline; the tree shows them in the same order, and selected_row_ is an index into both.
 * Handlers that change items or selections end in UpdateButtons, which refreshes the timeline's
 * item count and the buttons. Leaving the page is the gate to the others: it needs a valid period,
 * an open history and a period the sheet accepts.
 */
#include "clients/host/statistics/settings_page.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/settings_controls.h"
#include "clients/host/statistics/history_file.h"
#include "clients/host/statistics/history_sources.h"
#include "clients/host/statistics/stat_pens.h"
#include "clients/host/statistics/statistics_help.h"

namespace host {

using namespace timeline_flags;

namespace {

// Capability bit 2: the controller answers GetLogDevInfoValid.
constexpr uint32_t kCapabilityValidDrives = 0x04;
// The live trace takes intervals of at most 255 s; a saved history's period
// only groups its samples.
constexpr int kLiveMaxPeriod = 255;
constexpr int kDescriptionMax = 256;
// The columns in the order of the header labels set in the constructor; the two must be changed
// together.
enum ItemColumn { kColNumber, kColDevice, kColOperation, kColColour, kColLine };

// MultiSelection lets each click toggle one row without a modifier key, so one item can take
// several devices.
QListWidget *SelectionListWidget(int id) {
  auto *list = NamedControl(new QListWidget, id);
  list->setSelectionMode(QAbstractItemView::MultiSelection);
  return list;
}

QPushButton *Button(const char *text, int id) { return NamedControl(new QPushButton(text), id); }

} // namespace

// Builds the controls and layouts first and connects the signals last; the lists stay empty until
// InitPage fills them.
CSSettings::CSSettings(CStatistSheet &sheet, CClientApp &app)
    : CStatisticsPage("CSSettings", app, kSettingsPageHelp), sheet_(sheet), app_(app) {
  controllers_ = SelectionListWidget(632);
  channels_ = SelectionListWidget(224);
  targets_ = SelectionListWidget(628);
  drives_ = SelectionListWidget(609);
  description_edit_ = NamedControl(new QLineEdit, 616);
  description_edit_->setReadOnly(true);
  description_edit_->setMaxLength(kDescriptionMax);
  auto *selection = new QGroupBox("Device Selection");
  auto *sel = new QGridLayout(selection);
  const std::pair<const char *, QListWidget *> lists[] = {
      {"Controller:", controllers_}, {"Channel:", channels_}, {"Target:", targets_}, {"Logical Drive:", drives_}};
  for (int i = 0; i < 4; ++i) {
    sel->addWidget(new QLabel(lists[i].first), 0, i);
    sel->addWidget(lists[i].second, 1, i);
  }
  sel->addWidget(description_edit_, 2, 0, 1, 4);

  auto *type = new QGroupBox("Device type");
  auto *type_layout = new QVBoxLayout(type);
  physical_ = NamedControl(new QRadioButton("&Physical"), 668);
  logical_ = NamedControl(new QRadioButton("&Logical"), 671);
  type_layout->addWidget(physical_);
  type_layout->addWidget(logical_);
  auto *type_group = new QButtonGroup(this);
  type_group->addButton(physical_);
  type_group->addButton(logical_);
  logical_->setChecked(true);

  operation_ = NamedControl(new QComboBox, 673);
  // The row number becomes the item's operation, so the rows must keep the order of kOperations.
  for (const OperationEntry &op : kOperations) operation_->addItem(op.text);
  colour_ = NamedControl(new QComboBox, 675);
  colour_->setIconSize(kSwatchSize);
  for (int i = 0; i < int(StatColours().size()); ++i) colour_->addItem(SwatchIcon(uint8_t(i)), QString(), i);
  line_ = NamedControl(new QComboBox, 677);
  line_->setIconSize(kSwatchSize);
  // The style is stored as the row's data because rows and styles differ: the second row holds
  // style 6, not 1.
  for (uint8_t style : kPenStyles) line_->addItem(LineIcon(style, 0), QString(), int(style));
  auto *combos = new QGridLayout;
  combos->addWidget(type, 0, 0, 3, 1);
  combos->addWidget(new QLabel("Operation:"), 0, 1);
  combos->addWidget(operation_, 0, 2);
  combos->addWidget(new QLabel("Color:"), 1, 1);
  combos->addWidget(colour_, 1, 2);
  combos->addWidget(new QLabel("Line:"), 2, 1);
  combos->addWidget(line_, 2, 2);

  new_ = Button("&New", 641);
  add_to_ = Button("&Add To", 656);
  delete_ = Button("&Delete", 659);
  delete_all_ = Button("D&elete All", 650);
  auto *item_buttons = new QHBoxLayout;
  for (QPushButton *b : {new_, add_to_, delete_, delete_all_}) item_buttons->addWidget(b);

  items_ = NamedControl(new QTreeWidget, 637);
  items_->setRootIsDecorated(false);
  items_->setHeaderLabels({"No.", "Device", "Operation", "Color", "Line"});
  items_->setIconSize(kSwatchSize);
  const QFontMetrics metrics(font());
  const int w = metrics.averageCharWidth();
  const int widths[] = {5, 37, 11, 7, 7};
  for (int i = 0; i < 5; ++i) {
    // The label's own width plus a margin is the least a column gets. With an average character of
    // 7 pixels, "No." gets the larger of 35 and its text width + 22.
    const int label = metrics.horizontalAdvance(items_->headerItem()->text(i)) + 2 * w + 8;
    items_->setColumnWidth(i, std::max(widths[i] * w, label));
  }

  period_edit_ = NamedControl(new QLineEdit("1"), 686);
  // Lets digits through only, but an empty field, 0 and numbers that are too large still pass;
  // ReadPeriod catches those.
  period_edit_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), period_edit_));
  auto *period = new QGroupBox("Sample Period");
  auto *period_layout = new QHBoxLayout(period);
  period_layout->addWidget(period_edit_);
  period_layout->addWidget(new QLabel("sec"));

  display_ = Button("Display Data...", 692);
  capture_ = Button("Capture &Data...", 653);
  auto *save = Button("&Save Settings...", 644);
  auto *open = Button("&Open Settings...", 647);
  auto *close = Button("&Close", 64);
  auto *file_buttons = new QVBoxLayout;
  file_buttons->addWidget(period);
  for (QPushButton *b : {display_, capture_, save, open, close}) file_buttons->addWidget(b);
  file_buttons->addStretch(1);

  auto *left = new QVBoxLayout;
  left->addWidget(selection, 2);
  left->addLayout(combos);
  left->addLayout(item_buttons);
  left->addWidget(items_, 1);
  auto *layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(file_buttons);

  // Connected after every control exists: a combo's first addItem already changes its current
  // index, and UpdateButtons would then use buttons not made yet.
  connect(controllers_, &QListWidget::itemSelectionChanged, this, [this] { OnControllersChanged(); });
  connect(channels_, &QListWidget::itemSelectionChanged, this, [this] { OnChannelsChanged(); });
  connect(targets_, &QListWidget::itemSelectionChanged, this, [this] {
    TakeSelection(targets_, lists_.targets);
    UpdateButtons();
  });
  connect(drives_, &QListWidget::itemSelectionChanged, this, [this] {
    TakeSelection(drives_, lists_.drives);
    UpdateButtons();
  });
  connect(operation_, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
  // The line combo draws its styles in the chosen colour.
  connect(colour_, &QComboBox::currentIndexChanged, this, [this](int index) {
    for (int i = 0; i < line_->count(); ++i)
      line_->setItemIcon(i, LineIcon(uint8_t(line_->itemData(i).toInt()), uint8_t(std::max(0, index))));
  });
  connect(physical_, &QRadioButton::clicked, this, [this] { OnDeviceType(true); });
  connect(logical_, &QRadioButton::clicked, this, [this] { OnDeviceType(false); });
  connect(items_, &QTreeWidget::itemSelectionChanged, this, [this] { OnItemRowChanged(); });
  connect(new_, &QPushButton::clicked, this, [this] { OnNew(); });
  connect(add_to_, &QPushButton::clicked, this, [this] { OnAddTo(); });
  connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(delete_all_, &QPushButton::clicked, this, [this] { OnDeleteAll(); });
  connect(save, &QPushButton::clicked, this, [this] { OnSaveSettings(); });
  connect(open, &QPushButton::clicked, this, [this] { OnOpenSettings(); });
  connect(capture_, &QPushButton::clicked, this, [this] { OnCaptureData(); });
  connect(display_, &QPushButton::clicked, this, [this] { OnDisplayData(); });
  connect(close, &QPushButton::clicked, this, [this] { plat::PostWindowMessage(&sheet_, plat::WM_CLOSE); });
}

// The items belong to the sheet's timeline, not to this page, so an edit here is at once what the
// timeline holds.
StatItemList &CSSettings::Items() { return sheet_.Model().timeline.items; }
bool CSSettings::Live() const { return sheet_.Model().timeline.flags & kLiveSource; }

// Puts the current server first among the data sources and the recent history files after it, up
// to kMaxDataSources in all. Fails when the live controller list cannot be built.
bool CSSettings::InitPage() {
  sources_.clear();
  const size_t server = size_t(app_.m_CurrentServer.load());
  sources_.push_back(app_.m_GlobalStatus ? app_.m_GlobalStatus->GetServerName(server) : std::string());
  for (const std::string &file : app_.m_RecentHistoryFiles)
    if (sources_.size() < kMaxDataSources) sources_.push_back(file);
  // Index 0 is the server's entry, which matches the live list built next.
  source_index_ = 0;
  if (!BuildControllerListLive()) return false;
  colour_->setCurrentIndex(0);
  line_->setCurrentIndex(0);
  operation_->setCurrentIndex(0);
  SetWindowTitle();
  UpdateListEnabling();
  return true;
}

// Fills the lists from the server link. They are shown even when the build fails, so the widgets
// never keep rows that lists_ no longer has; the error follows after that.
bool CSSettings::BuildControllerListLive() {
  std::vector<ControllerListEntry> entries;
  if (app_.m_GlobalStatus) entries = app_.m_GlobalStatus->GetControllers(size_t(app_.m_CurrentServer.load()));
  CServerConnection &link = sheet_.Model().Connection();
  // The capability bit tells the build whether this controller can be asked for its valid drives.
  const bool ok = lists_.BuildLive(link, entries, link.m_CapabilityFlags & kCapabilityValidDrives);
  ShowLists();
  if (!ok) sheet_.Model().ShowStatisticsError();
  return ok;
}

void CSSettings::BuildControllerListFromFile() {
  lists_.BuildFromFile(sheet_.Model().history);
  ShowLists();
}

// An index outside the sources gives an empty name, so the title then ends in "()".
void CSSettings::SetWindowTitle() {
  const std::string source = source_index_ >= 0 && size_t(source_index_) < sources_.size() ? sources_[size_t(source_index_)] : "";
  sheet_.setWindowTitle(QString::fromStdString(std::string(kStatisticsModeName) + " (" + source + ")"));
}

// Leaves out the first source, the server's name, which InitPage puts in anew; with no sources the
// range is empty and the recent list is cleared.
void CSSettings::StoreRecentSources() {
  app_.m_RecentHistoryFiles.assign(sources_.begin() + (sources_.empty() ? 0 : 1), sources_.end());
}

// Redraws all four widgets from lists_. Selections made in a widget but not yet taken with
// TakeSelection are lost here.
void CSSettings::ShowLists() {
  const std::pair<QListWidget *, SelectionList *> pairs[] = {
      {controllers_, &lists_.controllers}, {channels_, &lists_.channels}, {targets_, &lists_.targets}, {drives_, &lists_.drives}};
  for (const auto &[widget, list] : pairs) {
    // Without the block, clearing and selecting rows would emit itemSelectionChanged, and the
    // handlers would read half-filled widgets back into lists_ and call ShowLists again.
    const QSignalBlocker block(widget);
    widget->clear();
    for (size_t i = 0; i < list->rows.size(); ++i) {
      widget->addItem(QString::fromStdString(list->rows[i].text));
      widget->item(int(i))->setSelected(list->selected[i]);
    }
  }
  UpdateButtons();
}

// Copies the widget's selection by row number and stops at the shorter of the two, so a mismatch
// in length never reads or writes outside either.
void CSSettings::TakeSelection(QListWidget *widget, SelectionList &into) {
  for (int i = 0; i < widget->count() && size_t(i) < into.selected.size(); ++i)
    into.selected[size_t(i)] = widget->item(i)->isSelected();
}

// The selection must be taken first: ControllersChanged works from lists_, and ShowLists then
// overwrites the widgets with its result.
void CSSettings::OnControllersChanged() {
  TakeSelection(controllers_, lists_.controllers);
  lists_.ControllersChanged();
  ShowLists();
  UpdateListEnabling();
}

// Channels decide the targets, so the target list is built again once the new channel selection is
// in lists_.
void CSSettings::OnChannelsChanged() {
  TakeSelection(channels_, lists_.channels);
  lists_.BuildTargetList();
  ShowLists();
  UpdateListEnabling();
}

// Tied to clicked, which Qt does not emit for setChecked, so the constructor's preset of Logical
// does not come here. The description is emptied because it named devices of the former choice.
void CSSettings::OnDeviceType(bool physical) {
  if (physical) lists_.ChoosePhysical();
  else lists_.ChooseLogical();
  ShowLists();
  SetDescription("");
  UpdateListEnabling();
}

// Physical devices are picked by channel and target, logical ones by drive; the controller list
// stays enabled for both. It updates the buttons too, so callers need not.
void CSSettings::UpdateListEnabling() {
  drives_->setEnabled(!lists_.physical);
  channels_->setEnabled(lists_.physical);
  targets_->setEnabled(lists_.physical);
  UpdateButtons();
}

// A combo with no current row reports -1, which max turns into 0 before the cast would make it
// 255.
ItemLook CSSettings::Look() const {
  return {uint8_t(std::max(0, colour_->currentIndex())), uint8_t(line_->currentData().toInt()),
          uint8_t(std::max(0, operation_->currentIndex())), 0};
}

void CSSettings::UpdateButtons() {
  StatTimeline &t = sheet_.Model().timeline;
  // The timeline keeps its own count beside the list, and this page brings it up to date here; a
  // new path that adds or removes items has to reach this call.
  t.itemCount = uint32_t(Items().size());
  StatItem trial;
  // The trial is filled from an empty item, so its name is the bare description and it is empty
  // when nothing is described.
  FillItemFromSelection(trial, lists_.DescribeSelection(), lists_.physical, Look());
  const SettingsButtons b = SettingsButtonStates(Items(), selected_row_, trial);
  new_->setEnabled(b.newItem);
  add_to_->setEnabled(b.addTo);
  delete_->setEnabled(b.remove);
  delete_all_->setEnabled(b.removeAll);
}

// The cut applies to the shown text only; the item's own name keeps its full length.
void CSSettings::SetDescription(const std::string &text) {
  description_ = text.substr(0, kDescriptionMax);
  description_edit_->setText(QString::fromStdString(description_));
}

// Rebuilds every row, so the numbers close up after a deletion: removing row 1 of 0, 1, 2 leaves 0
// and 1.
void CSSettings::RefreshItemRows() {
  // Restoring the selected row must not run OnItemRowChanged, which would replace the description
  // the caller is about to set.
  const QSignalBlocker block(items_);
  items_->clear();
  for (size_t i = 0; i < Items().size(); ++i) AddItemRow();
  if (selected_row_ >= 0 && selected_row_ < items_->topLevelItemCount())
    items_->topLevelItem(selected_row_)->setSelected(true);
}

// The tree's present row count is the index of the item to show, so rows must be added from an
// emptied tree, one per item in order.
void CSSettings::AddItemRow() {
  const int row = items_->topLevelItemCount();
  const StatItem &item = *Items()[size_t(row)];
  auto *entry = new QTreeWidgetItem(items_);
  entry->setText(kColNumber, QString::number(row));
  entry->setText(kColDevice, QString::fromStdString(item.name));
  entry->setText(kColOperation, QString::fromUtf8(OperationText(item.operation).data(), qsizetype(OperationText(item.operation).size())));
  entry->setIcon(kColColour, SwatchIcon(item.colour));
  entry->setIcon(kColLine, LineIcon(item.penStyle, item.colour));
}

// Appends an item made from the selection and selects it, so that a following Add To extends it.
void CSSettings::OnNew() {
  auto item = std::make_unique<StatItem>();
  const SelectionDescription d = lists_.DescribeSelection();
  FillItemFromSelection(*item, d, lists_.physical, Look());
  Items().push_back(std::move(item));
  sheet_.Model().timeline.flags |= kItemsChanged;
  selected_row_ = int(Items().size()) - 1;
  RefreshItemRows();
  SetDescription(d.text);
  UpdateListEnabling();
}

void CSSettings::OnAddTo() {
  if (selected_row_ < 0 || size_t(selected_row_) >= Items().size()) return;
  const SelectionDescription d = lists_.DescribeSelection();
  // The item is changed in place: its name grows to "A+B", while colour, line and operation are
  // replaced by the combos' present choices.
  FillItemFromSelection(*Items()[size_t(selected_row_)], d, lists_.physical, Look());
  RefreshItemRows();
  SetDescription(description_.empty() ? d.text : description_ + "+" + d.text);
  UpdateListEnabling();
}

// Erasing frees the item and moves later ones down a place. The selection is dropped, since the
// old index would now mean the next item or none.
void CSSettings::OnDelete() {
  if (selected_row_ < 0 || size_t(selected_row_) >= Items().size()) return;
  Items().erase(Items().begin() + selected_row_);
  sheet_.Model().timeline.flags |= kItemsChanged;
  selected_row_ = -1;
  RefreshItemRows();
  UpdateButtons();
}

void CSSettings::OnDeleteAll() {
  Items().clear();
  sheet_.Model().timeline.flags |= kItemsChanged;
  selected_row_ = -1;
  RefreshItemRows();
  UpdateButtons();
}

// An empty selection returns early and leaves selected_row_ as it was, so the buttons go on
// working on the last chosen item.
void CSSettings::OnItemRowChanged() {
  const QList<QTreeWidgetItem *> chosen = items_->selectedItems();
  if (chosen.isEmpty()) return;
  const int row = items_->indexOfTopLevelItem(chosen.front());
  if (row < 0 || size_t(row) >= Items().size()) return;
  selected_row_ = row;
  UpdateButtons();
  SetDescription(Items()[size_t(row)]->name);
}

// Returns the period, or shows the allowed range, puts the focus back in the field and returns
// nullopt. toInt also fails on an empty field and on numbers beyond int. With 300 typed, a limit
// of 600 accepts it and a limit of 255 does not.
std::optional<int> CSSettings::ReadPeriod(int largest) {
  bool ok = false;
  const int seconds = period_edit_->text().toInt(&ok);
  if (ok && seconds >= 1 && seconds <= largest) return seconds;
  app_.ShowBox("Please enter an integer between 1 and " + std::to_string(largest) + ".", plat::BoxIcon::Warning);
  period_edit_->setFocus();
  return std::nullopt;
}

void CSSettings::ShowPeriod(int seconds) {
  period_ = seconds;
  period_edit_->setText(QString::number(seconds));
}

void CSSettings::SetCaptureText() { capture_->setText(capture_state_ ? "Stop Capture" : "Capture Data..."); }

// No graph is on show while this page is active. The capture button's text is set again from
// capture_state_ each time.
void CSSettings::OnSetActive() {
  sheet_.Model().timeline.graphKind = kGraphNone;
  UpdateListEnabling();
  SetCaptureText();
}

// Returns 0 on success. For a saved file the open flag is set only after OpenSaved succeeds, so a
// failed open is tried again at the next attempt to leave the page.
int CSSettings::OpenHistory() {
  StatisticsModel &m = sheet_.Model();
  if (Live()) return m.OpenHistory();
  if (const int error = m.history.OpenSaved(m.historyName)) return error;
  m.timeline.flags |= kHistoryOpen;
  return 0;
}

// The order matters: sampling stops before the tail is flushed, and the flush comes while the
// history is still open to take it.
void CSSettings::CloseHistory() {
  sheet_.StopSampling();
  // A capture keeps every page received, the newest partial one too.
  sheet_.Model().FlushHistoryTail();
  sheet_.Model().CloseHistory();
}

// Returning false keeps the user on this page. The period is checked first, so a bad entry opens
// no history.
bool CSSettings::OnKillActive() {
  const std::optional<int> seconds = ReadPeriod(Live() ? kLiveMaxPeriod : int(kFileMaxPeriod));
  if (!seconds) return false;
  period_ = *seconds;
  StatisticsModel &m = sheet_.Model();
  // Skipped when a history is already open, so going back and forth between pages does not open it
  // again.
  if (!(m.timeline.flags & kHistoryOpen) && OpenHistory() != 0) {
    app_.ShowBox(kNoPerformanceDataText, plat::BoxIcon::Error);
    return false;
  }
  // The sheet takes hundredths of a second: 5 seconds are passed as 500. Its answer decides
  // whether the page may be left.
  return sheet_.SetSamplePeriod(uint32_t(period_) * 100);
}

} // namespace host
