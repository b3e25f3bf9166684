/*
 * Builds the four question pages of the assisted wizard and moves their answers between the
 * controls and the sheet's shared AssistAnswers. Constructors only lay out controls; LoadAnswers
 * fills them, activation applies the rules for the wizard's mode, and OnKillActive writes the
 * controls back. Because the answers are shared, a page's activation can depend on what earlier
 * pages stored, as the RAID level texts and the available capacity do. Only the logical drives
 * page can refuse to be left.
 */
#include "clients/san/wizard/assisted_pages.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "clients/common/shell/context_help.h"
#include "clients/san/engine/assist_rules.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/wizard/raid_sheet.h"
#include "clients/san/wizard/stripe_combos.h"

namespace san {
namespace {

// Each table holds pairs, a control's id and then its help number, and a single 0 ends it. A new
// control needs its pair before that 0.
constexpr uint32_t kFaultTolHelp[] = {399, 132409, 400, 132410, 401, 132411, 402, 132412, 390, 132413,
                                      2,   132414, 392, 132416, 383, 132417, 0};
constexpr uint32_t kLogDrvHelp[] = {413, 132418, 468, 132419, 390, 132420, 449,  132421, 1731, 132422,
                                    1727, 132423, 1728, 132424, 2,   132425, 383, 132426, 0};
constexpr uint32_t kRaidLevelHelp[] = {415, 132438, 416, 132439, 390, 132440, 2, 132441, 392, 132442, 383, 132443, 0};
constexpr uint32_t kOptimizeHelp[] = {360, 132448, 410, 132449, 390, 132450, 438, 132451,
                                      1729, 132452, 2,  132453, 392, 132454, 383, 132455, 0};

// The assisted steps, in the picture's order.
constexpr int kStepFaultTolerance = 0, kStepRaidLevel = 1, kStepLogicalDrives = 2, kStepOptimization = 3;

common::HelpFunction AppHelp() {
  return [](const plat::HelpRequest &request) { return App().DoWinHelp(request); };
}

// Without an engine the mode is kWizardNone, so callers need no null check of their own.
int Mode() {
  ConfigEngine *engine = App().Context().engine;
  return engine ? engine->Wizard().wizard_mode : kWizardNone;
}

} // namespace

// Qt ignores unchecking the checked button of an exclusive group, so the change comes from
// checking the other one. A value that is neither answer therefore leaves the pair as it stands.
void RadioPair::Show(int answer) {
  first->setChecked(answer == kAnswerFirst);
  second->setChecked(answer == kAnswerSecond);
}

// With neither radio checked the previous answer comes back, so leaving a page does not overwrite
// a question that was not answered.
int RadioPair::Answer(int previous) const {
  if (first->isChecked()) return kAnswerFirst;
  if (second->isChecked()) return kAnswerSecond;
  return previous;
}

void RadioPair::Enable(bool on) {
  first->setEnabled(on);
  second->setEnabled(on);
}

namespace {

// A question with its pair of radios in their own group.
RadioPair AddPair(CWizardPage &page, QBoxLayout &area, const char *first, int first_id, const char *second,
                  int second_id) {
  RadioPair pair;
  // Radios with the same parent exclude one another by default. Both pairs of the fault tolerance
  // page have the page as parent, so without a group for each pair, answering one question would
  // clear the other.
  auto *group = new QButtonGroup(&page);
  pair.first = new QRadioButton(first, &page);
  pair.first->setObjectName(QString("idc%1").arg(first_id));
  pair.second = new QRadioButton(second, &page);
  pair.second->setObjectName(QString("idc%1").arg(second_id));
  group->addButton(pair.first);
  group->addButton(pair.second);
  auto *row = new QVBoxLayout;
  row->setContentsMargins(24, 0, 0, 0);
  row->addWidget(pair.first);
  row->addWidget(pair.second);
  area.addLayout(row);
  SetBoldFont(pair.first);
  SetBoldFont(pair.second);
  return pair;
}

} // namespace

CFaultTol::CFaultTol(CRaidSheet &sheet) : CWizardPage(sheet, "CFaultTol", "2. Fault Tolerance") {
  step = kStepFaultTolerance;
  QBoxLayout *area = LayOutWithPicture(0);
  QLabel *question = Label("Do you want the logical drives to be fault tolerant?", 404);
  SetBoldFont(question);
  area->addWidget(question);
  fault_tolerance = AddPair(*this, *area, "Yes", 399, "No", 400);
  area->addSpacing(12);
  QLabel *spare = Label("Do you want a hot spare that replaces a failed drive by itself?", 406);
  SetBoldFont(spare);
  area->addWidget(spare);
  hot_spare = AddPair(*this, *area, "Yes", 401, "No", 402);
  area->addStretch();
  AddButtons(true, true);
  new common::ContextHelp(this, kFaultTolHelp, AppHelp());
}

void CFaultTol::LoadAnswers() {
  fault_tolerance.Show(Sheet().Answers().fault_tolerance);
  hot_spare.Show(Sheet().Answers().hot_spare);
}

void CFaultTol::OnSetActive() {
  CWizardPage::OnSetActive();
  LoadAnswers();
  // The enables are worked out afresh on each activation, from the mode and the unconfigured
  // count. A disabled pair still shows its answer, and OnKillActive still reads it.
  const FaultTolEnables e = FaultTolOnActivation(Mode(), Sheet().Answers().unconfigured);
  fault_tolerance.Enable(e.fault_tolerance);
  hot_spare.Enable(e.hot_spare);
}

bool CFaultTol::OnKillActive() {
  MarkStepDone();
  AssistAnswers &a = Sheet().Answers();
  a.fault_tolerance = fault_tolerance.Answer(a.fault_tolerance);
  a.hot_spare = hot_spare.Answer(a.hot_spare);
  return true;
}

COptimizePage::COptimizePage(CRaidSheet &sheet) : CWizardPage(sheet, "COptimizePage", "3. RAID Level") {
  step = kStepRaidLevel;
  QBoxLayout *area = LayOutWithPicture(0);
  // The texts and radio captions start empty because they depend on earlier answers; OnSetActive
  // fills them each time the page is shown.
  first_text = Label("", 414);
  area->addWidget(first_text);
  second_text = Label("", 1706);
  area->addWidget(second_text);
  area->addSpacing(8);
  raid = AddPair(*this, *area, "", 415, "", 416);
  area->addStretch();
  AddButtons(true, true);
  new common::ContextHelp(this, kRaidLevelHelp, AppHelp());
}

void COptimizePage::LoadAnswers() { raid.Show(Sheet().Answers().raid_choice); }

void COptimizePage::OnSetActive() {
  CWizardPage::OnSetActive();
  AssistAnswers &a = Sheet().Answers();
  const RaidLevelView v = RaidLevelOnActivation(Mode(), a);
  // The rule may settle on another choice than the stored one. It is stored before the radios are
  // set from it, so the shared answers and the screen agree even if the user touches nothing.
  a.raid_choice = v.answer;
  first_text->setText(QString::fromStdString(v.texts[0]));
  second_text->setText(QString::fromStdString(v.texts[1]));
  raid.first->setText(QString::fromStdString(v.texts[2]));
  raid.second->setText(QString::fromStdString(v.texts[3]));
  raid.Show(a.raid_choice);
  raid.Enable(v.enabled);
}

bool COptimizePage::OnKillActive() {
  MarkStepDone();
  AssistAnswers &a = Sheet().Answers();
  a.raid_choice = raid.Answer(a.raid_choice);
  return true;
}

CLogDrvPage::CLogDrvPage(CRaidSheet &sheet) : CWizardPage(sheet, "CLogDrvPage", "4. Logical Drives") {
  step = kStepLogicalDrives;
  QBoxLayout *area = LayOutWithPicture(0);
  QLabel *how_many = Label("How many logical drives do you want?", 480);
  SetBoldFont(how_many);
  area->addWidget(how_many);
  auto *count_row = new QHBoxLayout;
  count = Named(new QLineEdit(this), 413);
  count->setMaximumWidth(60);
  spin = Named(new QSpinBox(this), 468);
  spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  spin->setMaximumWidth(20);
  count_row->addWidget(count);
  count_row->addWidget(spin);
  count_row->addStretch();
  area->addLayout(count_row);
  // The link runs one way: the spinner writes into the count box, and typing there does not move
  // the spinner. OnKillActive reads the box alone.
  connect(spin, &QSpinBox::valueChanged, this, [this](int v) { count->setText(QString::number(v)); });
  QLabel *capacity = Label("How much of the capacity do you want to use?", 482);
  SetBoldFont(capacity);
  area->addWidget(capacity);
  auto *capacity_row = new QGridLayout;
  percent = Named(new QLineEdit(this), 449);
  mb = Named(new QLineEdit(this), 1731);
  capacity_row->addWidget(percent, 0, 0);
  capacity_row->addWidget(new QLabel("%", this), 0, 1);
  capacity_row->addWidget(mb, 0, 2);
  capacity_row->addWidget(new QLabel("MB", this), 0, 3);
  area->addLayout(capacity_row);
  QLabel *init = Label("Do you want to initialize the logical drives?", 1837);
  SetBoldFont(init);
  area->addWidget(init);
  initialise = AddPair(*this, *area, "Yes", 1727, "No", 1728);
  area->addStretch();
  AddButtons(true, true);
  // Typing in one capacity box updates the other; what is not taken is
  // put back.
  connect(percent, &QLineEdit::textEdited, this, [this](const QString &text) {
    const CapacityBoxes boxes = PercentTyped(Sheet().Answers(), text.toStdString());
    // setText does not emit textEdited, so the two handlers cannot set each other off. The box
    // being typed in is rewritten only when the rule returned another text, because setText would
    // move the cursor to the end.
    if (percent->text().toStdString() != boxes.percent) percent->setText(QString::fromStdString(boxes.percent));
    mb->setText(QString::fromStdString(boxes.mb));
  });
  connect(mb, &QLineEdit::textEdited, this, [this](const QString &text) {
    const CapacityBoxes boxes = MegabytesTyped(Sheet().Answers(), text.toStdString());
    if (mb->text().toStdString() != boxes.mb) mb->setText(QString::fromStdString(boxes.mb));
    percent->setText(QString::fromStdString(boxes.percent));
  });
  new common::ContextHelp(this, kLogDrvHelp, AppHelp());
}

void CLogDrvPage::ShowCapacity() {
  const AssistAnswers &a = Sheet().Answers();
  percent->setText(QString::number(a.percent));
  mb->setText(QString::number(a.chosen_mb));
}

void CLogDrvPage::ShowLimits() {
  const ControllerDescription &d = TheControllerDescription();
  const CountLimits l =
      LogicalDriveLimits(Mode(), d.MaxLogicalDrives, d.ControllerLogicalDriveCount, Sheet().Answers().unconfigured);
  // setRange moves a value that lies outside the new range and emits valueChanged. With a low
  // limit of 1, a spinner at 0 would jump to 1 and, unblocked, put "1" over the count just loaded.
  const QSignalBlocker quiet(spin);
  spin->setRange(l.low, l.high);
}

void CLogDrvPage::LoadAnswers() {
  const AssistAnswers &a = Sheet().Answers();
  count->setText(QString::number(a.logical_drive_count));
  initialise.Show(a.initialise);
  ShowLimits();
  ShowCapacity();
}

void CLogDrvPage::OnSetActive() {
  CWizardPage::OnSetActive();
  AssistAnswers &a = Sheet().Answers();
  const int mode = Mode();
  if (!shown_once_) {
    // The first display asks the initialisation afresh.
    shown_once_ = true;
    // Set before LoadAnswers, which puts it on the radios as No. Later activations skip this block
    // and keep what the user chose.
    a.initialise = kAnswerSecond;
  }
  LoadAnswers();
  // With the count boxes disabled, the loaded count still has to pass the range check in
  // OnKillActive.
  const bool one = a.unconfigured == 1;
  count->setEnabled(!one);
  spin->setEnabled(!one);
  const bool fixed_capacity = mode == kWizardAssistedAdd || mode == kWizardAssistedExpand;
  percent->setEnabled(!fixed_capacity);
  mb->setEnabled(!fixed_capacity);
  // The capacity of the answers so far (an expansion keeps the chosen
  // array's free space).
  if (mode != kWizardAssistedExpand) {
    CClientApp &app = App();
    AssistParams params = CollectAssistParams(a);
    // Only this local copy is set to 100; the stored answers keep the user's percentage, which is
    // applied to the result further down.
    params[6] = 100;
    ConfigEngine &e = Sheet().Engine();
    e.BuildAutomaticConfiguration(uint8_t(app.m_nController.load()), 0, AssistPlanKind(mode), ToPlannerOptions(params), 0);
    // The shift divides by 2048, the number of 512-byte blocks in a megabyte: 4194304 becomes
    // 2048.
    a.available_mb = e.GetAutoConfigCapacity() >> 11;
  }
  // The product is taken in 64 bits because at 100 percent it would pass 32 bits from 42949673 MB
  // on. The division rounds down: 10001 MB at 50 percent gives 5000.
  a.chosen_mb = uint32_t(uint64_t(a.available_mb) * uint32_t(a.percent) / 100);
  // LoadAnswers showed the capacity from before this calculation, so the boxes are filled a second
  // time.
  ShowCapacity();
}

bool CLogDrvPage::OnKillActive() {
  AssistAnswers &a = Sheet().Answers();
  const ControllerDescription &d = TheControllerDescription();
  // The limits are worked out again here because the spinner's range does not bind text typed into
  // the count box.
  const CountLimits l = LogicalDriveLimits(Mode(), d.MaxLogicalDrives, d.ControllerLogicalDriveCount, a.unconfigured);
  bool number = false;
  // toInt fails on empty text, on stray characters and on a number too large for an int, so " 4 "
  // passes as 4 while "" and "4a" are refused.
  const int typed = count->text().trimmed().toInt(&number);
  if (!number || typed < l.low || typed > l.high) {
    App().ShowBox(CountRangeMessage(l), plat::BoxIcon::Warning);
    count->setFocus();
    return false;
  }
  MarkStepDone();
  // Reached only once the count is accepted: a refused page returns earlier, with no session
  // begun, no step marked and no answer changed.
  App().BeginConfigurationSession();
  a.logical_drive_count = typed;
  a.initialise = initialise.Answer(a.initialise);
  return true;
}

COptimize1Page::COptimize1Page(CRaidSheet &sheet) : CWizardPage(sheet, "COptimize1Page", "5.Optimization") {
  step = kStepOptimization;
  QBoxLayout *area = LayOutWithPicture(0);
  write_cache = AddPair(*this, *area, "Write cache enabled (write back)", 360, "Write cache disabled (write through)", 410);
  area->addSpacing(12);
  auto *sizes = new QGridLayout;
  QLabel *stripe_label = Label("Stripe size", 431);
  QLabel *line_label = Label("Cache line size", 1732);
  SetBoldFont(stripe_label);
  SetBoldFont(line_label);
  stripe = Named(new QComboBox(this), 438);
  cache_line = Named(new QComboBox(this), 1729);
  sizes->addWidget(stripe_label, 0, 0);
  sizes->addWidget(stripe, 0, 1);
  sizes->addWidget(line_label, 1, 0);
  sizes->addWidget(cache_line, 1, 1);
  area->addLayout(sizes);
  area->addStretch();
  AddButtons(true, true);
  // activated fires only for a choice made by the user, so filling and setting the combos in
  // LoadAnswers does not run this.
  connect(stripe, &QComboBox::activated, this, [this] { FollowStripeSelection(*stripe, *cache_line); });
  new common::ContextHelp(this, kOptimizeHelp, AppHelp());
}

void COptimize1Page::LoadAnswers() {
  const AssistAnswers &a = Sheet().Answers();
  write_cache.Show(a.write_cache);
  // The items must be in place before SetStripeCombos can select one by its index.
  FillStripeCacheCombos(*stripe, *cache_line);
  // Only a new configuration may choose another stripe size.
  SetStripeCombos(*stripe, *cache_line, a.stripe_index, Mode() != kWizardAssistedNew);
}

bool COptimize1Page::OnKillActive() {
  MarkStepDone();
  AssistAnswers &a = Sheet().Answers();
  a.write_cache = write_cache.Answer(a.write_cache);
  // The index is -1 when nothing is selected; the earlier stripe index is then kept.
  if (stripe->currentIndex() >= 0) a.stripe_index = stripe->currentIndex();
  return true;
}

} // namespace san
