/*
 * Builds the four step pages of the assisted configuration and moves values between their controls
 * and the sheet's one AssistAnswers. OnSetActive clears the page's step mark, works out which
 * choices the mode and the number of free drives leave open, and shows the stored answers;
 * OnKillActive reads the controls back and sets the mark. Later pages build on what earlier ones
 * stored: the RAID level page branches on the fault tolerance and hot spare indices, and the
 * logical drives page turns the fault tolerance and RAID indices into a RAID code. So a page's
 * answers must be stored before the next page becomes active.
 */
#include "clients/host/wizard/assisted_pages.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "clients/host/engine/assist_settings.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/ui_text.h"
#include "clients/host/wizard/raid_sheet.h"

namespace host {
namespace {

// Pairs of a control number and its help number, closed by a 0; a control added to a page needs
// both values in front of that 0.
constexpr uint32_t kFaultTolHelp[] = {399, 132409, 400, 132410, 401, 132411, 402, 132412, 390, 132413,
                                      2,   132414, 392, 132416, 383, 132417, 0};
constexpr uint32_t kLogDrvHelp[] = {413, 132418, 468, 132419, 390,  132420, 449, 132421, 1731,
                                    132422, 1727, 132423, 1728, 132424, 2, 132425, 383, 132426, 0};
constexpr uint32_t kRaidLevelHelp[] = {415, 132438, 416, 132439, 390, 132440, 2, 132441, 392, 132442, 383, 132443, 0};
constexpr uint32_t kOptimizationHelp[] = {360, 132448, 410, 132449, 390, 132450, 438, 132451, 1729, 132452, 2, 132453, 0};
// Indices into the sheet's StepMarks(): a mark is 0 while its page is active and 1 once the page
// has been left, so a refused leave keeps it at 0.
constexpr int kStepFaultTolerance = 0, kStepRaidLevel = 1, kStepLogicalDrives = 2, kStepOptimization = 3;
constexpr int kForegroundQuestion = 62205;

// The object name carries the control number, so Id(413) gives "idc413"; the help tables above use
// the same numbers.
QString Id(int id) { return QString("idc%1").arg(id); }

// The parent owns the label, but the caller still has to place it in a layout.
QLabel *Text(QWidget *parent, const char *text, int id, bool bold = false) {
  auto *label = new QLabel(text, parent);
  label->setObjectName(Id(id));
  label->setWordWrap(true);
  if (bold) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
  }
  return label;
}

// A Yes/No pair in its own group; index 0 is the first button.
QButtonGroup *Pair(QWidget *parent, QLayout *into, const char *first, int first_id, const char *second,
                   int second_id, bool stacked = false) {
  // Radio buttons under one parent exclude each other by default. CFaultTol puts two pairs on one
  // page, so without a group for each pair a click on a hot spare button would clear the fault
  // tolerance answer.
  auto *group = new QButtonGroup(parent);
  QBoxLayout *row = stacked ? static_cast<QBoxLayout *>(new QVBoxLayout) : new QHBoxLayout;
  int index = 0;
  for (auto [text, id] : {std::pair{first, first_id}, std::pair{second, second_id}}) {
    auto *radio = new QRadioButton(text, parent);
    radio->setObjectName(Id(id));
    QFont f = radio->font();
    f.setBold(true);
    radio->setFont(f);
    // The button's id in the group is its position, so checkedId() is the answer index itself: 0
    // for the first button, 1 for the second.
    group->addButton(radio, index++);
    row->addWidget(radio);
  }
  row->addStretch();
  // The row joins the page only when into is a box layout, so callers pass Body().
  if (auto *box = qobject_cast<QBoxLayout *>(into)) box->addLayout(row);
  return group;
}

// An index without a button leaves the current selection as it is.
void SetIndex(QButtonGroup *group, int index) {
  if (QAbstractButton *b = group->button(index)) b->setChecked(true);
}

// Greying a pair keeps its checked button, so IndexOf still reads the answer of a locked question.
void EnablePair(QButtonGroup *group, bool on) {
  for (QAbstractButton *b : group->buttons()) b->setEnabled(on);
}

// checkedId() is -1 while no button is checked; the fallback then keeps the answer already stored.
int IndexOf(QButtonGroup *group, int fallback) {
  const int id = group->checkedId();
  return id < 0 ? fallback : id;
}

} // namespace

// Items are added in the order of StripeSizes and kCacheLineChoices, so a combo index is also an
// index into those lists; stripe_index and cache_line_index in the answers rely on that. Both
// combos are left disabled and the caller enables what its mode allows.
void FillStripeCacheCombos(QComboBox *stripe, QComboBox *cache_line, bool new_interface) {
  stripe->clear();
  cache_line->clear();
  stripe->setEnabled(false);
  cache_line->setEnabled(false);
  for (uint16_t kb : StripeSizes(new_interface)) stripe->addItem(QString::fromStdString(FormatKilobytes(kb)));
  for (uint16_t kb : kCacheLineChoices) cache_line->addItem(QString::fromStdString(FormatKilobytes(kb)));
}

CFaultTol::CFaultTol(CRaidSheet &sheet) : CRaidPage(sheet, "CFaultTol", "2. Fault Tolerance") {
  Body()->addWidget(Text(this,
                         "Fault tolerance keeps your data available when a drive fails, at the cost of some "
                         "capacity.",
                         403));
  Body()->addWidget(Text(this, "Do you want Fault Tolerance?", 404, true));
  // Yes comes first in both pairs, so index 0 means the feature is wanted; COptimizePage tests the
  // stored indices on that basis.
  fault_tolerance_ = Pair(this, Body(), "Yes", 399, "No", 400);
  Body()->addWidget(Text(this, "A hot spare takes the place of a failed drive at once.", 405));
  Body()->addWidget(Text(this, "Do you want a Hot Spare?", 406, true));
  hot_spare_ = Pair(this, Body(), "Yes", 401, "No", 402);
  Body()->addStretch();
  AddNavigation(true, true);
  InstallHelp(kFaultTolHelp);
}

// Decides which of the two questions can be answered. Adding and expanding lock the hot spare
// question only. Otherwise the free drives decide: with 3 both are open, with 2 the hot spare is
// locked, with 1 both are locked. Locking changes no answer; the stored index is still shown.
void CFaultTol::OnSetActive() {
  const AssistAnswers &a = Sheet().Answers();
  const int mode = Sheet().Mode();
  bool fault_on = true, spare_on = true;
  if (mode == kWizardAssistedAdd || mode == kWizardAssistedExpand) {
    spare_on = false;
  } else {
    if (a.free_drives < 3) spare_on = false;
    if (a.free_drives == 1) fault_on = false;
  }
  SetIndex(fault_tolerance_, a.fault_tolerance_index);
  SetIndex(hot_spare_, a.hot_spare_index);
  EnablePair(fault_tolerance_, fault_on);
  EnablePair(hot_spare_, spare_on);
  Sheet().StepMarks()[kStepFaultTolerance] = 0;
}

// Nothing is checked here, so the page can be left at any time; a pair with no button checked
// keeps its former answer.
bool CFaultTol::OnKillActive() {
  AssistAnswers &a = Sheet().Answers();
  a.fault_tolerance_index = IndexOf(fault_tolerance_, a.fault_tolerance_index);
  a.hot_spare_index = IndexOf(hot_spare_, a.hot_spare_index);
  Sheet().StepMarks()[kStepFaultTolerance] = 1;
  return true;
}

COptimizePage::COptimizePage(CRaidSheet &sheet) : CRaidPage(sheet, "COptimizePage", "3. RAID Level") {
  // Both texts and both button captions start empty because they depend on the fault tolerance
  // answer; OnSetActive fills them each time the page is entered.
  text414_ = Text(this, "", 414);
  Body()->addWidget(text414_);
  text1706_ = Text(this, "", 1706);
  Body()->addWidget(text1706_);
  raid_ = Pair(this, Body(), "", 415, "", 416, true);
  // The static casts hold because Pair puts nothing but QRadioButtons into the group, under the
  // ids 0 and 1.
  first_ = static_cast<QRadioButton *>(raid_->button(0));
  second_ = static_cast<QRadioButton *>(raid_->button(1));
  Body()->addStretch();
  AddNavigation(true, true);
  InstallHelp(kRaidLevelHelp);
}

// Forces raid_index where the drives or the mode leave one choice, then sets the captions, and
// only then shows the index, so the checked button matches the forced value.
void COptimizePage::OnSetActive() {
  AssistAnswers &a = Sheet().Answers();
  const int mode = Sheet().Mode();
  Sheet().StepMarks()[kStepRaidLevel] = 0;
  bool enabled = true;
  // A spare taken from 3 free drives leaves 2, and RAID 5 needs three, so the second choice is
  // fixed; fault tolerance with 2 free drives ends the same way. Expansion is exempt.
  if (mode != kWizardAssistedExpand &&
      ((a.hot_spare_index == 0 && a.free_drives == 3) || (a.fault_tolerance_index == 0 && a.free_drives == 2))) {
    a.raid_index = 1;
    enabled = false;
  }
  // The same two buttons mean different levels: without fault tolerance 0 is striping and 1 a
  // single drive, with it 0 is parity and 1 mirroring. raid_index therefore says nothing without
  // fault_tolerance_index, and AssistedRaidCode takes both.
  if (a.fault_tolerance_index == 1) {
    text414_->setText("Data striping, no fault tolerance (RAID 0) improves performance by striping data across two "
                      "or more physical devices.");
    text1706_->setText("No data striping, no fault tolerance (JBOD) configures a single physical device on the "
                       "controller.");
    first_->setText(QString::fromStdString(LoadHostString(3010)));
    second_->setText(QString::fromStdString(LoadHostString(3011)));
    // Adding and expanding accept striping only. Otherwise a single free drive cannot be striped,
    // which fixes index 1.
    if (mode == kWizardAssistedAdd || mode == kWizardAssistedExpand) {
      a.raid_index = 0;
      enabled = false;
    } else if (a.free_drives == 1) {
      a.raid_index = 1;
      enabled = false;
    }
  } else {
    text414_->setText("Parity error correction (RAID 5, RAID 3) optimizes capacity and performance and requires at "
                      "least three devices.");
    text1706_->setText("Fully redundant drives (RAID 1, RAID 0+1) offer high performance but reduces available "
                       "capacity by one-half. RAID 1 is used if there are two available devices; RAID 0+1 if there "
                       "are three or more.");
    first_->setText(QString::fromStdString(LoadHostString(3012)));
    second_->setText(QString::fromStdString(LoadHostString(3013)));
  }
  SetIndex(raid_, a.raid_index);
  EnablePair(raid_, enabled);
}

bool COptimizePage::OnKillActive() {
  AssistAnswers &a = Sheet().Answers();
  a.raid_index = IndexOf(raid_, a.raid_index);
  Sheet().StepMarks()[kStepRaidLevel] = 1;
  return true;
}

CLogDrvPage::CLogDrvPage(CRaidSheet &sheet) : CRaidPage(sheet, "CLogDrvPage", "4. Logical Drives") {
  Body()->addWidget(Text(this, "The logical drives are what the operating system sees as disks.", 407));
  Body()->addWidget(Text(this, "How many logical drives do you want to create?", 480, true));
  auto *count_row = new QHBoxLayout;
  count_ = new QLineEdit(this);
  count_->setObjectName(Id(413));
  count_->setMaximumWidth(60);
  spin_ = new QSpinBox(this);
  spin_->setObjectName(Id(468));
  spin_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  spin_->setMaximumWidth(20);
  count_row->addWidget(count_);
  count_row->addWidget(spin_);
  count_row->addStretch();
  Body()->addLayout(count_row);
  // The arrows write into count_, while typing in count_ does not move the spin box. OnKillActive
  // therefore takes the number from count_.
  connect(spin_, &QSpinBox::valueChanged, this, [this](int v) { count_->setText(QString::number(v)); });
  Body()->addWidget(Text(this, "How much capacity do you want to use?", 482, true));
  auto *capacity_row = new QHBoxLayout;
  percent_ = new QLineEdit(this);
  percent_->setObjectName(Id(449));
  percent_->setMaximumWidth(60);
  capacity_ = new QLineEdit(this);
  capacity_->setObjectName(Id(1731));
  capacity_->setMaximumWidth(100);
  capacity_row->addWidget(percent_);
  capacity_row->addWidget(Text(this, "%", 106));
  capacity_row->addWidget(capacity_);
  capacity_row->addWidget(new QLabel("MB", this));
  capacity_row->addStretch();
  Body()->addLayout(capacity_row);
  // Typed text: a value out of range puts the previous one back at once.
  connect(percent_, &QLineEdit::textEdited, this, [this](const QString &text) {
    // textEdited fires for typing but not for setText, so the percent and capacity handlers can
    // fill each other's field without calling each other in a loop.
    AssistAnswers &a = Sheet().Answers();
    if (TypePercent(a, text.toStdString())) capacity_->setText(QString::number(a.capacity_mb));
    else percent_->setText(QString::number(a.capacity_percent));
  });
  connect(capacity_, &QLineEdit::textEdited, this, [this](const QString &text) {
    AssistAnswers &a = Sheet().Answers();
    if (TypeCapacity(a, text.toStdString())) percent_->setText(QString::number(a.capacity_percent));
    else capacity_->setText(QString::number(a.capacity_mb));
  });
  Body()->addWidget(Text(this, "Do you want to initialize logical drives?", 1837, true));
  initialise_ = Pair(this, Body(), "Yes", 1727, "No", 1728);
  Body()->addStretch();
  AddNavigation(true, true);
  InstallHelp(kLogDrvHelp);
}

// Writes the fields with setText, which does not set off the percent and capacity handlers, so
// showing the answers cannot change them.
void CLogDrvPage::ShowAnswers() {
  const AssistAnswers &a = Sheet().Answers();
  count_->setText(QString::number(a.logical_drives));
  percent_->setText(QString::number(a.capacity_percent));
  capacity_->setText(QString::number(a.capacity_mb));
  SetIndex(initialise_, a.initialise_index);
}

// Prepares the page in order: the range of the count, the locks, the capacity found by a trial
// plan, the initialise question, and last ShowAnswers, which must follow the capacity calculation
// to show its result.
void CLogDrvPage::OnSetActive() {
  CRaidSheet &sheet = Sheet();
  AssistAnswers &a = sheet.Answers();
  const int mode = sheet.Mode();
  sheet.StepMarks()[kStepLogicalDrives] = 0;
  const ControllerWorkspace w = sheet.Workspace();
  // Without an engine the limit falls back to 8 logical drives, without a displayed configuration
  // the existing count to 0. OnKillActive computes the range the same way, so the two calls must
  // stay alike.
  const CountRange range = LogicalDriveCountRange(mode, sheet.Newer609(), a.free_drives,
                                                  w.engine ? w.engine->MaxLogicalDrives() : 8,
                                                  w.displayed ? w.displayed->GetLogicalDriveCount(0) : 0);
  // setRange and setValue can emit valueChanged, which would overwrite count_; ShowAnswers fills
  // that field from the answer at the end.
  spin_->blockSignals(true);
  spin_->setRange(range.minimum, range.maximum);
  spin_->setValue(a.logical_drives);
  spin_->blockSignals(false);
  const bool one_drive = !sheet.Newer609() && a.free_drives == 1;
  count_->setEnabled(!one_drive);
  spin_->setEnabled(!one_drive);
  const bool expansion_or_add = mode == kWizardAssistedAdd || mode == kWizardAssistedExpand;
  percent_->setEnabled(!expansion_or_add);
  capacity_->setEnabled(!expansion_or_add);
  // Plans once with a share of 100 to learn the full capacity, since a share applied here would be
  // applied again below. The plan stays in the engine until OnKillActive starts a new session.
  // Without a planner kind or a complete workspace the former capacities stand.
  if (const int kind = PlannerKindForMode(mode); kind != 0 && w.complete()) {
    AssistSettings trial = GetAssistSettings(a);
    trial.capacity_share = 100;
    w.engine->BuildAutomaticConfiguration(sheet.App().m_CurrentController, 0, kind, trial, 0);
    a.total_mb = w.engine->GetAutoConfigCapacity() >> kSizeShift;
    // The product is formed in 64 bits and the division rounds down: 75 percent of 1005 MB is
    // 75375 / 100 = 753 MB.
    a.capacity_mb = a.total_mb * uint64_t(std::clamp(a.capacity_percent, 0, 100)) / 100;
  }
  const int raid = AssistedRaidCode(a.fault_tolerance_index, a.raid_index);
  const bool background = BackgroundInitApplies(sheet.BackgroundInitSupport(),
                                                w.engine ? w.engine->GetFirmwareNumber() : 0, raid);
  // The question is locked only when background initialisation applies to this firmware and RAID
  // code and the sheet also reports the smart kind.
  EnablePair(initialise_, !(background && sheet.SmartBackgroundInit()));
  ShowAnswers();
}

// The only leave handler here that can refuse. It checks the typed count, may ask about
// initialisation, stores the answers, and then drops the trial plan.
bool CLogDrvPage::OnKillActive() {
  CRaidSheet &sheet = Sheet();
  AssistAnswers &a = sheet.Answers();
  CClientApp &app = sheet.App();
  const ControllerWorkspace w = sheet.Workspace();
  const std::string count = count_->text().trimmed().toStdString();
  // Digits only and at most three of them, so stoi can neither throw nor overflow. "12" gives 12;
  // an empty field, "-3" and "1000" give -1, which goes to the check like any other count.
  bool number = !count.empty() && count.find_first_not_of("0123456789") == std::string::npos && count.size() < 4;
  const int typed = number ? std::stoi(count) : -1;
  const CountRange range = LogicalDriveCountRange(sheet.Mode(), sheet.Newer609(), a.free_drives,
                                                  w.engine ? w.engine->MaxLogicalDrives() : 8,
                                                  w.displayed ? w.displayed->GetLogicalDriveCount(0) : 0);
  // The check runs on a copy, so a refusal leaves the stored answers untouched and the page
  // active.
  AssistAnswers trial = a;
  trial.logical_drives = typed;
  if (const std::optional<std::string> refused = CheckLogicalDriveAnswers(trial, range)) {
    app.ShowBox(*refused, plat::BoxIcon::Warning);
    count_->setFocus();
    return false;
  }
  a.logical_drives = typed;
  a.initialise_index = IndexOf(initialise_, a.initialise_index);
  const int raid = AssistedRaidCode(a.fault_tolerance_index, a.raid_index);
  const int firmware = w.engine ? w.engine->GetFirmwareNumber() : 0;
  // Asks only when initialisation is wanted, background initialisation applies but is not the
  // smart kind, and there is a way to show a box. Any reply but Yes changes the answer to No, and
  // the page is still left.
  if (a.initialise_index == 0 && BackgroundInitApplies(sheet.BackgroundInitSupport(), firmware, raid) &&
      !sheet.SmartBackgroundInit() && app.m_Interaction) {
    plat::BoxRequest box;
    box.text = LoadHostString(kForegroundQuestion);
    box.buttons = plat::BoxButtons::YesNo;
    box.icon = plat::BoxIcon::Question;
    box.default_button = 1;
    if (app.m_Interaction->ShowBox(box) != plat::IDYES) {
      a.initialise_index = 1;
      SetIndex(initialise_, 1);
    }
  }
  sheet.StepMarks()[kStepLogicalDrives] = 1;
  // The trial plans go; the expansion's target stays.
  if (w.wizard) {
    // Read before the session restarts and written back after it, so these steps must keep their
    // order.
    const uint8_t target = w.wizard->expand.target_array;
    app.BeginConfigurationSession();
    w.wizard->expand.target_array = target;
  }
  return true;
}

COptimize1Page::COptimize1Page(CRaidSheet &sheet) : CRaidPage(sheet, "COptimize1Page", "5.Optimization") {
  Body()->addWidget(Text(this, "Write back caching speeds up writes; the data in the cache is lost when power fails.",
                         408));
  // Index 0 is write back and 1 write through; write_cache_index stores that number.
  write_cache_ = Pair(this, Body(), "Write cache enabled (write back)", 360, "Write cache disabled (write through)",
                      410, true);
  // One above the other.
  auto *grid = new QGridLayout;
  grid->addWidget(Text(this, "Stripe size:", 431, true), 0, 0);
  stripe_ = new QComboBox(this);
  stripe_->setObjectName(Id(438));
  grid->addWidget(stripe_, 0, 1);
  grid->addWidget(Text(this, "Cache line size:", 1732, true), 1, 0);
  cache_line_ = new QComboBox(this);
  cache_line_->setObjectName(Id(1729));
  grid->addWidget(cache_line_, 1, 1);
  grid->setColumnStretch(2, 1);
  Body()->addLayout(grid);
  Body()->addStretch();
  AddNavigation(true, true);
  InstallHelp(kOptimizationHelp);
  // A stripe below 64 KB takes 8 KB cache lines on a 64 KB controller.
  connect(stripe_, &QComboBox::activated, this, [this](int index) {
    // The index is looked up in the same list that filled the combo, so the interface flag must
    // match the one OnSetActive passed to FillStripeCacheCombos.
    const std::vector<uint16_t> sizes = StripeSizes(Sheet().App().Link().m_NewInterface != 0);
    // With 64 KB cache lines a 32 KB stripe brings up the message and a 64 KB stripe does not. The
    // handler only informs and stores no answer. activated comes from the user's choice alone, so
    // OnSetActive setting the index shows no box.
    if (Sheet().CacheLineKb() != 64 || index < 0 || size_t(index) >= sizes.size() || sizes[size_t(index)] >= 64)
      return;
    if (plat::Interaction *ui = Sheet().App().m_Interaction) {
      plat::BoxRequest box;
      box.caption = "Warning";
      box.text = "Due to your selection of Stripe Size less than 64KB, 8KB Cache Line Size will be used.";
      box.icon = plat::BoxIcon::Warning;
      ui->ShowBox(box);
    }
  });
}

void COptimize1Page::OnSetActive() {
  CRaidSheet &sheet = Sheet();
  const AssistAnswers &a = sheet.Answers();
  sheet.StepMarks()[kStepOptimization] = 0;
  const bool new_interface = sheet.App().Link().m_NewInterface != 0;
  // Filling clears both selections and disables both combos, so the indices and the enabled state
  // have to be set after it. Only a new configuration may choose the stripe size; the cache line
  // combo stays disabled.
  FillStripeCacheCombos(stripe_, cache_line_, new_interface);
  stripe_->setCurrentIndex(a.stripe_index);
  cache_line_->setCurrentIndex(a.cache_line_index);
  stripe_->setEnabled(sheet.Mode() == kWizardAssistedNew);
  SetIndex(write_cache_, a.write_cache_index);
}

bool COptimize1Page::OnKillActive() {
  AssistAnswers &a = Sheet().Answers();
  a.write_cache_index = IndexOf(write_cache_, a.write_cache_index);
  // currentIndex() is -1 when nothing is selected; the stored index is then kept.
  if (stripe_->currentIndex() >= 0) a.stripe_index = stripe_->currentIndex();
  if (cache_line_->currentIndex() >= 0) a.cache_line_index = cache_line_->currentIndex();
  Sheet().StepMarks()[kStepOptimization] = 1;
  return true;
}

} // namespace host
