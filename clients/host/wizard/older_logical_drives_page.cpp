/*
 * Lays out one edit row above eight display rows and keeps them in step with an OlderLogicalDrives
 * object, which holds the plan's rules. Build makes the widgets and connections once; OnSetActive
 * makes the logic object on the first visit and again when the wizard mode changes. The button
 * handlers change the logic and then call Show, which redraws the page from it. Until a complete
 * workspace has been seen logic_ is null, so the handlers test it first. The two size fields form
 * a pair: the one focused last is the user's entry, and the other is worked out from it.
 */
#include "clients/host/wizard/older_logical_drives_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/common/shell/text_fit.h"
#include "clients/host/engine/assist_settings.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/engine/wizard_modes.h"
#include "clients/host/engine/wizard_record.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/wizard/assisted_pages.h"
#include "clients/host/wizard/raid_sheet.h"

namespace host {
namespace {

// Build and Show index rows_ with this count, so it has to agree with the array size in the class
// and with the number of lines in kRowIds.
constexpr int kRows = 8;
// Help of the page's controls (launcher/kiv2cl_help.def).
constexpr uint32_t kHelpOlderLogicalDrives = 0x000200DC;
// Pairs of control id and help id, closed by a pair of zeros.
constexpr uint32_t kOlderLogicalDrivesHelp[] = {520,  kHelpOlderLogicalDrives, 85,  kHelpOlderLogicalDrives,
                                                87,   kHelpOlderLogicalDrives, 1570, kHelpOlderLogicalDrives,
                                                1662, kHelpOlderLogicalDrives, 347, kHelpOlderLogicalDrives,
                                                483,  kHelpOlderLogicalDrives, 0,   0};
// The row controls' ids: label, icon, logical, init, write, stripe, cache, RAID, utilisation, physical.
constexpr int kRowIds[kRows][10] = {
    {518, 519, 84, 1718, 1476, 525, 535, 1479, 1480, 89},   {473, 474, 299, 1719, 470, 527, 536, 442, 1481, 91},
    {485, 487, 294, 1720, 490, 528, 537, 444, 1482, 92},    {493, 494, 86, 1721, 498, 529, 538, 445, 1483, 93},
    {501, 502, 296, 1722, 506, 530, 539, 446, 1484, 95},    {509, 510, 88, 1723, 514, 531, 540, 447, 1485, 96},
    {1493, 1495, 297, 1724, 1503, 532, 541, 451, 1511, 97}, {94, 1496, 90, 1725, 1504, 1501, 542, 455, 1512, 99}};

// The id becomes the object name, so 1673 gives "idc1673". The widget comes back in its own type,
// which lets creation, naming and assignment stand in one expression.
template <class W> W *Named(W *w, int id) {
  w->setObjectName(QString("idc%1").arg(id));
  return w;
}

// A share shown to the nearest percent: a mirror whose logical size was
// read in whole MB still shows 50%.
QString Percent(double value) { return QString("%1%").arg(std::lround(std::max(value, 0.0))); }

} // namespace

// Help is installed after Build, when the controls its table lists exist.
CLogDrvConf::CLogDrvConf(CRaidSheet &sheet) : CRaidPage(sheet, "CLogDrvConf", "3. Logical Drives") {
  Build();
  InstallHelp(kOlderLogicalDrivesHelp);
}

CLogDrvConf::~CLogDrvConf() = default;

// Grid row 0 holds the headings, row 1 the edit row and rows 2 to 9 the planned drives; column 10
// is left for the scroll bar. The connections made here can fire before logic_ exists, hence the
// null tests in them.
void CLogDrvConf::Build() {
  auto *grid = new QGridLayout;
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(2);
  // The order here fixes the columns: both widget lists below have to follow it, from column 2 for
  // the edit row and from column 0 for the drive rows.
  const char *headings[] = {"Drive No.", "", "RAID Level", "Logical (MB)", "Physical (MB)", "Capacity Utilization",
                            "Write Cache", "Init Drive?", "Stripe Size", "Cache Size"};
  for (int c = 0; c < 10; ++c) {
    auto *h = new QLabel(headings[c], this);
    h->setWordWrap(true);
    grid->addWidget(h, 0, c);
  }
  grid->addWidget(Named(new QLabel("New", this), 1473), 1, 0);
  auto *reset = Named(new QPushButton("Reset", this), 1673);
  // Push buttons in a dialog are auto-default, so Enter in a size field could otherwise press
  // Reset and discard the entry.
  reset->setAutoDefault(false);
  grid->addWidget(reset, 1, 1);
  raid_ = Named(new QComboBox(this), 520);
  common::FitComboToRaidLevels(*raid_);
  logical_ = Named(new QLineEdit(this), 85);
  physical_ = Named(new QLineEdit(this), 87);
  utilisation_ = Named(new QLabel(this), 526);
  write_ = Named(new QCheckBox(this), 521);
  init_ = Named(new QCheckBox(this), 1726);
  stripe_ = Named(new QComboBox(this), 534);
  cache_ = Named(new QComboBox(this), 543);
  // Columns 0 and 1 of the edit row are taken by "New" and Reset.
  int c = 2;
  for (QWidget *w : std::initializer_list<QWidget *>{raid_, logical_, physical_, utilisation_, write_, init_, stripe_, cache_})
    grid->addWidget(w, 1, c++);
  for (int r = 0; r < kRows; ++r) {
    Row &row = rows_[size_t(r)];
    const int *id = kRowIds[r];
    row.number = Named(new QLabel(this), id[0]);
    row.icon = Named(new CLdIconStatic(false, this), id[1]);
    row.logical = Named(new QLabel(this), id[2]);
    row.init = Named(new QCheckBox(this), id[3]);
    row.write = Named(new QCheckBox(this), id[4]);
    row.stripe = Named(new QLabel(this), id[5]);
    row.cache = Named(new QLabel(this), id[6]);
    row.raid = Named(new QLabel(this), id[7]);
    row.utilisation = Named(new QLabel(this), id[8]);
    row.physical = Named(new QLabel(this), id[9]);
    // The initialise box of a planned drive is display only; its write cache box stays open to
    // change.
    row.init->setEnabled(false);
    int col = 0;
    for (QWidget *w : std::initializer_list<QWidget *>{row.number, row.icon, row.raid, row.logical, row.physical,
                                                      row.utilisation, row.write, row.init, row.stripe, row.cache})
      grid->addWidget(w, r + 2, col++);
    // The clicked signal comes from the user and not from setChecked, so the refresh in Show
    // cannot re-enter this handler. The screen row is turned into a plan index first: with
    // first_row_ 3, row 2 is entry 5.
    connect(row.write, &QCheckBox::clicked, this, [this, r](bool on) {
      if (!logic_) return;
      const int index = first_row_ + r;
      if (index >= logic_->planned) return;
      const ControllerWorkspace w = Sheet().Workspace();
      // The policy goes straight into the engine's plan, so the logic object has to be told
      // separately that there is something to apply.
      w.engine->ld_plan[size_t(index)].write_policy = on ? 1 : 0;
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
  auto *save = AddButton("Save to File", 448);
  save->hide();
  Buttons()->addStretch();
  auto *apply = AddButton("Apply", 483);
  AddNavigation(true, false);
  connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(remove, &QPushButton::clicked, this, [this] {
    if (logic_ && logic_->DeleteLast()) Show();
  });
  connect(clear, &QPushButton::clicked, this, [this] {
    if (!logic_) return;
    logic_->ClearAll();
    Show();
  });
  // Takes the RAID code of the entry just past the last planned one, the drive the edit row stands
  // for, and undoes the lock that eventFilter put on one of the size fields. Show then refills the
  // sizes.
  connect(reset, &QPushButton::clicked, this, [this] {
    if (!logic_) return;
    logic_->edit_code = logic_->Entry(logic_->planned).raid;
    logical_->setEnabled(true);
    physical_->setEnabled(true);
    Show();
  });
  connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
  // The activated signal is sent for a user's choice and not when Show refills the list. A new
  // level changes the utilisation, so the counterpart of the size entered last is worked out
  // again.
  connect(raid_, &QComboBox::activated, this, [this] {
    if (!logic_) return;
    logic_->ChooseCode(ChosenCode());
    OnSizeLeft(logical_entered_last_);
    utilisation_->setText(Percent(logic_->EditRow().utilisation));
  });
  connect(bar_, &QScrollBar::valueChanged, this, [this](int value) {
    first_row_ = value;
    Show();
  });
  // The filter watches for focus entering a size field; editingFinished below handles Return and
  // leaving the field.
  logical_->installEventFilter(this);
  physical_->installEventFilter(this);
  connect(logical_, &QLineEdit::editingFinished, this, [this] { OnSizeLeft(true); });
  connect(physical_, &QLineEdit::editingFinished, this, [this] { OnSizeLeft(false); });
}

// Focusing one size field disables the other, so that a single value counts as entered. Reset and
// a successful Add enable both again. The event is passed on to the base class, so normal focus
// handling still happens.
bool CLogDrvConf::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::FocusIn && (watched == logical_ || watched == physical_)) {
    logical_entered_last_ = watched == logical_;
    (logical_entered_last_ ? physical_ : logical_)->setEnabled(false);
  }
  return CRaidPage::eventFilter(watched, event);
}

// Coming back in the same mode keeps the logic object and the combo choices; a new mode replaces
// them. Without a complete workspace the page stays as it was.
void CLogDrvConf::OnSetActive() {
  const ControllerWorkspace w = Sheet().Workspace();
  if (!w.complete()) return;
  const int mode = Sheet().Mode();
  if (!logic_ || mode != last_mode_) {
    logic_ = std::make_unique<OlderLogicalDrives>(*w.working, *w.wizard, Sheet().arrays_page, Sheet().App().m_Interaction,
                                                  uint8_t(Sheet().App().m_CurrentController.load()));
    last_mode_ = mode;
    QWidget *clear = Control(347);
    clear->setEnabled(mode != kWizardAddLogicalDrives);
    clear->setVisible(mode != kWizardExpandOld && mode != kWizardDetailsExpansion);
    const bool new_interface = Sheet().App().Link().m_NewInterface != 0;
    FillStripeCacheCombos(stripe_, cache_, new_interface);
    stripe_->setCurrentIndex(kStripeIndex64);
    // The second entry is chosen when the controller's cache line equals it, otherwise the first.
    // The combo merely displays this, as Show keeps it disabled.
    cache_->setCurrentIndex(Sheet().CacheLineKb() == kCacheLineChoices[1] ? 1 : 0);
  }
  logical_entered_last_ = false;
  logic_->Activate();
  // Scrolls to the end of the plan: with 11 planned drives first_row_ is 3, and entries 3 to 10
  // are on screen.
  first_row_ = logic_->planned > kRows ? logic_->planned - kRows : 0;
  Show();
}

// Reads the level back from its displayed name, so the names Show puts in the list have to be ones
// RaidCodeOfName knows.
uint8_t CLogDrvConf::ChosenCode() const {
  return uint8_t(common::RaidCodeOfName(raid_->currentText().toStdString().c_str()));
}

// Redraws the edit row, scroll bar, drive rows and buttons from the logic object. Text typed in
// the size fields is overwritten, so call it after the input has been used.
void CLogDrvConf::Show() {
  if (!logic_) return;
  const OlderEditRow r = logic_->EditRow();
  // A code the space does not allow: RAID 5 where it may, else the first allowed.
  auto allowed = [&r](uint8_t code) { return std::find(r.codes.begin(), r.codes.end(), code) != r.codes.end(); };
  if (!r.codes.empty() && !allowed(logic_->edit_code)) logic_->edit_code = allowed(5) ? 5 : r.codes.front();
  // Asked a second time because edit_code may just have changed, and the sizes and utilisation
  // have to match the code now set.
  const OlderEditRow row = logic_->EditRow();
  raid_->clear();
  for (uint8_t c : row.codes) raid_->addItem(common::RaidLevelName(c));
  raid_->setCurrentText(common::RaidLevelName(logic_->edit_code));
  logical_->setText(QString::number(row.logical_mb));
  // The physical field starts with the whole free space, the largest value OnSizeLeft accepts.
  physical_->setText(QString::number(row.free_mb));
  utilisation_->setText(Percent(row.utilisation));
  const bool expansion = logic_->Expansion();
  // In an expansion the sizes are fixed and Reset is off, while level, write cache and initialise
  // still follow whether the row is usable.
  logical_->setEnabled(row.usable && !expansion);
  physical_->setEnabled(row.usable && !expansion);
  Control(1673)->setEnabled(row.usable && !expansion);
  for (QWidget *w : std::initializer_list<QWidget *>{write_, init_, raid_}) w->setEnabled(row.usable);
  // The stripe size is the first logical drive's, or any drive's on the new interface.
  const bool new_interface = Sheet().App().Link().m_NewInterface != 0;
  stripe_->setEnabled(row.usable && (logic_->planned == 0 || new_interface));
  cache_->setEnabled(false);
  Control(1570)->setEnabled(row.usable);
  const int last = logic_->planned > kRows ? logic_->planned - kRows : 0;
  {
    // Without the blocker, setRange or setValue could emit valueChanged, whose handler calls Show
    // again.
    const QSignalBlocker block(bar_);
    bar_->setRange(0, last);
    bar_->setValue(first_row_);
    bar_->setVisible(last > 0);
  }
  // Plan entries below this index were there before the session; those from it on get the icon for
  // a new drive.
  const int existing = int(Sheet().Workspace().engine->pages.first_new_drive);
  for (int i = 0; i < kRows; ++i) {
    Row &rw = rows_[size_t(i)];
    const int index = first_row_ + i;
    const LogicalDriveEntry &e = logic_->Entry(index);
    const bool shown = index < logic_->planned;
    // An entry still marked new shows its number but none of its other fields.
    const bool fields = shown && e.status != uint32_t(kLogDrvNew);
    rw.number->setVisible(shown);
    for (QWidget *w : std::initializer_list<QWidget *>{rw.icon, rw.raid, rw.logical, rw.physical, rw.utilisation, rw.write,
                                                      rw.init, rw.stripe, rw.cache})
      w->setVisible(fields);
    if (!shown) continue;
    // The number the controller knows the drive by (or will give it).
    rw.number->setText(QString::number(e.number));
    rw.icon->Set(index >= existing, false);
    rw.raid->setText(common::RaidLevelName(e.raid & common::kRaidCodeMask));
    rw.logical->setText(QString::number(e.logical_size >> kSizeShift));
    rw.physical->setText(QString::number(e.raw_size >> kSizeShift));
    rw.utilisation->setText(Percent(UsedShare(e)));
    rw.write->setChecked(e.write_policy != 0);
    rw.init->setChecked(e.initialise != 0);
    // A stripe size of 0 in the entry is shown as 64 KB.
    rw.stripe->setText(QString("%1 KB").arg(e.stripe_kb ? e.stripe_kb : 64));
    // The controller's cache line, which every drive uses.
    rw.cache->setText(QString("%1 KB").arg(Sheet().CacheLineKb()));
  }
  const int mode = logic_->Mode();
  Control(1662)->setEnabled(logic_->DeleteAllowed());
  // In the add mode this leaves the button as OnSetActive set it, disabled.
  if (mode != kWizardAddLogicalDrives) Control(347)->setEnabled(logic_->planned != 0);
  Control(483)->setEnabled(logic_->apply_enabled);
}

// Fills in the counterpart of the field just left. A result of zero, or a physical size above the
// free space, leaves the other field untouched: with 5000 MB free, typing 6000 as physical changes
// nothing in the logical field.
void CLogDrvConf::OnSizeLeft(bool logical) {
  if (!logic_) return;
  const OlderEditRow r = logic_->EditRow();
  bool ok = false;
  // Empty or non-numeric text clears ok and, like zero, ends the calculation here.
  const uint64_t value = (logical ? logical_ : physical_)->text().toULongLong(&ok);
  if (!ok || value == 0) return;
  if (logical) {
    const uint64_t raw = OlderLogicalDrives::PhysicalForLogical(value, r.utilisation);
    if (raw != 0 && raw <= r.free_mb) physical_->setText(QString::number(raw));
  } else {
    const uint64_t usable = OlderLogicalDrives::LogicalForPhysical(value, r.utilisation);
    if (usable != 0 && value <= r.free_mb) logical_->setText(QString::number(usable));
  }
}

// Passes the sizes on as text and leaves their checking to AddDrive.
void CLogDrvConf::OnAdd() {
  if (!logic_) return;
  OlderDriveInput in;
  in.logical_mb = logical_->text().toStdString();
  in.physical_mb = physical_->text().toStdString();
  in.code = ChosenCode();
  in.write_back = write_->isChecked();
  in.initialise = init_->isChecked();
  // The list has to be built with the same interface flag as the combo was filled with, because
  // the combo's index is used to look up the size.
  const std::vector<uint16_t> stripes = StripeSizes(Sheet().App().Link().m_NewInterface != 0);
  const int s = stripe_->currentIndex();
  if (s >= 0 && size_t(s) < stripes.size()) {
    in.stripe_kb = stripes[size_t(s)];
    Sheet().Answers().stripe_index = s;
  }
  in.cache_line_kb = Sheet().CacheLineKb();
  // On refusal the page is not redrawn, so the typed values stay, and focus returns to the field
  // the user filled.
  if (!logic_->AddDrive(in)) {
    (logical_entered_last_ ? logical_ : physical_)->setFocus();
    return;
  }
  logical_->setEnabled(true);
  physical_->setEnabled(true);
  // Brings the drive just added into view.
  first_row_ = logic_->planned > kRows ? logic_->planned - kRows : 0;
  Show();
}

// PrepareApply has to come first, because ApplyConfiguration starts the commit straight away.
void CLogDrvConf::OnApply() {
  if (!logic_) return;
  logic_->PrepareApply();
  Sheet().ApplyConfiguration();
}

} // namespace host
