/*
 * Runs the logical drive page on which rows stand for stretches of the disk arrays, in use or
 * free. LogDrvConfRndLogic holds the plan and selection; the widgets are a view that ShowAll and
 * ShowEditRow refill from it. A click on a row button goes to RowClicked, which selects in the
 * engine and then sets up the editing row, from which OnAddDrive plans a drive. OnSetActive
 * decides from the shared LdPageRefresh how much to reload, and so has to run before the rows mean
 * anything. Handlers change the engine first, then the editing row, then call ShowAll.
 */
#include "clients/san/wizard/log_drv_conf_rnd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include "clients/common/shell/context_help.h"
#include "clients/common/engine/raid_arithmetic.h"
#include "clients/san/card/card_model.h"
#include "clients/san/card/card_window.h"
#include "clients/san/card/item_drawing.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/log_drv_conf_rules.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/wizard/raid_sheet.h"

namespace san {
namespace {

// Pairs of control id and help topic, closed by a single 0 in the place of an id. A new control
// needs both numbers, put in before that 0.
constexpr uint32_t kRndHelp[] = {1570, 132384, 1662, 132398, 347, 132386, 483,  132387, 448, 132388, 2,
                                 132389, 1673, 132390, 520, 132391, 85, 132392, 87, 132393, 521, 132394,
                                 1726, 132395, 534, 132396, 543, 132397, 1866, 132399, 0};

// Per row: array, number, button, "New", logical, init, write cache,
// stripe, cache line, RAID, utilisation, physical.
constexpr std::array<std::array<int, 12>, 8> kRowIds = {{
    {523, 518, 519, 522, 84, 1718, 1476, 525, 535, 1479, 1480, 89},
    {476, 473, 474, 475, 299, 1719, 470, 527, 536, 442, 1481, 91},
    {486, 485, 487, 488, 294, 1720, 490, 528, 537, 444, 1482, 92},
    {496, 493, 494, 495, 86, 1721, 498, 529, 538, 445, 1483, 93},
    {504, 501, 502, 503, 296, 1722, 506, 530, 539, 446, 1484, 95},
    {512, 509, 510, 511, 88, 1723, 514, 531, 540, 447, 1485, 96},
    {1494, 1493, 1495, 1497, 297, 1724, 1503, 532, 541, 451, 1511, 97},
    {98, 94, 1496, 1498, 90, 1725, 1504, 1501, 542, 455, 1512, 99},
}};

// Gives null when there is no controller window or it is not a CCardSplitter, so callers test the
// result before using it.
CCardSplitter *ControllerWindow() { return dynamic_cast<CCardSplitter *>(App().m_pControllerWnd.data()); }
QString Mb(uint64_t mb) { return QString::number(qulonglong(mb)); }

} // namespace

// The row number is the place on the screen, 0 to 7, and stays fixed for the life of the button.
// Which stretch it stands for changes with scrolling, so the page passes it to the engine to be
// resolved.
CLogDrvRowBtn::CLogDrvRowBtn(CLogDrvConfRnd &page, int row_number, QWidget *parent)
    : QLabel(parent), row(row_number), page_(page) {
  setFixedSize(33, 18);
}

// Draws from in_use and selected, which ShowAll sets before it calls update(). A picture 31 wide
// in the 33 wide button starts at (33 - 31) / 2 = 1.
void CLogDrvRowBtn::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // For a drive in use the "new" picture marks the selected row, not a newly planned drive;
  // planned drives are told apart by the "New" label in the next column.
  const int id = in_use ? (selected ? kBitmapNewLogicalDrive : kBitmapLogicalDrive)
                        : (selected ? kBitmapFreeSelected : kBitmapFree);
  const QImage picture = ItemBitmap(id);
  p.drawImage((width() - picture.width()) / 2, 0, picture);
}

void CLogDrvRowBtn::mousePressEvent(QMouseEvent *event) {
  // The right button goes to the page's context help.
  if (event->button() != Qt::LeftButton) return QLabel::mousePressEvent(event);
  page_.RowClicked(row);
}

// Builds the engine and the widgets but shows no plan yet: the rows get their content in
// OnSetActive. Add Drive and Delete Drive start disabled because nothing is selected.
CLogDrvConfRnd::CLogDrvConfRnd(CRaidSheet &sheet) : CWizardPage(sheet, "CLogDrvConfRnd", "3. Logical Drives") {
  CClientApp &app = App();
  logic_ = std::make_unique<LogDrvConfRndLogic>(app.Engine(), app.Engine().Settings().span_enabled == 1);
  const ControllerDescription &d = TheControllerDescription();
  // At most four sizes are copied, and a negative count gives an empty table. Code that indexes
  // stripe_table_ therefore has to allow for it being empty.
  stripe_table_.assign(d.StripeSizeTable.begin(), d.StripeSizeTable.begin() + std::clamp(d.StripeSizeCount, 0, 4));

  auto *grid = new QGridLayout;
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(2);
  const char *titles[] = {"Disk Array", "Drive No", "Logical Drives", "",
                          "RAID Level", "Logical",  "Physical",      "Capacity Utilization",
                          "Write Cache", "Init Drive?", "Stripe Size"};
  for (int c = 0; c < 11; ++c) grid->addWidget(new QLabel(titles[c], this), 1, c);
  grid->addWidget(new QLabel("Capacity (MB)", this), 0, 5, 1, 2, Qt::AlignHCenter);
  auto line = [this](int id, bool read_only) {
    auto *e = Named(new QLineEdit(this), id);
    e->setReadOnly(read_only);
    e->setFixedWidth(64);
    return e;
  };
  // The editing row.
  number_ = Named(new QComboBox(this), 1866);
  reset_ = Named(new QPushButton("Reset", this), 1673);
  reset_->setAutoDefault(false);
  raid_ = Named(new QComboBox(this), 520);
  logical_ = line(85, false);
  physical_ = line(87, false);
  utilisation_ = Named(new QLabel(this), 526);
  write_cache_ = Named(new QCheckBox(this), 521);
  init_ = Named(new QCheckBox(this), 1726);
  stripe_ = Named(new QComboBox(this), 534);
  cache_line_ = Named(new QComboBox(this), 543);
  // The cache line list is filled but not placed in the grid, so it has to stay hidden or it would
  // lie loose over the page.
  cache_line_->hide();
  QWidget *edit[] = {number_, reset_, raid_, logical_, physical_, utilisation_, write_cache_, init_, stripe_};
  const int edit_columns[] = {1, 2, 4, 5, 6, 7, 8, 9, 10};
  for (int i = 0; i < 9; ++i) grid->addWidget(edit[i], 2, edit_columns[i]);
  // The filter lets the page see focus enter and leave the two capacity boxes, which is when one
  // is worked out from the other.
  logical_->installEventFilter(this);
  physical_->installEventFilter(this);
  for (int r = 0; r < 8; ++r) {
    const auto &ids = kRowIds[size_t(r)];
    Row &row = rows[size_t(r)];
    row.array = Named(new QLabel(this), ids[0]);
    row.number = Named(new QLabel(this), ids[1]);
    row.button = Named(new CLogDrvRowBtn(*this, r, this), ids[2]);
    row.is_new = Named(new QLabel("New", this), ids[3]);
    row.logical = line(ids[4], true);
    row.init = Named(new QCheckBox(this), ids[5]);
    // Initialising is settled when the drive is added, so a row merely shows it. Write cache, by
    // contrast, can still be changed in the row.
    row.init->setEnabled(false);
    row.write_cache = Named(new QCheckBox(this), ids[6]);
    row.stripe = Named(new QLabel(this), ids[7]);
    row.cache_line = Named(new QLabel(this), ids[8]);
    row.cache_line->setVisible(false);
    row.raid = Named(new QLabel(this), ids[9]);
    row.utilisation = Named(new QLabel(this), ids[10]);
    row.physical = line(ids[11], true);
    QWidget *cells[] = {row.array,    row.number,       row.button,      row.is_new, row.raid,  row.logical,
                        row.physical, row.utilisation, row.write_cache, row.init,   row.stripe};
    for (int c = 0; c < 11; ++c) grid->addWidget(cells[c], 3 + r, c);
    // Uses clicked, which setChecked does not emit, so ShowAll can refill the box without writing
    // back to the engine. The captured r is the screen row.
    connect(row.write_cache, &QCheckBox::clicked, this, [this, r](bool on) { logic_->SetWriteBack(r, on); });
  }
  bar_ = Named(new QScrollBar(Qt::Vertical, this), 472);
  bar_->hide();
  grid->addWidget(bar_, 3, 11, 8, 1);
  // Qt has already moved the slider position when this arrives but has not yet made it the value.
  // Putting the engine's answer into the slider position here thus overrides Qt's own step. Drags
  // and jumps to either end are passed on as kThumb with the position reached.
  connect(bar_, &QAbstractSlider::actionTriggered, this, [this](int action) {
    const ScrollAction a = action == QAbstractSlider::SliderSingleStepSub   ? ScrollAction::kLineUp
                           : action == QAbstractSlider::SliderSingleStepAdd ? ScrollAction::kLineDown
                           : action == QAbstractSlider::SliderPageStepSub   ? ScrollAction::kPageUp
                           : action == QAbstractSlider::SliderPageStepAdd   ? ScrollAction::kPageDown
                                                                            : ScrollAction::kThumb;
    bar_->setSliderPosition(logic_->Scroll(a, bar_->sliderPosition()).position);
    ShowAll();
  });

  auto *buttons = new QHBoxLayout;
  auto button = [&](const char *text, int id) {
    auto *b = Named(new QPushButton(text, this), id);
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  add_ = button("Add Drive", 1570);
  add_->setDefault(true);
  delete_ = button("Delete Drive", 1662);
  clear_ = button("Clear All", 347);
  buttons->addStretch();
  grid->addLayout(buttons, 11, 0, 1, 12);
  grid->setRowStretch(12, 1);
  AddButtons(true, true);
  // Index 0 puts the grid above whatever the page's layout already holds. The cast needs that
  // layout to be a box layout.
  static_cast<QBoxLayout *>(layout())->insertLayout(0, grid, 1);
  add_->setEnabled(false);
  delete_->setEnabled(false);

  connect(add_, &QPushButton::clicked, this, [this] { OnAddDrive(); });
  // The disk arrays page owns the list of logical drives, so it is handed to the engine along with
  // the deletion. The editing row is emptied because the row it described has changed.
  connect(delete_, &QPushButton::clicked, this, [this] {
    logic_->DeleteDrive(ArraysPage().Logic().logical);
    ClearEditRow();
    ShowAll();
  });
  connect(clear_, &QPushButton::clicked, this, [this] {
    logic_->ClearAll(ArraysPage().Logic().logical);
    ClearEditRow();
    ShowAll();
  });
  // Drops the level held by the engine, then refills the editing row from Edit(), which overwrites
  // whatever was typed in the capacity boxes.
  connect(reset_, &QPushButton::clicked, this, [this] {
    logic_->raid_code = 0;
    ShowEditRow();
  });
  // Comes on a choice by the user, not when ShowEditRow fills the list, so filling does not
  // recompute the sizes. ChooseRaid takes both typed texts and returns the logical and physical
  // size to show, in that order. The percentage loses any fraction: 66.7 would show as 66%.
  connect(raid_, QOverload<int>::of(&QComboBox::activated), this, [this] {
    init_->setEnabled(true);
    const auto [l, p] = logic_->ChooseRaid(BoxRaid(), logical_->text().toStdString(), physical_->text().toStdString());
    utilisation_->setText(QString("%1%").arg(int(common::CapacityUtilization(BoxRaid(), int32_t(logic_->Edit().drives)))));
    logical_->setText(Mb(l));
    physical_->setText(Mb(p));
  });
  // Writes the chosen size to the shared controller description at once, before any drive is
  // added. OnAddDrive later sets the other two stripe fields, if the engine reports a chosen size.
  connect(stripe_, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
    if (index < 0 || index >= int(stripe_table_.size())) return;
    TheControllerDescription().CurrentStripeSize = stripe_table_[size_t(index)];
    cache_line_->clear();
    cache_line_->addItem(QString("%1 KB").arg(stripe_table_[size_t(index)]));
  });
  new common::ContextHelp(this, kRndHelp, [](const plat::HelpRequest &request) { return App().DoWinHelp(request); });
}

CLogDrvConfRnd::~CLogDrvConfRnd() = default;

// The page registered as kDrvGroup has to be a CDrvGroup, since the cast does not check it.
CDrvGroup &CLogDrvConfRnd::ArraysPage() const {
  return *static_cast<CDrvGroup *>(Sheet().Page(WizardPage::kDrvGroup));
}

// The list items carry no data, so the code is found again from the shown name. Names that
// RaidLevelName puts in the list must therefore be ones RaidCodeOfName can turn back.
uint8_t CLogDrvConfRnd::BoxRaid() const {
  return uint8_t(common::RaidCodeOfName(raid_->currentText().toStdString().c_str()));
}

// LdPageRefresh says what happened since the last visit. With 2 or 6 the selection is dropped, the
// drive count comes from the disk arrays page and the map is rebuilt; 3 goes back to the
// controller; other values rebuild the map but keep the selection and count. It is zeroed at the
// end, so a plain return to the page takes the last route.
void CLogDrvConfRnd::OnSetActive() {
  CWizardPage::OnSetActive();
  CClientApp &app = App();
  ConfigEngine &e = app.Engine();
  WizardState &w = e.Wizard();
  LogDrvConfRndLogic &l = *logic_;
  DiskArraysLogic &arrays = ArraysPage().Logic();
  l.last_box = 1;
  // A value of 1 keeps the stripe and cache line indexes the engine already has; other values, 0
  // included, load them again.
  if (w.LdPageRefresh != 1) {
    int stripe = 0, cache_line = 0;
    LoadControllerStripeSize(app.Connection(), TheControllerDescription(), &w, &stripe, &cache_line);
    l.stripe_index = stripe;
    l.cache_line_index = cache_line;
  }
  switch (w.LdPageRefresh) {
  case 6:
  case 2:
    l.selected = -1;
    l.count = arrays.logical.count;
    l.BuildMap(arrays.arrays.arrays, w.LdPageRefresh == 6);
    l.Layout(true);
    if (w.LdPageRefresh == 2) w.ArraysPageRefresh = 0;
    break;
  case 3: {
    l.selected = -1;
    // This return leaves LdPageRefresh at 3, so a later activation would start the same reload
    // again.
    if (app.AbortWizardOnDriveFailure()) return;
    CCardSplitter *window = ControllerWindow();
    // Without changed spares, arrays, unused drives and logical drives are read afresh and the
    // configuration is loaded for editing. With changed spares that is skipped, which keeps what
    // the disk arrays page holds; the count and the window's logical drives are still taken over
    // below.
    if (!w.SparesChanged) {
      arrays.arrays.LoadFromController(ControllerArrays());
      arrays.unused.LoadFromCells(ControllerCells(), w.wizard_mode);
      if (window)
        arrays.logical.LoadFromControllerView(window->cardView->Model().ldItems,
                                              TheControllerDescription().ControllerLogicalDriveCount);
      e.LoadConfigurationForEdit(e.CurrentController(), kEditNewOnRead);
    }
    l.count = TheControllerDescription().ControllerLogicalDriveCount;
    if (window) window->CopyLogicalDrivesToEngine();
    w.SparesChanged = 0;
    l.BuildMap(arrays.arrays.arrays, false);
    l.Layout(true);
    break;
  }
  default:
    l.BuildMap(arrays.arrays.arrays, false);
    l.Layout(false);
    break;
  }
  // Clear All stays off in add mode however many drives there are. OnAddDrive keeps to the same
  // rule, so change both together.
  if (w.wizard_mode != kWizardAdd) clear_->setEnabled(l.count > 0);
  else clear_->setEnabled(false);
  if (!l.HasSelection()) ClearEditRow();
  w.LdPageRefresh = 0;
  ShowAll();
}

// Leaving is not refused: the engine is told, and unfinished input in the editing row does not
// hold the user back.
bool CLogDrvConfRnd::OnKillActive() {
  logic_->Leave();
  return true;
}

// Redraws the eight rows and the scroll bar from the engine without changing the plan. Layout
// comes first because it gives the bar's range, and the rows are read after it.
void CLogDrvConfRnd::ShowAll() {
  const ScrollBarState bar = logic_->Layout(false);
  {
    const QSignalBlocker block(bar_);
    bar_->setRange(0, bar.maximum);
    bar_->setValue(logic_->top);
    bar_->setVisible(bar.shown);
  }
  // One stripe size is shown for the drives on the page. An index out of range falls to the
  // nearest entry: with two sizes, 5 gives entry 1 and -1 gives entry 0. An empty table gives 0.
  const uint16_t stripe =
      stripe_table_.empty() ? 0 : stripe_table_[size_t(std::clamp(logic_->stripe_index, 0, int(stripe_table_.size()) - 1))];
  for (int r = 0; r < 8; ++r) {
    Row &row = rows[size_t(r)];
    const LogDrvConfRndLogic::RowView v = logic_->Row(r);
    QWidget *all[] = {row.array, row.number, row.button, row.is_new, row.raid, row.logical,
                      row.physical, row.utilisation, row.write_cache, row.init, row.stripe};
    for (QWidget *w : all) w->setVisible(v.shown);
    if (!v.shown) continue;
    row.array->setText(QString::number(v.array_number));
    row.physical->setText(Mb(v.physical_mb));
    row.button->in_use = v.drive;
    row.button->selected = v.selected;
    row.button->update();
    row.number->setText(v.drive ? QString::number(v.number) : QString());
    // Has to follow the loop above, which shows this label along with the rest of the row. Free
    // space and drives not planned here then lose it again.
    row.is_new->setVisible(v.drive && v.planned);
    row.logical->setText(v.drive ? Mb(v.logical_mb) : QString());
    row.write_cache->setChecked(v.write_back);
    row.write_cache->setEnabled(v.drive);
    row.init->setChecked(v.initialise);
    row.stripe->setText(v.drive ? QString("%1 KB").arg(stripe) : QString());
    row.raid->setText(v.drive ? common::RaidLevelName(v.raid) : "");
    row.utilisation->setText(v.drive ? QString("%1%").arg(v.utilisation) : QString());
  }
}

// Empties and disables the editing row but leaves the engine's selection alone. It also turns off
// Add Drive and Delete Drive, so a caller that wants either one enables it afterwards, as
// RowClicked does.
void CLogDrvConfRnd::ClearEditRow() {
  for (QWidget *w : {static_cast<QWidget *>(number_), static_cast<QWidget *>(raid_), static_cast<QWidget *>(logical_),
                     static_cast<QWidget *>(physical_), static_cast<QWidget *>(write_cache_),
                     static_cast<QWidget *>(init_), static_cast<QWidget *>(stripe_), static_cast<QWidget *>(reset_)})
    w->setEnabled(false);
  number_->clear();
  raid_->clear();
  logical_->clear();
  physical_->clear();
  utilisation_->clear();
  write_cache_->setChecked(false);
  init_->setChecked(false);
  add_->setEnabled(false);
  delete_->setEnabled(false);
}

void CLogDrvConfRnd::ShowEditRow() {
  const LogDrvConfRndLogic::EditRow row = logic_->Edit();
  if (!row.enabled) {
    ClearEditRow();
    return;
  }
  for (QWidget *w : {static_cast<QWidget *>(number_), static_cast<QWidget *>(raid_), static_cast<QWidget *>(logical_),
                     static_cast<QWidget *>(physical_), static_cast<QWidget *>(write_cache_),
                     static_cast<QWidget *>(init_), static_cast<QWidget *>(reset_)})
    w->setEnabled(true);
  number_->clear();
  // The number is stored as item data too; OnAddDrive reads it from there and not from the text.
  for (uint32_t n : row.numbers) number_->addItem(QString::number(n), n);
  write_cache_->setChecked(false);
  init_->setChecked(false);
  stripe_->clear();
  for (uint16_t kb : stripe_table_) stripe_->addItem(QString("%1 KB").arg(kb));
  // When the stripe may be chosen the list starts at the first size; otherwise it is locked on the
  // size in force.
  stripe_->setCurrentIndex(row.stripe_enabled ? 0 : logic_->stripe_index);
  stripe_->setEnabled(row.stripe_enabled);
  cache_line_->clear();
  cache_line_->addItem(QString("%1 KB").arg(TheControllerDescription().CurrentStripeSize));
  raid_->clear();
  int at = 0;
  for (uint8_t code : row.raids) {
    // The count is taken before the item is added, so it is that item's index. With codes 0, 1, 5
    // and row.raid 5, at becomes 2. A level not in the list leaves the first one chosen.
    if (code == row.raid) at = raid_->count();
    raid_->addItem(common::RaidLevelName(code));
  }
  raid_->setCurrentIndex(at);
  utilisation_->setText(QString("%1%").arg(row.utilisation));
  physical_->setText(Mb(row.physical_mb));
  logical_->setText(Mb(row.logical_mb));
}

// Free space opens the editing row and Add Drive; a drive in use allows deletion alone; no
// selection turns both off. When Select refuses the row, the page stays as it was.
void CLogDrvConfRnd::RowClicked(int row) {
  if (!logic_->Select(row)) return;
  if (!logic_->HasSelection()) {
    ClearEditRow();
  } else if (logic_->SelectedIsFree()) {
    ShowEditRow();
    add_->setEnabled(true);
    delete_->setEnabled(false);
  } else {
    ClearEditRow();
    delete_->setEnabled(true);
  }
  ShowAll();
}

// Plans a drive from the editing row. An empty number list passes 0 as the number. On refusal the
// texts stay as typed and the focus goes to the capacity box last entered, which eventFilter
// recorded in last_box.
void CLogDrvConfRnd::OnAddDrive() {
  const uint32_t number = number_->currentIndex() < 0 ? 0 : number_->currentData().toUInt();
  if (!logic_->AddDrive(logical_->text().toStdString(), physical_->text().toStdString(), number, BoxRaid(),
                        write_cache_->isChecked(), init_->isChecked(), stripe_->currentIndex(),
                        ArraysPage().Logic().logical, stripe_table_)) {
    App().ShowBox(kInvalidCapacityText, plat::BoxIcon::Warning);
    (logic_->last_box == 1 ? logical_ : physical_)->setFocus();
    return;
  }
  // Nonzero when the engine has a stripe size to hand over. With 64, the three sizes of the
  // controller description become 64; zeroing it afterwards keeps a later drive from writing it
  // again.
  if (logic_->chosen_stripe_kb) {
    ControllerDescription &d = TheControllerDescription();
    d.ControllerStripeSize = d.SavedStripeSize = d.CurrentStripeSize = logic_->chosen_stripe_kb;
    logic_->chosen_stripe_kb = 0;
  }
  ClearEditRow();
  if (App().Engine().Wizard().wizard_mode != kWizardAdd) clear_->setEnabled(true);
  ShowAll();
}

// Entering a capacity box records it in last_box; leaving it works out the other box for the level
// shown. No result leaves the other box untouched, and without a selection nothing is computed.
// The event still goes to the base class, so the boxes handle their focus as usual.
bool CLogDrvConfRnd::eventFilter(QObject *watched, QEvent *event) {
  const bool logical = watched == logical_, physical = watched == physical_;
  if ((logical || physical) && event->type() == QEvent::FocusIn) {
    logic_->last_box = logical ? 1 : 0;
  } else if ((logical || physical) && event->type() == QEvent::FocusOut && logic_->HasSelection()) {
    if (logical) {
      if (auto p = logic_->LogicalBoxLeft(logical_->text().toStdString(), BoxRaid())) physical_->setText(Mb(*p));
    } else if (auto l = logic_->PhysicalBoxLeft(physical_->text().toStdString(), BoxRaid())) {
      logical_->setText(Mb(*l));
    }
  }
  return CWizardPage::eventFilter(watched, event);
}

} // namespace san
