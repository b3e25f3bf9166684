/*
 * Ends the wizard with a summary that is worked out again on each entry: OnSetActive builds a
 * proposal from the sheet's answers, and ShowSummary writes it into value labels keyed by control
 * id. Context gathers the workspace pointers and connection facts anew for each use, and its
 * callers stop early when a pointer they need is null. Apply and Details both store the answers in
 * the wizard record first; Apply then commits, while Details opens its sheet and rebuilds the
 * proposal afterwards. Leaving the page starts a new configuration session.
 */
#include "clients/host/wizard/finish_page.h"

#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

#include "clients/host/engine/config_editor.h"
#include "clients/host/files/brand.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/ui_text.h"
#include "clients/host/wizard/raid_sheet.h"

namespace host {
namespace {

// Pairs of control id and help number, closed by a single 0; 422, for instance, is the Details
// button made below.
constexpr uint32_t kFinishHelp[] = {422, 132432, 390, 132433, 419, 132434, 2, 132435, 392, 132436, 420, 132437, 0};

// Caps a 64-bit total instead of letting the cast wrap: 5000000000 becomes 4294967295, not
// 705032704.
unsigned Clamp32(uint64_t v) { return unsigned(std::min<uint64_t>(v, UINT32_MAX)); }

} // namespace

CFinishPage::CFinishPage(CRaidSheet &sheet) : CRaidPage(sheet, "CFinishPage", "6.Finish") {
  auto *title = new QLabel(QString::fromStdString(GetBrandValues().wizard_name + " has completed the configuration !"),
                           this);
  title->setObjectName("idc421");
  SetTitleFont(title);
  Body()->addWidget(title);
  auto *heading = new QLabel("Configuration Summary:", this);
  heading->setObjectName("idc478");
  SetBoldFont(heading);
  Body()->addWidget(heading);
  auto *grid = new QGridLayout;
  // Each id becomes a key of values_. ShowSummary looks labels up by these ids and dereferences
  // the result, so an id set there must have a row here.
  const std::pair<int, const char *> rows[] = {
      {398, "Physical drives"},     {393, "Logical drives "}, {436, "Physical capacity"},
      {439, "Logical capacity"},    {437, "Hot spares"},      {440, "RAID level "},
      {438, "Stripe size"},         {1729, "Cache line size"}, {429, "Enable write cache"},
      {1730, "Initialize"}};
  int row = 0;
  for (auto [id, label] : rows) {
    grid->addWidget(new QLabel(label, this), row, 0);
    auto *value = new QLabel(this);
    value->setObjectName(QString("idc%1").arg(id));
    grid->addWidget(value, row, 1);
    values_[id] = value;
    ++row;
  }
  // The empty third column takes the spare width, which keeps the values next to their labels.
  grid->setColumnStretch(2, 1);
  Body()->addLayout(grid);
  auto *hint = new QLabel("To create your own configuration, go back to the Welcome page and choose \"Manual "
                          "Configuration\".",
                          this);
  hint->setObjectName("idc426");
  hint->setWordWrap(true);
  Body()->addWidget(hint);
  Body()->addStretch();
  details_ = AddButton("Details...", 422);
  connect(details_, &QPushButton::clicked, this, [this] { OnDetails(); });
  auto *save = AddButton("Save to File", 419);
  save->setVisible(false);
  save->setEnabled(false);
  connect(AddButton("< Back", 392), &QPushButton::clicked, this, [this] { Sheet().PressBack(); });
  connect(AddButton("Apply", 420), &QPushButton::clicked, this, [this] { OnApply(); });
  connect(AddButton("Cancel", 2), &QPushButton::clicked, this, [this] { Sheet().PostClose(); });
  // Stays off until ShowSummary has a proposal to judge by.
  details_->setEnabled(false);
  InstallHelp(kFinishHelp);
}

ProposalContext CFinishPage::Context() const {
  const ControllerWorkspace w = Sheet().Workspace();
  ProposalContext c;
  c.editor = w.working;
  c.engine = w.engine;
  c.wizard = w.wizard;
  c.controller = Sheet().App().m_CurrentController;
  c.logical_drive_count = Sheet().App().Link().m_LogicalDriveCount;
  c.newer609 = Sheet().Newer609();
  // The view is looked up when the callback runs, so a view that is absent by then is skipped. The
  // callback captures the page, which must outlive it.
  c.reload_view = [this](bool full) {
    if (ControllerViewApi *view = Sheet().App().ControllerView()) view->ReloadConfiguration(full);
  };
  c.new_interface = Sheet().App().Link().m_NewInterface != 0;
  c.wizard_name = GetBrandValues().wizard_name;
  return c;
}

void CFinishPage::OnSetActive() {
  const ProposalContext c = Context();
  if (!c.editor || !c.engine || !c.wizard) return;
  {
    // The inner block ends the wait cursor before the summary is drawn. The previous summary goes
    // in as an argument and is then replaced by the result.
    plat::ScopedWaitCursor wait(Sheet().App().m_Interaction);
    summary_ = BuildProposal(c, Sheet().Answers(), summary_, answers_);
  }
  ShowSummary();
}

void CFinishPage::ShowSummary() {
  const ProposalSummary &p = summary_;
  auto set = [this](int id, const std::string &text) { values_[id]->setText(QString::fromStdString(text)); };
  set(398, std::to_string(p.physical_drives));
  set(393, std::to_string(p.logical_drives));
  set(436, FormatMegabytes(Clamp32(p.physical_mb)));
  set(439, FormatMegabytes(Clamp32(p.logical_mb)));
  set(437, std::to_string(p.hot_spares));
  set(440, RaidLevelName(p.raid));
  set(438, FormatKilobytes(p.stripe_kb));
  set(1729, FormatKilobytes(p.cache_line_kb));
  set(429, YesNoText(p.write_cache));
  set(1730, YesNoText(p.initialise));
  details_->setEnabled(p.raid != 7);
  // The values are wider than the empty labels were laid out for.
  if (layout()) layout()->activate();
}

bool CFinishPage::OnKillActive() {
  const ControllerWorkspace w = Sheet().Workspace();
  if (w.wizard) {
    // Read before the new session begins and written back after it, so the target array keeps its
    // value whatever the session start does to the record.
    const uint8_t target = w.wizard->expand.target_array;
    Sheet().App().BeginConfigurationSession();
    w.wizard->expand.target_array = target;
  }
  return true;
}

void CFinishPage::OnApply() {
  const ProposalContext c = Context();
  if (!c.editor || !c.wizard) return;
  RememberAssistSettings(c.wizard->auto_settings, Sheet().Answers(), Sheet().Mode());
  // The commit below is given no arguments, so the proposal has to be in place before it is
  // called.
  ApplyProposal(c);
  Sheet().ApplyConfiguration();
}

} // namespace host

namespace host {

void CFinishPage::OnDetails() {
  const ProposalContext c = Context();
  if (!c.editor || !c.wizard) return;
  RememberAssistSettings(c.wizard->auto_settings, Sheet().Answers(), Sheet().Mode());
  c.wizard->page_entry_action = c.wizard->pending_change = 1;
  Sheet().App().m_LastConfigurationFile.clear();
  if (!c.newer609) MergeProposalForDetails(c);
  Sheet().ShowDetails();
  // Builds and shows the proposal again once ShowDetails has returned, as if the page had just
  // been entered.
  OnSetActive();
}

} // namespace host
