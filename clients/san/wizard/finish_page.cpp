/*
 * Turns the wizard's answers into a proposed configuration, shows its key figures and commits it
 * on Apply. Each activation of the page runs BuildProposal, which fills the engine's proposal
 * tables and keeps params_ and summary_ for the later steps. OnApply relies on that run: it moves
 * the proposal into the planned table as the wizard mode demands and then starts the commit. The
 * details dialog shows the same engine state through a view-only Disk Arrays page.
 */
#include "clients/san/wizard/finish_page.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "clients/common/shell/context_help.h"
#include "clients/common/engine/raid_arithmetic.h"
#include "clients/san/card/card_window.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/wizard/config_commit.h"
#include "clients/san/wizard/drv_group.h"
#include "clients/san/wizard/raid_sheet.h"

namespace san {
namespace {

constexpr uint32_t kFinishHelp[] = {422, 132432, 390, 132433, 419, 132434, 2, 132435, 392, 132436, 420, 132437, 0};
// Bounds the merge in OnApply, so both logical drive tables must hold at least this many entries.
constexpr int kPlannedDrives = 32;

// The summary's rows: value control and label.
struct Row {
  int id;
  const char *label;
};
constexpr std::array<Row, 10> kRows = {{{398, "Physical drives"},
                                        {393, "Logical drives "},
                                        {436, "Physical capacity"},
                                        {439, "Logical capacity"},
                                        {437, "Hot spares"},
                                        {440, "RAID level "},
                                        {438, "Stripe size"},
                                        {1729, "Cache line size"},
                                        {429, "Enable write cache"},
                                        {1730, "Initialize"}}};

CCardSplitter *ControllerWindow() { return dynamic_cast<CCardSplitter *>(App().m_pControllerWnd.data()); }

bool IsExpansionProposal(int mode) { return mode == kWizardAssistedExpand || mode == kWizardAutoExpand; }

} // namespace

CFinishPage::CFinishPage(CRaidSheet &sheet) : CWizardPage(sheet, "CFinishPage", "6.Finish") {
  QBoxLayout *area = LayOutWithPicture(0);
  QLabel *title = Label(QString::fromStdString(App().Brand().wizard_name + " has completed the configuration !"), 421);
  SetLargeBoldFont(title);
  area->addWidget(title);
  QLabel *summary = Label("Configuration Summary:", 478);
  SetBoldFont(summary);
  area->addWidget(summary);
  auto *grid = new QGridLayout;
  // The rows fill two blocks of five, each a label column and a value column: row 7 of the table
  // lands in grid row 2, with its label in column 2 and its value in column 3.
  for (size_t i = 0; i < kRows.size(); ++i) {
    grid->addWidget(new QLabel(kRows[i].label, this), int(i % 5), int(i / 5) * 2);
    auto *value = Named(new QLabel(this), kRows[i].id);
    value->setMinimumWidth(80);
    grid->addWidget(value, int(i % 5), int(i / 5) * 2 + 1);
  }
  area->addLayout(grid);
  auto *buttons = new QHBoxLayout;
  details_ = Named(new QPushButton("Details...", this), 422);
  auto *save = Named(new QPushButton("Save to File", this), 419);
  // Hidden and disabled as the page comes; it would post Save Configuration.
  save->hide();
  save->setEnabled(false);
  buttons->addWidget(details_);
  buttons->addWidget(save);
  buttons->addStretch();
  area->addLayout(buttons);
  area->addStretch();
  auto *apply = Named(new QPushButton("Apply", this), 420);
  apply->setAutoDefault(false);
  AddButtons(true, false, apply);
  connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
  connect(details_, &QPushButton::clicked, this, [this] { Sheet().ShowDetails(); });
  connect(save, &QPushButton::clicked, this, [] { App().PostCommand(cmd::kSaveConfiguration); });
  new common::ContextHelp(this, kFinishHelp, [](const plat::HelpRequest &r) { return App().DoWinHelp(r); });
}

void CFinishPage::LoadAnswers() { setWindowTitle(QString::fromStdString(Sheet().Answers().finish_title)); }

void CFinishPage::OnSetActive() {
  CWizardPage::OnSetActive();
  BuildProposal();
}

// Withdraws the pending-save flag that BuildProposal may have raised and begins a configuration
// session again. It returns true in every case, so this page never holds the user back.
bool CFinishPage::OnKillActive() {
  CClientApp &app = App();
  app.m_bSaveConfigPending = 0;
  app.BeginConfigurationSession();
  return true;
}

// Gathers the answers, the controller's limits and the logical drive numbers in use into one input
// record, then lets the engine propose either an expansion or a configuration. The stripe size
// chosen here is written back to the controller description afterwards.
void CFinishPage::BuildProposal() {
  CClientApp &app = App();
  ConfigEngine &e = Sheet().Engine();
  WizardState &w = e.Wizard();
  ControllerDescription &d = TheControllerDescription();
  const AssistAnswers &a = Sheet().Answers();
  params_ = CollectAssistParams(a);
  ProposalInputs in;
  in.mode = w.wizard_mode;
  in.params = params_;
  in.chosen_mb = a.chosen_mb;
  in.logical_drive_count = a.logical_drive_count;
  // An index outside the table is pulled to its nearest end: with four sizes, -1 becomes 0 and 7
  // becomes 3. The table must not be empty.
  const int stripe = std::clamp(a.stripe_index, 0, int(d.StripeSizeTable.size()) - 1);
  in.stripe_kb = d.StripeSizeTable[size_t(stripe)];
  in.controller = app.m_nController;
  in.controller_logical_drives = d.ControllerLogicalDriveCount;
  in.max_arrays = d.MaxArrays;
  const CServerConnection &link = app.Connection();
  // A number counts as used when the link's drive has at least one span. The loop stops at the
  // shorter of the two lists, and numbers beyond the link's list keep their initial state.
  for (size_t n = 0; n < in.used_numbers.size() && n < link.m_LogicalDrives.size(); ++n)
    in.used_numbers[n] = link.m_LogicalDrives[n].span_count != 0;
  if (IsExpansionProposal(in.mode)) {
    // The controller's logical drives have to be in the engine before ProposeExpansion runs on it.
    // Without a controller window the copy is skipped and the engine's tables are used as they
    // stand.
    if (CCardSplitter *window = ControllerWindow()) window->CopyLogicalDrivesToEngine();
    summary_ = ProposeExpansion(e, in);
  } else {
    summary_ = ProposeConfiguration(e, in);
    if (summary_.sizes_differ) app.ShowBox(DifferentSizesText(app.Brand().wizard_name), plat::BoxIcon::Information);
  }
  d.CurrentStripeSize = in.stripe_kb;
  // Only the assisted new configuration also replaces the controller's, the saved and the wizard's
  // stripe size; the other modes change just the current one.
  if (in.mode == kWizardAssistedNew) d.ControllerStripeSize = w.ControllerStripeSize = d.SavedStripeSize = in.stripe_kb;
  app.m_bSaveConfigPending = summary_.save_pending ? 1 : 0;
  ShowSummary();
}

void CFinishPage::ShowSummary() {
  const ProposalSummary &s = summary_;
  // Labels are found by object name, so the ids below must match those in kRows. An id without a
  // label is passed over silently.
  auto set = [this](int id, const QString &text) {
    if (auto *label = findChild<QLabel *>(QString("idc%1").arg(id))) label->setText(text);
  };
  set(429, s.write_cache ? "Yes" : "No");
  set(440, common::RaidLevelName(s.raid));
  set(1730, s.initialise ? "Yes" : "No");
  set(393, QString::number(s.logical_drives));
  set(398, QString::number(s.physical_drives));
  set(438, QString("%1 KB").arg(s.stripe_kb));
  set(1729, QString("%1 KB").arg(s.cache_line_kb));
  set(436, QString("%1 MB").arg(s.physical_mb));
  set(437, QString::number(s.spares));
  set(439, QString("%1 MB").arg(s.logical_mb));
  details_->setEnabled(s.details_enabled);
}

// Uses params_ and the engine tables from the latest BuildProposal, so the page must have been
// activated first.
void CFinishPage::OnApply() {
  CClientApp &app = App();
  ConfigEngine &e = Sheet().Engine();
  const int mode = e.Wizard().wizard_mode;
  app.settings.config_preference = params_;
  LogicalDriveTable &planned = e.LogicalDriveEntries();
  const LogicalDriveTable &proposal = e.AutoLogicalDriveEntries();
  // A new configuration takes the proposal table whole. An expansion mode matches neither branch
  // and leaves the planned table as it is.
  if (mode == kWizardAssistedNew || mode == kWizardAutoNew) {
    planned = proposal;
  } else if (!IsExpansionProposal(mode)) {
    // Added beside the controller's drives: its hot spares stay, and the
    // proposal's join them, as the Details sheet shows.
    if (CCardSplitter *window = ControllerWindow()) {
      window->CopyLogicalDrivesToEngine();
      window->CollectHotSpareDrives();
      AppendProposedSpares(e);
    }
    // Proposed drives go behind the existing ones: with 3 existing, proposal[0] lands in
    // planned[3] and the last copy is proposal[28] into planned[31]. With 32 existing the loop
    // copies nothing.
    const int first = std::clamp(e.Wizard().ExistingLogicalDriveCount, 0, kPlannedDrives);
    for (int i = 0; first + i < kPlannedDrives; ++i) planned[size_t(first + i)] = proposal[size_t(i)];
  }
  ApplyConfiguration(*this, 0);
}

// The parent must be the CRaidSheet itself, because it is downcast without a check to build the
// page.
CConfyraDetails::CConfyraDetails(const QString &caption, QWidget *parent) : QDialog(parent) {
  setObjectName("CConfyraDetails");
  setWindowTitle(caption);
  ConfigEngine &e = App().Engine();
  WizardState &w = e.Wizard();
  // The refresh values and the mode are set before the Disk Arrays page is built and activated, so
  // that the page already finds them in the wizard state.
  if (IsExpansionProposal(w.wizard_mode)) {
    w.LdPageRefresh = w.ArraysPageRefresh = 3;
    w.wizard_mode = kWizardExpandDetails;
  }
  auto *layout = new QVBoxLayout(this);
  auto *tabs = new QTabWidget(this);
  // The Disk Arrays page, read only, over the proposal's tables.
  auto *page = new CDrvGroup(*static_cast<CRaidSheet *>(parent), true);
  // The tab widget takes ownership here, so this copy of the page is destroyed with the dialog.
  page->setParent(tabs);
  tabs->addTab(page, "Details");
  layout->addWidget(tabs);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  auto *ok = new QPushButton("OK", this);
  ok->setObjectName("idc1");
  auto *cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("idc2");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // No wizard navigation activates this copy, so it is done by hand, and before the size hint is
  // read for the resize.
  page->OnSetActive();
  resize(page->sizeHint().width() + 40, page->sizeHint().height() + 80);
}

} // namespace san
