/*
 * Lets the user plan logical drives on a chosen disk array: an edit row describes the next drive,
 * and eight rows below it show a scrolling part of the plan. The plan's state sits in logic_,
 * which OnSetActive creates on first entry and again when the wizard's mode changes; until then
 * the handlers return at once. A handler typically changes logic_ and calls Show, which refills
 * the widgets from it, so text not yet handed to logic_ is lost on a redraw. The plan is stored
 * when the page is left and before Apply commits it.
 */
#include "clients/host/wizard/logical_drives_page.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/common/shell/text_fit.h"
#include "clients/host/card/card_view.h"
#include "clients/host/engine/assist_settings.h"
#include "clients/host/engine/capacity.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/engine/wizard_modes.h"
#include "clients/host/engine/wizard_record.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/wizard/assisted_pages.h"
#include "clients/host/wizard/raid_sheet.h"
#include "protocol/kivs_passthru.h"

namespace host {
namespace {

// Visible rows, not a limit on the plan: longer plans scroll. The id table below has one line for
// each of them.
constexpr int kRows = 8;
// Bytes of the connection's reply that StartLogic hands to the drive number pool.
constexpr size_t kXlddMapBytes = 12;
// Help of the page's controls (launcher/kiv2cl_help.def).
constexpr uint32_t kHelpLogicalDrives = 0x000202F9;
constexpr uint32_t kLogicalDrivesHelp[] = {2554, kHelpLogicalDrives, 2553, kHelpLogicalDrives, 520, kHelpLogicalDrives,
                                           85,   kHelpLogicalDrives, 87,   kHelpLogicalDrives, 1570, kHelpLogicalDrives,
                                           1662, kHelpLogicalDrives, 347,  kHelpLogicalDrives, 483, kHelpLogicalDrives,
                                           0,    0};

// The row controls' ids: label, icon, logical, init, write, stripe, cache, RAID, utilisation, physical.
constexpr int kRowIds[kRows][10] = {
    {518, 519, 84, 1718, 1476, 525, 535, 1479, 1480, 89},   {473, 474, 299, 1719, 470, 527, 536, 442, 1481, 91},
    {485, 487, 294, 1720, 490, 528, 537, 444, 1482, 92},    {493, 494, 86, 1721, 498, 529, 538, 445, 1483, 93},
    {501, 502, 296, 1722, 506, 530, 539, 446, 1484, 95},    {509, 510, 88, 1723, 514, 531, 540, 447, 1485, 96},
    {1493, 1495, 297, 1724, 1503, 532, 541, 451, 1511, 97}, {94, 1496, 90, 1725, 1504, 1501, 542, 455, 1512, 99}};

// Returns the widget under its own type, so it can be created, named and stored in one expression.
template <class W> W *Named(W *w, int id) {
  w->setObjectName(QString("idc%1").arg(id));
  return w;
}

// A share shown to the nearest percent: a mirror whose logical size was
// read in whole MB still shows 50%.
QString Percent(double value) { return QString("%1%").arg(std::lround(std::max(value, 0.0))); }

} // namespace

// ---- The array selector ----

CArraySelectCombo::CArraySelectCombo(const ItemFonts &fonts, QWidget *parent) : QComboBox(parent), fonts_(fonts) {
  setItemDelegate(new Delegate(fonts, this));
}

// Keeps the vector's order, so a position in the combo is also a position in logic_->arrays.
// Clearing drops the selection, which is why Show sets the index after calling this.
void CArraySelectCombo::Fill(const std::vector<ArrayChoice> &arrays) {
  clear();
  for (const ArrayChoice &a : arrays) {
    addItem(QString("A%1").arg(a.number));
    // Flag read back by the delegate's paint. An array without a model counts as not shared.
    setItemData(count() - 1, a.model && a.model->shared_channel != 0, Qt::UserRole);
  }
}

// A shared array keeps its highlight font even while selected, but the selection's text colour
// wins over the highlight colour. Saving and restoring the painter keeps this font and pen from
// reaching the next item.
void CArraySelectCombo::Delegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const {
  const bool shared = index.data(Qt::UserRole).toBool();
  const bool selected = option.state & QStyle::State_Selected;
  p->save();
  p->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
  p->setFont(shared ? fonts_.highlight : fonts_.normal);
  p->setPen(selected ? option.palette.highlightedText().color()
                     : (shared ? QColor::fromRgb(kHighlightRgb) : option.palette.text().color()));
  p->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
  p->restore();
}

CLdRowIconStatic::CLdRowIconStatic(CLogDrvConfRnd &page, int row, QWidget *parent)
    : CLdIconStatic(true, parent), page_(page), row_(row) {}

// Other buttons are ignored. row_ is the position on screen, 0 to 7, and is passed on without
// first_row added.
void CLdRowIconStatic::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::RightButton) page_.SelectRow(row_);
}

// ---- The page ----

CLogDrvConfRnd::CLogDrvConfRnd(CRaidSheet &sheet) : CRaidPage(sheet, "CLogDrvConfRnd", "3. Logical Drives") {
  // The fonts must be chosen before Build runs, because Build passes them to the array selector.
  if (CCardView *view = sheet.View())
    fonts_ = view->Fonts().device;
  else
    fonts_ = MakeItemFonts(11);
  Build();
  InstallHelp(kLogicalDrivesHelp);
}

CLogDrvConfRnd::~CLogDrvConfRnd() = default;

// Creates the widgets and connections once, before logic_ exists, which is why the handlers test
// it. Grid row 0 holds the headings, row 1 the edit row and rows 2 to 9 the plan.
void CLogDrvConfRnd::Build() {
  auto *grid = new QGridLayout;
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(2);
  auto *top = new QHBoxLayout;
  top->addWidget(new QLabel("Disk Array", this));
  selector_ = Named(new CArraySelectCombo(fonts_, this), 2554);
  top->addWidget(selector_);
  top->addStretch();
  Body()->addLayout(top);
  const char *headings[] = {"Drive No.", "", "RAID Level", "Logical (MB)", "Physical (MB)", "Capacity Utilization",
                            "Write Cache", "Init Drive?", "Stripe Size", "Cache Size"};
  // The order of the headings must match the column numbers used for the edit row and the plan
  // rows below.
  for (int c = 0; c < 10; ++c) {
    auto *h = new QLabel(headings[c], this);
    h->setWordWrap(true);
    grid->addWidget(h, 0, c);
  }
  // The edit row.
  number_ = Named(new QComboBox(this), 2553);
  grid->addWidget(number_, 1, 0);
  auto *reset = Named(new QPushButton("Reset", this), 1673);
  // In a dialog an auto-default button can be pressed by Enter; this keeps Enter in a size field
  // from resetting the row.
  reset->setAutoDefault(false);
  grid->addWidget(reset, 1, 1);
  raid_ = Named(new QComboBox(this), 520);
  common::FitComboToRaidLevels(*raid_);
  grid->addWidget(raid_, 1, 2);
  logical_ = Named(new QLineEdit(this), 85);
  physical_ = Named(new QLineEdit(this), 87);
  grid->addWidget(logical_, 1, 3);
  grid->addWidget(physical_, 1, 4);
  utilisation_ = Named(new QLabel(this), 526);
  grid->addWidget(utilisation_, 1, 5);
  write_ = Named(new QCheckBox(this), 521);
  init_ = Named(new QCheckBox(this), 1726);
  grid->addWidget(write_, 1, 6);
  grid->addWidget(init_, 1, 7);
  stripe_ = Named(new QComboBox(this), 534);
  cache_ = Named(new QComboBox(this), 543);
  grid->addWidget(stripe_, 1, 8);
  grid->addWidget(cache_, 1, 9);
  for (int r = 0; r < kRows; ++r) {
    Row &row = rows_[size_t(r)];
    const int *id = kRowIds[r];
    row.number = Named(new QLabel(this), id[0]);
    row.icon = Named(new CLdRowIconStatic(*this, r, this), id[1]);
    row.logical = Named(new QLineEdit(this), id[2]);
    row.init = Named(new QCheckBox(this), id[3]);
    row.write = Named(new QCheckBox(this), id[4]);
    row.stripe = Named(new QComboBox(this), id[5]);
    row.cache = Named(new QComboBox(this), id[6]);
    row.raid = Named(new QComboBox(this), id[7]);
    common::FitComboToRaidLevels(*row.raid);
    row.utilisation = Named(new QLabel(this), id[8]);
    row.physical = Named(new QLineEdit(this), id[9]);
    auto *first = new QHBoxLayout;
    first->addWidget(row.number);
    grid->addLayout(first, r + 2, 0);
    grid->addWidget(row.icon, r + 2, 1);
    grid->addWidget(row.raid, r + 2, 2);
    grid->addWidget(row.logical, r + 2, 3);
    grid->addWidget(row.physical, r + 2, 4);
    grid->addWidget(row.utilisation, r + 2, 5);
    grid->addWidget(row.write, r + 2, 6);
    grid->addWidget(row.init, r + 2, 7);
    grid->addWidget(row.stripe, r + 2, 8);
    grid->addWidget(row.cache, r + 2, 9);
    // Plan rows start locked; Show unlocks the sizes and the level only in Expand Array mode.
    row.logical->setReadOnly(true);
    row.physical->setReadOnly(true);
    // Expand Array: a grown drive's level and size; a refused value
    // shows the drive as it is again.
    connect(row.raid, &QComboBox::activated, this, [this, r](int choice) {
      if (!logic_) return;
      // The level code comes from the item data that Show stored, not from the item's text. Adding
      // first_row turns the screen row into a plan index: row 2 with first_row 3 is entry 5.
      logic_->ChangeRowRaid(logic_->first_row + r, uint8_t(rows_[size_t(r)].raid->itemData(choice).toInt()));
      Show();
    });
    for (const bool logical : {true, false}) {
      QLineEdit *field = logical ? row.logical : row.physical;
      connect(field, &QLineEdit::editingFinished, this, [this, r, field, logical] {
        // editingFinished also fires when a field merely loses the focus, so locked fields have to
        // be turned away here.
        if (!logic_ || field->isReadOnly()) return;
        logic_->ChangeRowSize(logic_->first_row + r, field->text().toStdString(), logical);
        Show();
      });
    }
    row.init->setEnabled(false);
    row.stripe->setEnabled(false);
    row.cache->setEnabled(false);
    row.raid->setEnabled(false);
    // clicked, unlike toggled, fires for the user only, so the setChecked in Show does not come
    // back here.
    connect(row.write, &QCheckBox::clicked, this, [this, r](bool on) {
      if (!logic_) return;
      const int index = logic_->first_row + r;
      if (index >= logic_->planned) return;
      LogicalDriveEntry &entry = Sheet().Workspace().engine->ld_plan[size_t(index)];
      entry.write_policy = on ? 1 : 0;
      // State 1 is what Show draws as a new drive, and it is kept. Any other entry becomes 2, so a
      // changed policy never turns a new drive into an altered one.
      if (entry.state != 1) entry.state = 2;
      logic_->apply_enabled = true;
      Show();
    });
  }
  bar_ = Named(new QScrollBar(Qt::Vertical, this), 472);
  bar_->hide();
  grid->addWidget(bar_, 2, 10, kRows, 1);
  Body()->addLayout(grid);
  Body()->addStretch();

  auto *add = AddButton("Add Drive", 1570);
  auto *remove = AddButton("Delete Drive", 1662);
  auto *clear = AddButton("Clear All", 347);
  Buttons()->addStretch();
  auto *apply = AddButton("Apply", 483);
  AddNavigation(true, false);
  connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(remove, &QPushButton::clicked, this, [this] {
    // A refused deletion changes nothing on screen.
    if (logic_ && logic_->DeleteSelected()) Show();
  });
  connect(clear, &QPushButton::clicked, this, [this] {
    if (!logic_) return;
    logic_->ClearAll();
    Show();
  });
  connect(reset, &QPushButton::clicked, this, [this] {
    if (!logic_) return;
    logic_->Reset();
    Show();
  });
  connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
  // activated reports user choices only, so refilling the combo in Show does not choose an array
  // again.
  connect(selector_, &QComboBox::activated, this, [this](int index) {
    if (!logic_) return;
    logic_->ChooseArray(index);
    Show();
  });
  connect(raid_, &QComboBox::activated, this, [this] { OnRaidChosen(); });
  // valueChanged also fires for changes made by code; Show blocks the bar's signals for that
  // reason.
  connect(bar_, &QScrollBar::valueChanged, this, [this](int value) {
    if (!logic_) return;
    logic_->first_row = value;
    Show();
  });
  logical_->installEventFilter(this);
  physical_->installEventFilter(this);
  connect(logical_, &QLineEdit::editingFinished, this, [this] { OnSizeLeft(true); });
  connect(physical_, &QLineEdit::editingFinished, this, [this] { OnSizeLeft(false); });
}

bool CLogDrvConfRnd::eventFilter(QObject *watched, QEvent *event) {
  // Focus on one size field makes it the one entered last and disables the other.
  if (event->type() == QEvent::FocusIn && (watched == logical_ || watched == physical_)) {
    // Kept so that OnAdd can send the focus back to the field the user worked in after a refusal.
    // The disabled field is enabled again by the next Show if the edit row is usable.
    logical_entered_last_ = watched == logical_;
    (logical_entered_last_ ? physical_ : logical_)->setEnabled(false);
  }
  // The event is only observed here; the field still receives it and takes the focus as usual.
  return CRaidPage::eventFilter(watched, event);
}

// Dereferences the workspace pointers, so the caller must have checked that the workspace is
// complete, as OnSetActive does.
void CLogDrvConfRnd::StartLogic() {
  CClientApp &app = Sheet().App();
  CServerConnection &link = app.Link();
  const ControllerWorkspace w = Sheet().Workspace();
  // Zero means success. The reply is read from the connection's buffer, so the pool is built
  // straight away, before another request could use that buffer.
  const bool ok = link.GetXlddMap() == 0;
  LogDrvNumberPool pool = LogDrvNumberPool::FromMap(
      std::span<const uint8_t>(&link.m_Buffer[proto::kNcmdData], kXlddMapBytes), ok);
  logic_ = std::make_unique<NewerLogicalDrives>(*w.working, *w.wizard, Sheet().arrays_page, app.m_Interaction,
                                                std::move(pool), Sheet().CacheLineKb());
  const int mode = Sheet().Mode();
  QWidget *clear = Control(347);
  // Clear All is hidden while expanding an array and disabled while adding logical drives. Show
  // leaves the button alone in both modes, so what is set here stays.
  clear->setVisible(mode != kWizardExpandArray);
  clear->setEnabled(mode != kWizardAddLogicalDrives);
  // Filled here and not in Show, so the stripe size the user picked survives redraws.
  FillStripeCacheCombos(stripe_, cache_, true);
  stripe_->setCurrentIndex(kStripeIndex64);
  const int cache = Sheet().CacheLineKb() == kCacheLineChoices[1] ? 1 : 0;
  cache_->setCurrentIndex(cache);
}

void CLogDrvConfRnd::OnSetActive() {
  const ControllerWorkspace w = Sheet().Workspace();
  if (!w.complete()) return;
  // When the wizard is aborted, the page stops before touching logic_.
  if (w.wizard->page_entry_action == kPageReread && Sheet().App().AbortWizardOnDriveFailure()) return;
  // Cleared so that a later entry does not repeat the check unless the action is set again.
  w.wizard->page_entry_action = 0;
  // Within one mode the same object serves repeated visits; a changed mode replaces it, along with
  // the edits it held.
  if (!logic_ || Sheet().Mode() != last_mode_) {
    StartLogic();
    last_mode_ = Sheet().Mode();
  }
  logical_entered_last_ = false;
  logic_->Activate();
  Show();
}

bool CLogDrvConfRnd::OnKillActive() {
  // Stores the plan whichever way the page is left; leaving is not refused.
  if (logic_) logic_->StorePlan();
  return true;
}

void CLogDrvConfRnd::SelectRow(int row) {
  if (!logic_) return;
  logic_->SelectRow(row);
  Show();
}

// The edit row's level items carry no data, unlike those of the plan rows, so the code is found
// from the displayed name.
uint8_t CLogDrvConfRnd::ChosenCode() const {
  return uint8_t(common::RaidCodeOfName(raid_->currentText().toStdString().c_str()));
}

// Expects logic_ to exist; Show checks that before the call. Levels, numbers and sizes all come
// from EditRow, so a drive number picked earlier falls back to the first of the refilled list.
void CLogDrvConfRnd::ShowEditRow() {
  const NewerEditRow r = logic_->EditRow();
  raid_->clear();
  for (uint8_t c : r.codes) raid_->addItem(common::RaidLevelName(c));
  raid_->setCurrentText(common::RaidLevelName(r.code));
  number_->clear();
  for (int n : r.numbers) number_->addItem(QString::number(n));
  logical_->setText(QString::number(r.logical_mb));
  physical_->setText(QString::number(r.physical_mb));
  utilisation_->setText(Percent(r.utilisation));
  for (QWidget *c : std::initializer_list<QWidget *>{number_, logical_, physical_, write_, init_, stripe_, raid_})
    c->setEnabled(r.usable);
  // Reset depends on free space alone, so it can stay available while the rest of the edit row is
  // not usable.
  Control(1673)->setEnabled(r.has_space);
  Control(1570)->setEnabled(r.usable);
  // Controllers initialise these levels in the background themselves.
  const bool needs_init = r.code != 0 && r.code != 7;
  // Has to follow the loop above, which enables init_ along with the other controls. Codes 0 and 7
  // are exempt and keep the box as the loop left it.
  if (Sheet().SmartBackgroundInit() && needs_init) {
    init_->setChecked(false);
    init_->setEnabled(false);
  }
}

void CLogDrvConfRnd::Show() {
  if (!logic_) return;
  selector_->Fill(logic_->arrays);
  selector_->setCurrentIndex(logic_->position);
  selector_->setEnabled(!logic_->arrays.empty() && logic_->selector_enabled);
  ShowEditRow();
  const int mode = Sheet().Mode();
  // Highest first row that still fills the window: 11 planned drives give 3, so rows 3 to 10 show
  // at the end. With 8 or fewer it is 0 and the bar is hidden.
  const int last = logic_->planned > kRows ? logic_->planned - kRows : 0;
  {
    // Changing the range can clamp the bar's value and emit valueChanged, which would overwrite
    // first_row and call Show from within itself.
    const QSignalBlocker block(bar_);
    bar_->setRange(0, last);
    bar_->setValue(logic_->first_row);
    bar_->setVisible(last > 0);
  }
  for (int r = 0; r < kRows; ++r) {
    Row &row = rows_[size_t(r)];
    const int index = logic_->first_row + r;
    const bool shown = index < logic_->planned;
    for (QWidget *c : std::initializer_list<QWidget *>{row.number, row.icon, row.logical, row.init, row.write, row.stripe,
                                                      row.cache, row.raid, row.utilisation, row.physical})
      c->setVisible(shown);
    // Entry is asked only for indexes inside the plan; rows past its end are just hidden.
    if (!shown) continue;
    const LogicalDriveEntry &e = logic_->Entry(index);
    row.number->setText(QString::number(e.number));
    row.icon->Set(e.state == 1, int(e.number) == logic_->selected_number);
    // The shift brings the stored size down to whole MB, dropping any remainder.
    row.logical->setText(QString::number(e.logical_size >> kSizeShift));
    row.physical->setText(QString::number(e.raw_size >> kSizeShift));
    row.utilisation->setText(
        Percent(UsedShare(e)));
    row.write->setChecked(e.write_policy != 0);
    row.write->setEnabled(mode != kWizardExpandArray);
    row.init->setChecked(e.initialise != 0);
    row.stripe->clear();
    // The combo holds a single item and serves as a display. A stripe size of 0 is shown as 64 KB.
    row.stripe->addItem(QString("%1 KB").arg(e.stripe_kb ? e.stripe_kb : 64));
    row.cache->clear();
    row.cache->addItem(QString("%1 KB").arg(Sheet().CacheLineKb()));
    row.raid->clear();
    const bool grown = mode == kWizardExpandArray;
    // The raid byte also has room for the write-back bit, as OnApply packs it, so the level is
    // masked out before it is compared or named.
    const uint8_t code = e.raid & common::kRaidCodeMask;
    // While expanding, the row offers the levels RowCodes allows; otherwise its own level is the
    // single item. If the current code is not among them, findData gives -1 and the combo shows no
    // choice.
    const std::vector<uint8_t> codes = grown ? logic_->RowCodes(index) : std::vector<uint8_t>{code};
    for (uint8_t c : codes) row.raid->addItem(common::RaidLevelName(c), int(c));
    row.raid->setCurrentIndex(row.raid->findData(int(code)));
    row.raid->setEnabled(grown);
    row.logical->setReadOnly(!grown);
    row.physical->setReadOnly(!grown);
  }
  Control(1662)->setEnabled(logic_->selected_number >= 0);
  if (mode != kWizardAddLogicalDrives && mode != kWizardExpandArray) Control(347)->setEnabled(logic_->planned != 0);
  Control(483)->setEnabled(logic_->apply_enabled);
}

void CLogDrvConfRnd::OnRaidChosen() {
  if (!logic_) return;
  // Stored before Show, so EditRow works with the new level; the sizes it returns replace those
  // typed so far.
  logic_->edit_code = ChosenCode();
  Show();
}

// Fills in the other size field from the one just left. It changes only the text on screen; logic_
// sees the sizes when the drive is added.
void CLogDrvConfRnd::OnSizeLeft(bool logical) {
  if (!logic_) return;
  const NewerEditRow r = logic_->EditRow();
  const uint8_t code = ChosenCode();
  const uint32_t n = uint32_t(logic_->drive_count);
  bool ok = false;
  const uint64_t value = (logical ? logical_ : physical_)->text().toULongLong(&ok);
  // The upper bound keeps the shifts below within 32 bits. Text that is not a number, and zero,
  // leave the other field as it was.
  if (!ok || value == 0 || value > (UINT32_MAX >> kSizeShift)) return;
  if (logical) {
    const uint32_t raw = PhysicalFromLogicalSize(uint32_t(value << kSizeShift), n, code) >> kSizeShift;
    // The free space is in physical MB, so the converted size is compared here, while the other
    // branch compares the typed value itself. A size that does not fit leaves the other field
    // unchanged.
    if (raw != 0 && raw <= r.free_mb) physical_->setText(QString::number(raw));
  } else {
    const uint32_t usable = LogicalFromPhysicalSize(uint32_t(value << kSizeShift), n, code) >> kSizeShift;
    if (usable != 0 && value <= r.free_mb) logical_->setText(QString::number(usable));
  }
}

void CLogDrvConfRnd::OnAdd() {
  if (!logic_) return;
  NewDriveInput in;
  // Sizes go over as typed text; whether they are acceptable is left to AddDrive.
  in.logical_mb = logical_->text().toStdString();
  in.physical_mb = physical_->text().toStdString();
  in.code = ChosenCode();
  bool ok = false;
  const int number = number_->currentText().toInt(&ok);
  // Without a valid choice the number keeps the default of NewDriveInput.
  if (ok && number_->currentIndex() >= 0) in.number = number;
  in.write_back = write_->isChecked();
  in.initialise = init_->isChecked();
  // Must be asked with the same argument as FillStripeCacheCombos in StartLogic, because the
  // combo's index is used as an index into this list.
  const std::vector<uint16_t> stripes = StripeSizes(true);
  const int s = stripe_->currentIndex();
  if (s >= 0 && size_t(s) < stripes.size()) {
    in.stripe_kb = stripes[size_t(s)];
    // Remembered in the sheet's answers even when AddDrive then refuses the drive.
    Sheet().Answers().stripe_index = s;
  }
  // No Show on a refusal, so the typed values stay for correction, with the focus on the size
  // field entered last.
  if (!logic_->AddDrive(in)) {
    (logical_entered_last_ ? logical_ : physical_)->setFocus();
    return;
  }
  logical_->setEnabled(true);
  physical_->setEnabled(true);
  Show();
}

void CLogDrvConfRnd::OnApply() {
  if (!logic_) return;
  // Comes first because the expand branch below reads the drives from the engine's plan.
  logic_->StorePlan();
  if (!logic_->ConfirmStripes()) {
    // Stripe sizes not confirmed: the page is set up again as on entry, and nothing is committed.
    logic_->Activate();
    Show();
    return;
  }
  const ControllerWorkspace w = Sheet().Workspace();
  if (Sheet().Mode() == kWizardExpandArray && logic_->planned > 0) {
    // The last planned drive supplies the level, write policy and initialise flag for the
    // expansion. The planned > 0 test keeps this index from going negative.
    const LogicalDriveEntry &last = w.engine->ld_plan[size_t(logic_->planned - 1)];
    // Packs the level code and the write-back bit into one byte; any write policy other than 0
    // sets the bit.
    w.wizard->expand.raid = uint8_t((last.raid & common::kRaidCodeMask) | (last.write_policy ? common::kWriteBackBit : 0));
    w.wizard->expand.initialise = last.initialise;
  }
  Sheet().ApplyConfiguration();
}

} // namespace host
