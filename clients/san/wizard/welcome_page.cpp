/*
 * Offers the ways of configuring a controller and turns a click into a wizard mode. A method
 * button runs the method dialog, checks the drive order where a drive is to be added automatically
 * or with assistance, and hands the mode to the sheet. The method dialog reads its inputs when it
 * is first shown, so its capacity must be set before it runs. The start question stands apart: Yes
 * posts the wizard command, and either answer can switch the question off.
 */
#include "clients/san/wizard/welcome_page.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "clients/common/shell/context_help.h"
#include "clients/platform/system_error.h"
#include "clients/san/card/card_window.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/events/alert_settings.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/warning_dlg.h"
#include "clients/san/wizard/expansion_method_dlg.h"
#include "clients/san/wizard/raid_sheet.h"

namespace san {
namespace {

// The ids paired with help numbers here are those the controls get as "idc" names, so a changed
// control id has to be changed here as well.
constexpr uint32_t kWelcomeHelp[] = {387, 132404, 386, 132405, 397, 132406, 2, 132407, 390, 132408, 0};
constexpr uint32_t kMethodHelp[] = {570, 132456, 571, 132457, 385, 132458, 423, 132459, 2, 132460, 1842, 132461, 0};
// The start-assistant question lists no controls: F1 opens the contents.
constexpr uint32_t kStartAssistHelp[] = {0, 0};

common::HelpFunction AppHelp() {
  return [](const plat::HelpRequest &request) { return App().DoWinHelp(request); };
}

// Builds a button named after its id, 385 giving "idc385". A push button in a dialog is an
// auto-default button unless told otherwise, and Enter would then press whichever one has the
// focus.
QPushButton *IdButton(const char *text, int id, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(QString("idc%1").arg(id));
  b->setAutoDefault(false);
  return b;
}

// Null when there is no controller window or when it is of another type, so callers have to test
// the result.
CCardSplitter *ControllerWindow() { return dynamic_cast<CCardSplitter *>(App().m_pControllerWnd.data()); }

} // namespace

CWelcomePage::CWelcomePage(CRaidSheet &sheet) : CWizardPage(sheet, "CWelcomePage", "1.Welcome") {
  QBoxLayout *area = LayOutWithPicture(1);
  QLabel *text = Label(QString::fromStdString(WelcomeText(App().Brand().wizard_name)), 391);
  SetLargeBoldFont(text);
  area->addWidget(text);
  area->addSpacing(12);
  const std::array<std::pair<const char *, int>, 3> methods = {
      {{"Automatic Configuration", 387}, {"Assisted Configuration...", 386}, {"Manual Configuration...", 397}}};
  // The position in the table is the method kind passed to OnMethod: 0 automatic, 1 assisted, 2
  // manual. The lambda takes kind by value because the loop variable is gone by the time of a
  // click.
  for (int kind = 0; kind < 3; ++kind) {
    QPushButton *b = Named(new QPushButton(methods[size_t(kind)].first, this), methods[size_t(kind)].second);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, kind] { OnMethod(kind); });
    area->addWidget(b);
  }
  area->addStretch();
  AddButtons(false, false);
  new common::ContextHelp(this, kWelcomeHelp, AppHelp());
}

void CWelcomePage::OnSetActive() {
  if (App().AbortWizardOnDriveFailure()) return;
  CWizardPage::OnSetActive();
}

void CWelcomePage::OnMethod(int kind) {
  CClientApp &app = App();
  ConfigEngine &engine = Sheet().Engine();
  WizardState &w = engine.Wizard();
  // The warning is asked only while a configuration opened from a file is pending. Declining it
  // leaves the mode and the file name as they were.
  if (w.wizard_mode == kWizardOpenConfiguration && !RunWarning(app, 0, kPendingFileText)) return;
  CConfigMethodDlg method(kind, this);
  // This has to come before RunDialog, because the dialog works out its layout from the capacity
  // as it is shown.
  method.add_capacity_mb = Sheet().EstimateAddCapacity();
  if (app.RunDialog(method) != QDialog::Accepted) return;
  w.wizard_mode = method.chosen_mode;
  // Only the automatic and assisted ways of adding a drive need the order check; manual adding and
  // the other modes skip it. Result 1 shows the random-order text, any other nonzero result the
  // multiple-free text, and the welcome page stays in front.
  if ((kind == kMethodAutomatic && w.wizard_mode == kWizardAutoAdd) ||
      (kind == kMethodAssisted && w.wizard_mode == kWizardAssistedAdd)) {
    const int order =
        CheckConfigOrder(engine.AsReadModel(), engine.AsRead().arrays, TheControllerDescription().TargetsPerChannel);
    if (order != 0) {
      app.ShowBox(order == 1 ? kRandomOrderText : kMultipleFreeText, plat::BoxIcon::None);
      return;
    }
  }
  if (kind == kMethodManual) {
    w.LdPageRefresh = w.ArraysPageRefresh = 3;
    w.LunMapSource = 3;
  }
  // The file name goes into the caption from the mode change on, so it is cleared before SetMode
  // to keep an earlier file's name out of a new configuration.
  app.m_strConfigFile.clear();
  Sheet().SetMode(w.wizard_mode);
}

CConfigMethodDlg::CConfigMethodDlg(int method_kind, QWidget *parent) : QDialog(parent), kind(method_kind) {
  setObjectName("CConfigMethodDlg");
  setWindowTitle("Configuration");
  auto *layout = new QVBoxLayout(this);
  auto *overwrite = new QGroupBox("Data Overwrite Method", this);
  overwrite->setObjectName("idc1844");
  auto *rows = new QGridLayout(overwrite);
  new_ = IdButton("New Configuration", 385, overwrite);
  auto *new_text = new QLabel("Replaces the controller's configuration with a new one.", overwrite);
  new_text->setObjectName("idc423");
  edit_ = IdButton("Edit Configuration", 1842, overwrite);
  auto *edit_text = new QLabel("Changes the controller's configuration.", overwrite);
  edit_text->setObjectName("idc1843");
  edit_text_ = edit_text;
  rows->addWidget(new_, 0, 0);
  rows->addWidget(new_text, 0, 1);
  rows->addWidget(edit_, 1, 0);
  rows->addWidget(edit_text, 1, 1);
  layout->addWidget(overwrite);
  auto *keep = new QHBoxLayout;
  add_ = IdButton("Add Logical Drive", 570, this);
  expand_ = IdButton("Expand Array", 571, this);
  keep->addWidget(add_);
  keep->addWidget(expand_);
  layout->addLayout(keep);
  auto *bottom = new QHBoxLayout;
  bottom->addStretch();
  QPushButton *cancel = IdButton("Cancel", 2, this);
  bottom->addWidget(cancel);
  layout->addLayout(bottom);
  // These lambdas read the member kind at click time. New and Add map to a mode that depends on
  // the kind, while Edit is the same mode for all of them.
  connect(new_, &QPushButton::clicked, this, [this] { Choose(NewConfigurationMode(kind)); });
  connect(edit_, &QPushButton::clicked, this, [this] { Choose(kWizardEdit); });
  connect(add_, &QPushButton::clicked, this, [this] { Choose(AddLogicalDriveMode(kind)); });
  connect(expand_, &QPushButton::clicked, this, [this] { OnExpand(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  new common::ContextHelp(this, kMethodHelp, AppHelp());
}

MethodInputs CConfigMethodDlg::Inputs() {
  CClientApp &app = App();
  const ControllerDescription &d = TheControllerDescription();
  MethodInputs in;
  in.kind = kind;
  in.add_capacity_mb = add_capacity_mb;
  // Without the hook the count of hot spares is taken as 0.
  in.hot_spares = app.window_hooks.collect_hot_spares ? app.window_hooks.collect_hot_spares() : 0;
  in.controller_logical_drives = d.ControllerLogicalDriveCount;
  in.max_logical_drives = d.MaxLogicalDrives;
  CCardSplitter *window = ControllerWindow();
  // Without a controller window the drives count as not all online.
  in.all_logical_drives_online = window && window->AllLogicalDrivesOnline();
  in.manual_expand_allowed = app.m_bManualExpandAllowed != 0;
  in.assisted_expand_allowed = app.m_bAssistedExpandAllowed != 0;
  return in;
}

void CConfigMethodDlg::showEvent(QShowEvent *event) {
  // The layout waits for the first show because add_capacity_mb is set after construction. The
  // flag keeps a later show from working it out again, and adjustSize runs last so the dialog
  // shrinks around a hidden Edit row.
  if (!laid_out_) {
    laid_out_ = true;
    const MethodLayout l = LayOutMethodDialog(Inputs());
    setWindowTitle(QString::fromStdString(l.caption));
    // Without an Edit row, the New row sits alone in the middle of the box.
    edit_->setVisible(l.edit_shown);
    edit_text_->setVisible(l.edit_shown);
    edit_->setEnabled(l.edit_enabled);
    add_->setEnabled(l.add_enabled);
    expand_->setEnabled(l.expand_enabled);
    adjustSize();
  }
  QDialog::showEvent(event);
}

// Records the mode both in chosen_mode, which OnMethod reads after the dialog closes, and in the
// engine's wizard state when there is an engine.
void CConfigMethodDlg::Choose(int mode) {
  chosen_mode = mode;
  if (ConfigEngine *engine = App().Context().engine) engine->Wizard().wizard_mode = mode;
  accept();
}

// Automatic and assisted expansion each have a fixed mode. For the manual way ManualExpandArray
// decides from the firmware, the capabilities and the logical-drive counts: a refusal shows its
// text and keeps step.mode, ask_method takes the mode from a second dialog, and otherwise
// step.mode stands.
void CConfigMethodDlg::OnExpand() {
  if (kind != kMethodManual) return Choose(kind == kMethodAutomatic ? kWizardAutoExpand : kWizardAssistedExpand);
  const ControllerDescription &d = TheControllerDescription();
  const ManualExpandStep step = ManualExpandArray(d.FirmwareNumber, d.ControllerCapabilityWord,
                                                  d.ControllerLogicalDriveCount, d.MaxLogicalDrives);
  int mode = step.mode;
  if (!step.refusal.empty()) App().ShowBox(step.refusal, plat::BoxIcon::Error);
  else if (step.ask_method) mode = ExpansionMethodMode(RunExpansionMethodDialog(this));
  // No mode counts as Cancel: chosen_mode stays kWizardNone and OnMethod returns without changing
  // the sheet.
  if (mode == kWizardNone) return reject();
  Choose(mode);
}

CStartAssistDlg::CStartAssistDlg(QWidget *parent) : QDialog(parent) {
  setObjectName("CStartAssistDlg");
  setWindowTitle("Start RAID Config Assistant ...");
  auto *layout = new QVBoxLayout(this);
  const std::string name = App().Brand().wizard_name;
  auto *question = new QLabel(QString::fromStdString(
                                  "Unconfigured drives were found on the controller.\nDo you want to start " + name +
                                  " to configure them?"),
                              this);
  layout->addWidget(question);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton *yes = IdButton("Yes", 1, this);
  // IdButton switches auto-default off, so Yes has to be made the default explicitly for Enter to
  // press it.
  yes->setDefault(true);
  QPushButton *no = IdButton("No", 2, this);
  buttons->addWidget(yes);
  buttons->addWidget(no);
  buttons->addStretch();
  layout->addLayout(buttons);
  dont_ask = new QCheckBox("              Don't ask me this question any more", this);
  dont_ask->setObjectName("idc610");
  layout->addWidget(dont_ask);
  // The answer is saved before the command is posted, so a checked box also counts when the user
  // says Yes.
  connect(yes, &QPushButton::clicked, this, [this] {
    SaveAnswer();
    App().PostCommand(cmd::kConfigurationWizard);
    accept();
  });
  connect(no, &QPushButton::clicked, this, [this] {
    SaveAnswer();
    reject();
  });
  new common::ContextHelp(this, kStartAssistHelp, AppHelp());
}

// An unchecked box changes nothing; this never switches the question back on. The flag is cleared
// in memory before the save, so it stays cleared when the save fails, and the user is then told
// the error number and its text.
void CStartAssistDlg::SaveAnswer() {
  if (!dont_ask->isChecked()) return;
  CClientApp &app = App();
  app.alerts.auto_config_on = 0;
  if (const int e = SaveSmartConfigSetting(app.settings_context.path, app.alerts)) {
    char text[512];
    std::snprintf(text, sizeof text, "Current setting can't be saved to Profile for error #%d (%s)", e,
                  plat::FormatSystemError(e).c_str());
    app.ShowBox(text, plat::BoxIcon::Warning);
  }
}

} // namespace san
