/*
 * Lets the user plan logical drives by hand: a scrolled list of eight rows shows the plan, and a
 * "New" row below it adds to it. The widgets hold little state of their own; LogDrvConfLogic edits
 * the engine's logical drive table, reaching the controller data and the Disk Arrays page through
 * callbacks given to it at construction. After each change the handlers call ShowAll, which
 * redraws the rows, the scroll bar, the buttons and the New row from that logic. A separate dialog
 * marks existing drives for deletion, and the page trims them once it is accepted.
 */
#include "clients/san/wizard/log_drv_conf.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

#include "clients/common/shell/context_help.h"
#include "clients/common/engine/raid_arithmetic.h"
#include "clients/common/shell/text_fit.h"
#include "clients/san/card/card_model.h"
#include "clients/san/card/card_window.h"
#include "clients/san/card/item_drawing.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/shell_images.h"
#include "clients/san/wizard/drive_windows.h"
#include "clients/san/wizard/raid_sheet.h"
#include "clients/san/wizard/stripe_combos.h"

namespace san {
namespace {

constexpr uint32_t kLogDrvConfHelp[] = {1570, 132384, 1662, 132385, 347, 132386, 483, 132387, 448, 132388,
                                        2,    132389, 1673, 132390, 520, 132391, 85,  132392, 87,  132393,
                                        521,  132394, 1726, 132395, 534, 132396, 543, 132397, 0};

// The list rows' controls: number, name, logical, init, write cache,
// stripe, cache line, RAID, utilisation, physical.
constexpr std::array<std::array<int, 10>, 8> kRowIds = {{
    {518, 519, 84, 1718, 1476, 525, 535, 1479, 1480, 89},
    {473, 474, 299, 1719, 470, 527, 536, 442, 1481, 91},
    {485, 487, 294, 1720, 490, 528, 537, 444, 1482, 92},
    {493, 494, 86, 1721, 498, 529, 538, 445, 1483, 93},
    {501, 502, 296, 1722, 506, 530, 539, 446, 1484, 95},
    {509, 510, 88, 1723, 514, 531, 540, 447, 1485, 96},
    {1493, 1495, 297, 1724, 1503, 532, 541, 451, 1511, 97},
    {94, 1496, 90, 1725, 1504, 1501, 542, 455, 1512, 99},
}};

QString Mb(uint64_t mb) { return QString::number(qulonglong(mb)); }

CCardSplitter *ControllerWindow() { return dynamic_cast<CCardSplitter *>(App().m_pControllerWnd.data()); }

// Stores each RAID code as item data, so callers read the code and not the position. Taking
// count() before addItem gives the index the item is about to get: codes 0, 1, 5 with 5 selected
// yield index 2. A selected code that is not in the list falls back to the first item, and an
// empty list leaves index -1, which OnAddDrive checks for.
void FillRaids(QComboBox &box, const std::vector<uint8_t> &codes, uint8_t selected) {
  box.clear();
  int at = 0;
  for (uint8_t c : codes) {
    if (c == selected) at = box.count();
    box.addItem(common::RaidLevelName(c), int(c));
  }
  box.setCurrentIndex(codes.empty() ? -1 : at);
}

} // namespace

CLogDrvIconWnd::CLogDrvIconWnd(QWidget *parent) : QLabel(parent) { setFixedSize(33, 18); }

void CLogDrvIconWnd::SetNew(bool flag) {
  is_new = flag;
  update();
}

void CLogDrvIconWnd::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QImage picture = ItemBitmap(is_new ? kBitmapNewLogicalDrive : kBitmapLogicalDrive);
  p.drawImage((width() - picture.width()) / 2, 0, picture);
}

// Wires the logic to its callbacks first, because the widgets' handlers use logic_, then builds
// the list rows, the New row and the buttons. The callbacks may capture the page, as they are
// moved into the logic that the page owns.
CLogDrvConf::CLogDrvConf(CRaidSheet &sheet) : CWizardPage(sheet, "CLogDrvConf", "3. Logical Drives") {
  ControllerDescription &d = TheControllerDescription();
  LogDrvConfPorts ports;
  ports.enable_apply = [this](bool on) { Sheet().EnableApply(on); };
  // Mode 1 rebuilds the Disk Arrays page's lists from the engine, that is from the plan being
  // edited. Any other value goes back to what the controller reports.
  ports.reload_arrays_page = [this](int how) {
    CDrvGroup &page = ArraysPage();
    DiskArraysLogic &l = page.Logic();
    ConfigEngine &e = App().Engine();
    if (how == 1) {
      l.arrays.DeleteAll();
      l.arrays.LoadFromEngine(e.DriveGroups(), ControllerCells());
      l.logical.LoadFromEngine(e.LogicalDriveEntries(), e.Wizard().ExistingLogicalDriveCount);
      // The unused list depends on both the groups and the spares of the engine, so it has to be
      // reloaded together with the arrays.
      l.unused.LoadFromCellsOutsideGroups(ControllerCells(), e.DriveGroups(), e.Spares());
      return;
    }
    l.arrays.LoadFromController(ControllerArrays());
    l.unused.LoadFromCells(ControllerCells(), e.Wizard().wizard_mode);
    // Only the logical drive list needs the controller window; without one it keeps its present
    // content while the other two lists are still reloaded.
    if (CCardSplitter *window = ControllerWindow())
      l.logical.LoadFromControllerView(window->cardView->Model().ldItems, TheControllerDescription().ControllerLogicalDriveCount);
  };
  ports.copy_controller_drives = [] {
    if (CCardSplitter *window = ControllerWindow()) window->CopyLogicalDrivesToEngine();
  };
  ports.controller_drive_count = [] { return int(TheControllerDescription().ControllerLogicalDriveCount); };
  ports.stripe_sizes = [] {
    const ControllerDescription &c = TheControllerDescription();
    return std::pair<uint32_t, uint32_t>{c.ControllerStripeSize, c.SavedStripeSize};
  };
  // All three stripe sizes move together, so that later readers of the controller description
  // agree whichever of them they use.
  ports.choose_stripe = [](uint32_t kb) {
    ControllerDescription &c = TheControllerDescription();
    c.ControllerStripeSize = c.SavedStripeSize = c.CurrentStripeSize = kb;
  };
  logic_ = std::make_unique<LogDrvConfLogic>(App().Engine(), d.MaxLogicalDrives, std::move(ports));
  // At most four sizes are taken, whatever the count says: 6 gives four entries and -1 gives none.
  // Code that indexes stripe_table therefore has to allow for an empty table.
  logic_->stripe_table.assign(d.StripeSizeTable.begin(),
                              d.StripeSizeTable.begin() + std::clamp(d.StripeSizeCount, 0, 4));

  auto *grid = new QGridLayout;
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(2);
  const char *titles[] = {"Drive No.",     "Logical Drives",       "RAID Level",  "Logical",     "Physical",
                          "Capacity Utilization", "Write Cache", "Init Drive?", "Stripe Size", "Cache Size"};
  for (int c = 0; c < 10; ++c) grid->addWidget(new QLabel(titles[c], this), 1, c);
  auto *capacity = new QLabel("Capacity (MB)", this);
  grid->addWidget(capacity, 0, 3, 1, 2, Qt::AlignHCenter);
  auto line = [this](int id, bool read_only) {
    auto *e = Named(new QLineEdit(this), id);
    e->setReadOnly(read_only);
    e->setFixedWidth(64);
    return e;
  };
  // These eight rows are a fixed window on the list. They are made once and hidden, and ShowAll
  // decides which drive each of them shows.
  for (int r = 0; r < 8; ++r) {
    const auto &ids = kRowIds[size_t(r)];
    Row &row = rows[size_t(r)];
    row.number = Named(new QLabel(this), ids[0]);
    row.icon = Named(new CLogDrvIconWnd(this), ids[1]);
    row.logical = line(ids[2], true);
    row.init = Named(new QCheckBox(this), ids[3]);
    row.init->setEnabled(false);
    row.write_cache = Named(new QCheckBox(this), ids[4]);
    row.stripe = Named(new QLabel(this), ids[5]);
    row.cache_line = Named(new QLabel(this), ids[6]);
    row.raid = Named(new QComboBox(this), ids[7]);
    common::FitComboToRaidLevels(*row.raid);
    row.raid->setEnabled(false);
    row.utilisation = Named(new QLabel(this), ids[8]);
    row.physical = line(ids[9], true);
    // This is the order on screen and must match the titles above. It differs from the order of
    // the ids in kRowIds, so a new column needs a change in all three places.
    QWidget *cells[] = {row.number, row.icon,        row.raid, row.logical, row.physical,
                        row.utilisation, row.write_cache, row.init, row.stripe, row.cache_line};
    for (int c = 0; c < 10; ++c) {
      grid->addWidget(cells[c], 2 + r, c);
      cells[c]->hide();
    }
    // The handler passes the row on screen, not the drive's index in the table; ShowAll puts entry
    // top + r into row r. It uses clicked and not toggled, so the setChecked call in ShowRow does
    // not write back to the plan.
    connect(row.write_cache, &QCheckBox::clicked, this, [this, r](bool on) { logic_->SetWriteBack(r, on); });
  }
  bar_ = Named(new QScrollBar(Qt::Vertical, this), 472);
  bar_->hide();
  grid->addWidget(bar_, 2, 10, 8, 1);
  connect(bar_, &QScrollBar::valueChanged, this, [this](int value) {
    // The last full window starts at count - 8: with 11 drives top stops at 3, and with 8 or fewer
    // it stays 0.
    logic_->top = std::clamp(value, 0, std::max(0, logic_->count - 8));
    ShowAll();
  });
  // The "New" row.
  grid->addWidget(Named(new QLabel("New", this), 1473), 10, 0);
  reset_ = Named(new QPushButton("Reset", this), 1673);
  reset_->setAutoDefault(false);
  grid->addWidget(reset_, 10, 1);
  new_raid_ = Named(new QComboBox(this), 520);
  common::FitComboToRaidLevels(*new_raid_);
  grid->addWidget(new_raid_, 10, 2);
  new_logical_ = line(85, false);
  grid->addWidget(new_logical_, 10, 3);
  new_physical_ = line(87, false);
  grid->addWidget(new_physical_, 10, 4);
  new_utilisation_ = Named(new QLabel(this), 526);
  grid->addWidget(new_utilisation_, 10, 5);
  new_write_cache_ = Named(new QCheckBox(this), 521);
  grid->addWidget(new_write_cache_, 10, 6);
  new_init_ = Named(new QCheckBox(this), 1726);
  grid->addWidget(new_init_, 10, 7);
  new_stripe_ = Named(new QComboBox(this), 534);
  grid->addWidget(new_stripe_, 10, 8);
  new_cache_line_ = Named(new QComboBox(this), 543);
  grid->addWidget(new_cache_line_, 10, 9);
  FillStripeCacheCombos(*new_stripe_, *new_cache_line_);
  // The filter sees the focus enter and leave the two capacity boxes, which is how eventFilter
  // keeps them in step.
  new_logical_->installEventFilter(this);
  new_physical_->installEventFilter(this);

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
  delete_drives_ = button("Delete Drives...", 1943);
  delete_drives_->hide();
  auto *save = button("Save to File", 448);
  save->hide();
  save->setEnabled(false);
  buttons->addStretch();
  grid->addLayout(buttons, 11, 0, 1, 11);
  grid->setRowStretch(12, 1);
  auto *apply = Named(new QPushButton("Apply", this), 483);
  apply->setAutoDefault(false);
  AddButtons(true, true, apply);
  apply->hide();
  // Inserting at position 0 puts the grid above what the page layout already holds. The cast
  // requires that layout to be a box layout.
  static_cast<QBoxLayout *>(layout())->insertLayout(0, grid, 1);

  connect(add_, &QPushButton::clicked, this, [this] { OnAddDrive(); });
  connect(delete_, &QPushButton::clicked, this, [this] {
    // The Disk Arrays page has its own list of the logical drives, so it is reloaded from the
    // engine after the deletion.
    logic_->DeleteDrive();
    ArraysPage().Logic().logical.LoadFromEngine(App().Engine().LogicalDriveEntries(),
                                                App().Engine().Wizard().ExistingLogicalDriveCount);
    ShowAll();
  });
  connect(clear_, &QPushButton::clicked, this, [this] {
    logic_->ClearAll();
    ShowAll();
  });
  // Recomputes the whole New row from the logic, which discards any capacities typed but not
  // added.
  connect(reset_, &QPushButton::clicked, this, [this] { ShowNewRow(); });
  // Accepting the dialog writes the marks into the engine's table; only then can TrimDeleted act
  // on them. A cancelled dialog returns before either the plan or the list changes.
  connect(delete_drives_, &QPushButton::clicked, this, [this] {
    CDeleteLogDrvDlg dialog(logic_->count, this);
    if (App().RunDialog(dialog) != QDialog::Accepted) return;
    logic_->TrimDeleted();
    ShowAll();
  });
  // The activated signal comes only from a choice by the user, so refilling the combo in
  // ShowNewRow does not run OnRaidChosen.
  connect(new_raid_, QOverload<int>::of(&QComboBox::activated), this, [this] { OnRaidChosen(); });
  connect(new_stripe_, QOverload<int>::of(&QComboBox::activated), this,
          [this] { FollowStripeSelection(*new_stripe_, *new_cache_line_); });
  connect(apply, &QPushButton::clicked, this, [this] { ArraysPage().CommitArrays(*this, logic_->count); });
  connect(save, &QPushButton::clicked, this, [] { App().PostCommand(cmd::kSaveConfiguration); });
  new common::ContextHelp(this, kLogDrvConfHelp,
                          [](const plat::HelpRequest &request) { return App().DoWinHelp(request); });
}

CLogDrvConf::~CLogDrvConf() = default;

// Relies on the sheet holding a CDrvGroup under this page id, since the downcast is unchecked.
CDrvGroup &CLogDrvConf::ArraysPage() const { return *static_cast<CDrvGroup *>(Sheet().Page(WizardPage::kDrvGroup)); }

// Settles the stripe and cache line indices before Activate and ShowAll, because the rows are
// drawn from them. When the refresh value is 3 and the drive failure check aborts the wizard, it
// returns early and nothing is loaded or drawn.
void CLogDrvConf::OnSetActive() {
  CWizardPage::OnSetActive();
  CClientApp &app = App();
  const WizardState &w = app.Engine().Wizard();
  const int mode = w.wizard_mode;
  clear_->setVisible(!logic_->ExpansionMode());
  if (w.LdPageRefresh == 3 && app.AbortWizardOnDriveFailure()) return;
  // With refresh value 1 the indices are derived from the sizes already in the controller
  // description. Any other value loads the stripe size over the server connection data first.
  if (w.LdPageRefresh != 1) {
    int stripe = 0, cache_line = 0;
    LoadControllerStripeSize(app.Connection(), TheControllerDescription(), &app.Engine().Wizard(), &stripe,
                             &cache_line);
    logic_->stripe_index = stripe;
    logic_->cache_line_index = cache_line;
  } else {
    SelectControllerStripeIndex(TheControllerDescription(), &logic_->stripe_index, &logic_->cache_line_index);
  }
  (void)mode;
  logic_->Activate();
  ShowAll();
}

// Fills one screen row from entry i of the engine's table; the caller must keep i below the
// logic's count.
void CLogDrvConf::ShowRow(int i, Row &row) {
  const LogicalDriveEntry &e = App().Engine().LogicalDriveEntries()[size_t(i)];
  QWidget *rest[] = {row.icon, row.logical, row.init, row.write_cache, row.stripe,
                     row.cache_line, row.raid, row.utilisation, row.physical};
  row.number->show();
  // An entry with mark 4 shows nothing but its number, and that is the list index i, not the
  // number stored in the entry.
  if (e.delete_mark == 4) {
    row.number->setText(QString::number(i));
    for (QWidget *w : rest) w->hide();
    return;
  }
  // The row may have shown a marked entry or been hidden before the last scroll, so every cell is
  // shown again.
  for (QWidget *w : rest) w->show();
  row.number->setText(QString::number(e.number));
  // Entries from the existing count upwards belong to the plan: with 2 existing drives, entries 0
  // and 1 get the ordinary picture and entry 2 the new one.
  row.icon->SetNew(i >= App().Engine().Wizard().ExistingLogicalDriveCount);
  // Sizes are kept in units of which 2048 make one MB, so 4194304 shows as 2048. The shift drops
  // any remainder.
  row.logical->setText(Mb(e.logical_size >> 11));
  row.physical->setText(Mb(e.physical_size >> 11));
  row.write_cache->setChecked(e.write_back != 0);
  row.init->setChecked(e.initialise != 0);
  const auto &table = logic_->stripe_table;
  // An empty table shows 0 KB; otherwise the index is pulled into the table's range before use.
  const uint16_t stripe = table.empty() ? 0 : table[size_t(std::clamp(logic_->stripe_index, 0, int(table.size()) - 1))];
  row.stripe->setText(QString("%1 KB").arg(stripe));
  // Index 2 means a cache line as large as the stripe, and any other index means 8 KB: with a 64
  // KB stripe the label reads 64 KB or 8 KB.
  row.cache_line->setText(QString("%1 KB").arg(logic_->cache_line_index == 2 ? stripe : 8));
  FillRaids(*row.raid, AllowedRaidCodes(e), e.raid);
  // In expansion mode the figure follows from the RAID level and the member count. Otherwise it is
  // logical over physical, in 64 bits so that the product with 100 cannot overflow: 3000 of 4000
  // gives 75, and 2 of 3 gives 66. A physical size of zero gives 0 instead of a division by zero.
  const double util = logic_->ExpansionMode()
                          ? common::CapacityUtilization(e.raid, logic_->FreeSpaceMemberCount)
                          : (e.physical_size ? double(uint64_t(e.logical_size) * 100 / e.physical_size) : 0);
  row.utilisation->setText(QString("%1%").arg(int(util)));
}

// Puts the logic's proposal for the next drive into the New row. The RAID code and utilisation are
// stored back in the logic, so that it agrees with what the row displays.
void CLogDrvConf::ShowNewRow() {
  const LogDrvConfLogic::NewRow n = logic_->NewRowState();
  logic_->raid_code = n.raid;
  logic_->utilisation = n.utilisation;
  new_physical_->setText(Mb(n.free_mb));
  new_logical_->setText(Mb(n.logical_mb));
  new_utilisation_->setText(QString("%1%").arg(int(n.utilisation)));
  for (QWidget *w : {static_cast<QWidget *>(new_raid_), static_cast<QWidget *>(new_write_cache_),
                     static_cast<QWidget *>(new_init_)})
    w->setEnabled(n.enabled);
  add_->setEnabled(n.enabled);
  new_logical_->setEnabled(n.capacity_enabled);
  new_physical_->setEnabled(n.capacity_enabled);
  reset_->setEnabled(n.capacity_enabled);
  new_write_cache_->setChecked(n.write_back != 0);
  // Initialising is cleared each time the row is shown, so it has to be asked for anew for every
  // drive.
  new_init_->setChecked(false);
  SetStripeCombos(*new_stripe_, *new_cache_line_, logic_->stripe_index, !n.stripe_enabled);
  FillRaids(*new_raid_, n.raids, n.raid);
}

// ShowRows comes first because it supplies the scroll bar's state, which is applied before the
// rows are drawn from top. Rows past the end of the list are hidden whole.
void CLogDrvConf::ShowAll() {
  const ScrollBarState bar = logic_->ShowRows();
  {
    // Both setRange and setValue can emit valueChanged, whose handler calls ShowAll again;
    // blocking the signals prevents that recursion.
    const QSignalBlocker block(bar_);
    bar_->setRange(0, bar.maximum);
    bar_->setValue(logic_->top);
    bar_->setVisible(bar.shown);
  }
  for (int r = 0; r < 8; ++r) {
    Row &row = rows[size_t(r)];
    // With top at 3, the last screen row shows entry 10.
    const int i = logic_->top + r;
    if (i < logic_->count) {
      ShowRow(i, row);
      continue;
    }
    for (QWidget *w : {static_cast<QWidget *>(row.number), static_cast<QWidget *>(row.icon),
                       static_cast<QWidget *>(row.logical), static_cast<QWidget *>(row.init),
                       static_cast<QWidget *>(row.write_cache), static_cast<QWidget *>(row.stripe),
                       static_cast<QWidget *>(row.cache_line), static_cast<QWidget *>(row.raid),
                       static_cast<QWidget *>(row.utilisation), static_cast<QWidget *>(row.physical)})
      w->hide();
  }
  delete_->setEnabled(logic_->DeleteEnabled());
  clear_->setEnabled(logic_->ClearAllEnabled());
  delete_drives_->setEnabled(logic_->DeleteDrivesEnabled());
  ShowNewRow();
}

// Passes the text of both boxes to the logic, which works out the capacities for the chosen level,
// and shows the result in place of what was typed.
void CLogDrvConf::OnRaidChosen() {
  const uint8_t code = uint8_t(new_raid_->currentData().toInt());
  new_init_->setEnabled(true);
  const LogDrvConfLogic::Boxes boxes =
      logic_->ChooseRaid(code, new_logical_->text().toStdString(), new_physical_->text().toStdString());
  new_utilisation_->setText(QString("%1%").arg(int(logic_->utilisation)));
  new_logical_->setText(Mb(boxes.logical));
  // In expansion mode the physical capacity is not altered by the RAID level, so its box keeps its
  // text.
  if (!logic_->ExpansionMode()) new_physical_->setText(Mb(boxes.physical));
}

// Hands the New row to the logic, which either takes the drive into the plan or refuses it. With
// no RAID level selected, code 0 is passed.
void CLogDrvConf::OnAddDrive() {
  const uint8_t raid = new_raid_->currentIndex() < 0 ? 0 : uint8_t(new_raid_->currentData().toInt());
  if (!logic_->AddDrive(new_logical_->text().toStdString(), new_physical_->text().toStdString(), raid,
                        new_write_cache_->isChecked(), new_init_->isChecked(), new_stripe_->currentIndex())) {
    // After a refusal the focus returns to the capacity box used last, where a last_box of 1 means
    // the logical one. The typed values stay, as nothing is redrawn.
    App().ShowBox(kInvalidCapacityText, plat::BoxIcon::Warning);
    (logic_->last_box == 1 ? new_logical_ : new_physical_)->setFocus();
    return;
  }
  if (logic_->count == 1 && !logic_->stripe_table.empty()) {
    new_cache_line_->clear();
    new_cache_line_->addItem(QString("%1 KB").arg(logic_->stripe_table[size_t(logic_->stripe_index)]));
  }
  ArraysPage().Logic().logical.LoadFromEngine(App().Engine().LogicalDriveEntries(),
                                              App().Engine().Wizard().ExistingLogicalDriveCount);
  ShowAll();
}

// Makes the two capacity boxes take turns: while one has the focus the other is disabled, and on
// leaving, the other is recalculated from it. The event then goes on to the base class, so normal
// focus handling is not cut off.
bool CLogDrvConf::eventFilter(QObject *watched, QEvent *event) {
  const bool logical = watched == new_logical_, physical = watched == new_physical_;
  if ((logical || physical) && event->type() == QEvent::FocusIn) {
    logic_->last_box = logical ? 1 : 0;
    (logical ? new_physical_ : new_logical_)->setEnabled(false);
  } else if ((logical || physical) && event->type() == QEvent::FocusOut) {
    // The other box is opened again only outside expansion mode and while the logic allows
    // capacities to be entered. If the logic returns no value for the text, the other box keeps
    // its content.
    const bool capacity = !logic_->ExpansionMode() && logic_->NewRowState().capacity_enabled;
    (logical ? new_physical_ : new_logical_)->setEnabled(capacity);
    if (logical) {
      if (auto p = logic_->LogicalBoxLeft(new_logical_->text().toStdString())) new_physical_->setText(Mb(*p));
    } else if (auto l = logic_->PhysicalBoxLeft(new_physical_->text().toStdString())) {
      new_logical_->setText(Mb(*l));
    }
  }
  return CWizardPage::eventFilter(watched, event);
}

// ---- CDeleteLogDrvDlg ----

CDeleteLogDrvDlg::CDeleteLogDrvDlg(int count, QWidget *parent)
    : QDialog(parent), list(App().Engine().LogicalDriveEntries(), count) {
  // Clicks change only the marks and totals in list. The engine's logical drive table receives
  // them in accept, which Cancel does not reach.
  setObjectName("CDeleteLogDrvDlg");
  setWindowTitle("Delete Logical Drives");
  auto *layout = new QVBoxLayout(this);
  view = new QTreeWidget(this);
  view->setObjectName("idc1971");
  view->setRootIsDecorated(false);
  const QStringList titles = {"Delete?", "Drive No.", "RAID Level", "Logical Size (MB)", "Physical Size (MB)"};
  view->setHeaderLabels(titles);
  const int w = fontMetrics().averageCharWidth();
  const int widths[] = {7, 9, 11, 16, 17};
  // The widths in average characters, at least what each title needs;
  // the list shows every column whole.
  for (int c = 0; c < 5; ++c) view->setColumnWidth(c, widths[c] * w);
  common::FitColumnsToHeaders(*view);
  common::ShowAllColumns(*view);
  // The pictures are indexed by a row's mark, so a mark must be 0 for unmarked or 1 for marked.
  const QIcon marks[] = {QIcon(QPixmap::fromImage(ItemBitmap(kBitmapUnmarked))),
                         QIcon(QPixmap::fromImage(ViewBitmap(677)))};
  for (const DeleteRow &r : list.rows) {
    auto *item = new QTreeWidgetItem(view);
    item->setText(1, QString::number(r.number));
    // The stored code can carry further bits beside the level, so it is masked before the name is
    // looked up.
    item->setText(2, common::RaidLevelName(r.raid & common::kRaidCodeMask));
    item->setText(3, Mb(r.logical_mb));
    item->setText(4, Mb(r.physical_mb));
    item->setIcon(0, marks[r.mark]);
  }
  layout->addWidget(view);
  auto *totals = new QGridLayout;
  auto total = [&](const char *label, int id, int row) {
    totals->addWidget(new QLabel(label, this), row, 0);
    auto *box = new QLineEdit(this);
    box->setObjectName(QString("idc%1").arg(id));
    box->setReadOnly(true);
    totals->addWidget(box, row, 1);
    // The first total is a number of drives and gets no unit; the two sizes below it do.
    if (row) totals->addWidget(new QLabel("MB", this), row, 2);
  };
  total("Drives:", 1690, 0);
  total("Logical Size:", 1731, 1);
  total("Physical Size:", 1975, 2);
  layout->addWidget(new QLabel("Total Deleted Drives", this));
  layout->addLayout(totals);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  auto *ok = new QPushButton("OK", this);
  ok->setObjectName("idc1");
  ok->setDefault(true);
  auto *cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("idc2");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // accept is virtual, so this connection reaches the override below and the marks are applied.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The pictures are captured by value, because the local array is gone once the constructor
  // returns.
  connect(view, &QTreeWidget::itemClicked, this, [this, marks](QTreeWidgetItem *item) {
    const int row = view->indexOfTopLevelItem(item);
    list.Toggle(row);
    // The picture is taken from the mark after the toggle, so it shows what the list really holds.
    if (row >= 0 && row < int(list.rows.size())) item->setIcon(0, marks[list.rows[size_t(row)].mark]);
    item->setSelected(false);
    ShowTotals();
  });
  ShowTotals();
}

// The three boxes are looked up by name and used without a check, so the constructor calls this
// only after creating them.
void CDeleteLogDrvDlg::ShowTotals() {
  findChild<QLineEdit *>("idc1690")->setText(QString::number(list.drives));
  findChild<QLineEdit *>("idc1731")->setText(Mb(list.logical_mb));
  findChild<QLineEdit *>("idc1975")->setText(Mb(list.physical_mb));
}

// The marks go into the engine's table before the dialog closes, since the page trims the marked
// drives as soon as the modal run returns.
void CDeleteLogDrvDlg::accept() {
  list.Apply(App().Engine().LogicalDriveEntries());
  QDialog::accept();
}

} // namespace san
