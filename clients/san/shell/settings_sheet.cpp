/*
 * Builds the two-page settings dialog and turns its widgets back into plain values. The
 * constructors copy the given settings into the widgets, which from then on are the only store of
 * what the user edits; Values() of the sheet gathers both pages by reading them again. Both pages
 * reach the outside (file choice, running a command, help) through the context the sheet owns.
 * Enabling of dependent controls hangs on clicked signals, which only user action raises, so code
 * that sets a check box must also update the row itself.
 */
#include "clients/san/shell/settings_sheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "clients/common/shell/context_help.h"
#include "clients/san/events/alert_text.h"

namespace san {
namespace {

// The controls' help topics: (control id, topic) pairs ending in 0.
constexpr uint32_t kEventLogHelp[] = {2714, 132294, 607, 132295, 10, 132296, 2716, 132297, 599, 132298, 0, 0};

// Index n means the same entry in these three tables. The command and browse numbers interleave
// (359, 360, 361, 362), so they cannot be computed from n.
constexpr int kEnableIds[kLaunchEntries] = {1015, 1016, 1017, 1018};
constexpr int kCommandIds[kLaunchEntries] = {357, 358, 359, 361};
constexpr int kBrowseIds[kLaunchEntries] = {355, 356, 360, 362};
// For example entry 2, severity 3 is 1909 + 10 + 3 = 1922; the last box, entry 3 severity 4, is
// 1928.
constexpr int kFirstSeverityId = 1909; // entry n severity k: 1909 + 5n + k
constexpr int kTestId = 1985;

// Built at compile time. The size counts 3 * 4 + 1 + 4 * 5 = 33 pairs, 66 numbers, plus two that
// stay zero from the initialiser and end the list. A further add() needs a larger size, or it
// takes the place of the closing zeros.
constexpr auto kLaunchHelp = [] {
  std::array<uint32_t, 2 * (3 * kLaunchEntries + 1 + kLaunchEntries * kSeverities) + 2> pairs{};
  size_t i = 0;
  auto add = [&](int control, uint32_t topic) {
    pairs[i++] = uint32_t(control);
    pairs[i++] = topic;
  };
  for (int n = 0; n < kLaunchEntries; ++n) {
    add(kBrowseIds[n], 132772);
    add(kCommandIds[n], 132771);
    add(kEnableIds[n], 132776);
    // The topic depends on the severity alone, so the four rows share topics 132314 to 132318.
    for (int k = 0; k < kSeverities; ++k) add(kFirstSeverityId + kSeverities * n + k, 132314 + uint32_t(k));
  }
  add(kTestId, 132775);
  return pairs;
}();

const char *const kSubstitutions =
    "%i = event ID   %s = severity level   %S = Server   %t source time   \n%d = dev address   %D = Description   "
    "%q = sequence num   %l = local time   \n%f = Full description";

// Gives the widget an object name such as "idc607" and returns it with its own type, so that
// creating, naming and storing fit in one expression.
template <typename W> W *Named(W *widget, int id) {
  widget->setObjectName(QString("idc%1").arg(id));
  return widget;
}

// Asks for a file name as the Browse buttons do.
std::optional<std::string> ChooseFile(plat::Interaction *interaction, const std::string &filter,
                                      const std::string &current) {
  // No interaction counts as no choice: the callers then leave their edit as it is.
  if (!interaction) return std::nullopt;
  plat::FileChoice choice;
  choice.filter = filter;
  choice.initial_path = current;
  return interaction->ChooseFile(choice);
}

} // namespace

// Severities 0 and 3 give 1 + 8 = 9; all five give 31, none gives 0.
int SeverityMask(const std::array<bool, kSeverities> &flags) {
  int mask = 0;
  for (int k = 0; k < kSeverities; ++k)
    if (flags[size_t(k)]) mask |= 1 << k;
  return mask;
}

// Bits above severity 4 are ignored, so a mask of 41 (32 + 8 + 1) yields flags 0 and 3 and goes
// back as 9.
std::array<bool, kSeverities> SeverityFlags(int mask) {
  std::array<bool, kSeverities> flags{};
  for (int k = 0; k < kSeverities; ++k) flags[size_t(k)] = mask & (1 << k);
  return flags;
}

// The context is kept by reference, so it must outlive the page's use of it; CSettingsSheet passes
// its own member for this reason.
HelpPage::HelpPage(const uint32_t *help_pairs, const SettingsSheetContext &context) : context_(context) {
  new common::ContextHelp(this, help_pairs, context.help);
}

CEventLogPage::CEventLogPage(const EventLogSettings &s, const SettingsSheetContext &context)
    : HelpPage(kEventLogHelp, context) {
  setObjectName("dialog770");
  enable_ = Named(new QCheckBox("Enable event logging"), 607);
  file_name_ = Named(new QLineEdit(QString::fromStdString(s.file_name)), 2716);
  browse_ = Named(new QPushButton("Browse"), 599);
  append_ = Named(new QRadioButton("Append to log file"), 2714);
  replace_ = Named(new QRadioButton("Replace log file"), 10);
  enable_->setChecked(s.enabled);
  (s.clear ? replace_ : append_)->setChecked(true);
  // The layout makes the page the parent of the widgets added to it. That also makes the two radio
  // buttons exclusive, since they then share a parent.
  auto *grid = new QGridLayout(this);
  grid->addWidget(enable_, 0, 0, 1, 2);
  grid->addWidget(Named(new QLabel("Event Log File Name"), 2715), 1, 0, 1, 2);
  grid->addWidget(file_name_, 2, 0);
  grid->addWidget(browse_, 2, 1);
  grid->addWidget(append_, 3, 0, 1, 2);
  grid->addWidget(replace_, 4, 0, 1, 2);
  grid->setRowStretch(5, 1);
  // setChecked above raises no clicked signal, so the first state is applied by hand.
  EnableControls(s.enabled);
  connect(enable_, &QCheckBox::clicked, this, [this](bool on) { EnableControls(on); });
  connect(browse_, &QPushButton::clicked, this, [this] { Browse(); });
}

void CEventLogPage::EnableControls(bool on) {
  // The casts give the list one element type; with mixed widget pointers the loop would not
  // compile.
  for (QWidget *w : {static_cast<QWidget *>(append_), static_cast<QWidget *>(replace_),
                     static_cast<QWidget *>(file_name_), static_cast<QWidget *>(browse_)})
    w->setEnabled(on);
}

void CEventLogPage::Browse() {
  auto path = ChooseFile(context_.interaction, "Event Log Files (*.log)|*.log|All Files (*.*)|*.*||",
                         file_name_->text().toStdString());
  // Without a chosen path the typed name stays.
  if (path) file_name_->setText(QString::fromStdString(*path));
}

// Disabled controls are read too, so switching logging off keeps the file name and the append or
// replace choice.
EventLogSettings CEventLogPage::Values() {
  return EventLogSettings{enable_->isChecked(), replace_->isChecked(), file_name_->text().toStdString()};
}

CLaunchAppPage::CLaunchAppPage(const std::array<LaunchAlert, kLaunchEntries> &entries,
                               const SettingsSheetContext &context)
    : HelpPage(kLaunchHelp.data(), context) {
  setObjectName("dialog771");
  // The grid starts without a parent; its widgets become children of the page when the grid is
  // added to the page's layout below.
  auto *grid = new QGridLayout;
  grid->addWidget(new QLabel("Enable"), 0, 0);
  grid->addWidget(new QLabel("Command Line"), 0, 1);
  grid->addWidget(new QLabel("Launch for Severities"), 0, 3, 1, kSeverities);
  for (int n = 0; n < kLaunchEntries; ++n) {
    Row &row = rows_[size_t(n)];
    const LaunchAlert &e = entries[size_t(n)];
    row.enable = Named(new QCheckBox, kEnableIds[n]);
    row.command = Named(new QLineEdit(QString::fromStdString(e.command_line)), kCommandIds[n]);
    row.browse = Named(new QPushButton("Browse..."), kBrowseIds[n]);
    row.enable->setChecked(e.enabled != 0);
    grid->addWidget(row.enable, n + 1, 0);
    grid->addWidget(row.command, n + 1, 1);
    grid->addWidget(row.browse, n + 1, 2);
    const auto flags = SeverityFlags(e.severity_mask);
    for (int k = 0; k < kSeverities; ++k) {
      QCheckBox *box = Named(new QCheckBox(QString::number(k)), kFirstSeverityId + kSeverities * n + k);
      box->setChecked(flags[size_t(k)]);
      row.severities[size_t(k)] = box;
      grid->addWidget(box, n + 1, 3 + k);
      // n is captured by value because the loop variable is gone by the time a box is clicked.
      connect(box, &QCheckBox::clicked, this, [this, n] { SeverityClicked(n); });
    }
    // Done directly because the setChecked above raises no clicked signal.
    EnableRow(n, e.enabled != 0);
    connect(row.enable, &QCheckBox::clicked, this, [this, n](bool on) { EnableRow(n, on); });
    connect(row.browse, &QPushButton::clicked, this, [this, n] { Browse(n); });
  }
  auto *test = Named(new QPushButton("Test"), kTestId);
  connect(test, &QPushButton::clicked, this, [this] { Test(); });
  auto *group = Named(new QGroupBox("Command Line Substitutions"), 2719);
  auto *group_layout = new QVBoxLayout(group);
  group_layout->addWidget(Named(new QLabel(kSubstitutions), 2718));
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(test, 0, Qt::AlignLeft);
  layout->addWidget(group);
  layout->addStretch(1);
}

// The enable box itself is left out, as it is the way to switch the row on again.
void CLaunchAppPage::EnableRow(int n, bool on) {
  Row &row = rows_[size_t(n)];
  row.command->setEnabled(on);
  row.browse->setEnabled(on);
  for (QCheckBox *box : row.severities) box->setEnabled(on);
}

// Runs after the clicked box has changed, so the flags read here are the new ones. Clearing the
// last ticked severity switches the row off and greys its boxes; the user must tick the enable box
// before choosing a severity again.
void CLaunchAppPage::SeverityClicked(int n) {
  Row &row = rows_[size_t(n)];
  std::array<bool, kSeverities> flags{};
  for (int k = 0; k < kSeverities; ++k) flags[size_t(k)] = row.severities[size_t(k)]->isChecked();
  if (SeverityMask(flags) != 0) return;
  // No severity left: the entry can never launch, so it is switched off.
  row.enable->setChecked(false);
  // setChecked does not raise clicked, so the row's controls have to be disabled here.
  EnableRow(n, false);
}

void CLaunchAppPage::Browse(int n) {
  QLineEdit *command = rows_[size_t(n)].command;
  auto path = ChooseFile(context_.interaction, "Executable Files (*.exe; *.bat)|*.exe;*.bat|All Files (*.*)|*.*||",
                         command->text().toStdString());
  if (path) command->setText(QString::fromStdString(*path));
}

// A switched-off row still returns its command line and mask, so they are not lost when the entry
// is disabled.
std::array<LaunchAlert, kLaunchEntries> CLaunchAppPage::Values() {
  std::array<LaunchAlert, kLaunchEntries> entries;
  for (int n = 0; n < kLaunchEntries; ++n) {
    const Row &row = rows_[size_t(n)];
    std::array<bool, kSeverities> flags{};
    for (int k = 0; k < kSeverities; ++k) flags[size_t(k)] = row.severities[size_t(k)]->isChecked();
    entries[size_t(n)] =
        LaunchAlert{row.enable->isChecked() ? 1 : 0, SeverityMask(flags), row.command->text().toStdString()};
  }
  return entries;
}

// Goes through Values(), so it uses what the widgets hold now, before any OK. Rows are run in
// order from the first.
void CLaunchAppPage::Test() {
  static const EventFieldTexts kSamples = {"event Id",    "severity level", "Server",       "source time",
                                           "dev address", "Description",    "sequence num", "local time"};
  // The array returned by Values() lives until the loop ends. An empty run is skipped because
  // calling an empty std::function throws.
  for (const LaunchAlert &e : Values())
    if (e.enabled && context_.run) context_.run(SubstituteEventFields(e.command_line, kSamples));
}

// The context is moved into the member before the pages are built. They must be given context_,
// not the parameter, which is moved from by then and ends with the constructor.
CSettingsSheet::CSettingsSheet(const SettingsSheetValues &values, SettingsSheetContext context, QWidget *parent)
    : QDialog(parent), context_(std::move(context)) {
  setObjectName("CSettingsSheet");
  setWindowTitle("Settings");
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  tabs_ = new QTabWidget;
  log_page_ = new CEventLogPage(values.log, context_);
  launch_page_ = new CLaunchAppPage(values.launch, context_);
  tabs_->addTab(log_page_, "Event Logging");
  tabs_->addTab(launch_page_, "Launch Application");
  tabs_->setCurrentIndex(0);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("idc1");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("idc2");
  // OK only closes the dialog with an accepted result; nothing is stored or passed on here.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);
  if (parent) move(parent->geometry().center() - rect().center());
}

// Reads the live widgets, so it works as long as the sheet exists and returns the edited values
// even after Cancel; the caller has to check the dialog's result.
SettingsSheetValues CSettingsSheet::Values() const {
  return SettingsSheetValues{log_page_->Values(), launch_page_->Values()};
}

} // namespace san
