/*
 * Offers the configuration methods and online expansion as buttons and turns the user's choice
 * into the sheet's wizard mode. A method button opens CConfigMethodDlg, which works out from the
 * controller's state which operations to offer. Choose writes the resulting mode into the sheet
 * and accepts; the page then reads that mode back and passes it to SetMode, which sets up the
 * pages that follow. The mode held by the sheet is thus the link between dialog and page, and when
 * a dialog is not accepted the page writes back the mode it saw before.
 */
#include "clients/host/wizard/welcome_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "clients/host/card/card_view.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/files/brand.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/dialog_help.h"
#include "clients/host/shell/ui_text.h"
#include "clients/host/wizard/raid_sheet.h"
#include "clients/host/wizard/zova_pages.h"

namespace host {
namespace {

// Control ids alternate with their help numbers, and a 0 ends the list; 387, 386 and 397 are the
// method buttons made below.
constexpr uint32_t kWelcomeHelp[] = {387, 132404, 386, 132405, 397, 132406, 2, 132407, 390, 132408, 0};
constexpr uint32_t kMethodHelp[] = {570, 132456, 571, 132457, 385, 132458, 423,  132459,
                                    2,   132460, 1842, 132461, 572, 132462, 0};
constexpr int kClusterNotSupported = 3008;
constexpr int kMethodTextWidth = 320;
// The major number sits above the low byte: 4 * 256 + 5 = 1029, so a plain integer comparison
// orders versions.
constexpr uint32_t kFirstOnlineExpansionFirmware = 1029; // 4.05
constexpr int kOnlineExpansionCommand = 2159;

// The object name carries the control number, so label 391 can be found as "idc391". The parent
// owns the label.
QLabel *Text(const char *text, int id, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setObjectName(QString("idc%1").arg(id));
  label->setWordWrap(true);
  return label;
}

} // namespace

CWelcomePage::CWelcomePage(CRaidSheet &sheet) : CRaidPage(sheet, "CWelcomePage", "1.Welcome", true) {
  const std::string name = GetBrandValues().wizard_name;
  char text[1024];
  // The name goes in three times; a text over 1023 characters is cut short instead of running past
  // the buffer.
  std::snprintf(text, sizeof text,
                "Welcome to %s!\n\n%s allows you to set up new configurations, add logical drives to existing "
                "configurations, and expand the capacity of existing arrays.  To get started with %s, choose a "
                "configuration method below:",
                name.c_str(), name.c_str(), name.c_str());
  QLabel *welcome = Text(text, 391, this);
  SetTitleFont(welcome);
  // Keeps just the family of the label's current font, so it must come after SetTitleFont; the
  // size becomes 10 points and the weight returns to the default.
  welcome->setFont(QFont(welcome->font().family(), 10));
  Body()->addWidget(welcome);
  auto *grid = new QGridLayout;
  struct Method {
    const char *button;
    int id;
    const char *text;
    int text_id;
    int kind;
  };
  const Method methods[] = {
      {"Automatic Configuration", 387, "Creates an optimal configuration from the unused drives without questions.",
       424, kMethodAutomatic},
      {"Assisted Configuration...", 386, "Asks a few questions and builds the configuration from the answers.", 456,
       kMethodAssisted},
      {"Manual Configuration...", 397, "Lets you build the disk arrays and logical drives yourself.", 458,
       kMethodManual},
  };
  int row = 0;
  for (const Method &m : methods) {
    auto *button = new QPushButton(m.button, this);
    button->setObjectName(QString("idc%1").arg(m.id));
    // Inside a dialog Qt makes push buttons auto-default; turning that off keeps Enter from
    // starting a method by accident.
    button->setAutoDefault(false);
    // The kind is copied into the lambda because the methods array is local and gone by the time a
    // click arrives.
    connect(button, &QPushButton::clicked, this, [this, kind = m.kind] { OnMethod(kind); });
    grid->addWidget(button, row, 0);
    grid->addWidget(Text(m.text, m.text_id, this), row, 1);
    ++row;
  }
  // The online-expansion command has no control of its own in the page's
  // template; without this entry a user could never reach the migrations.
  auto *online = new QPushButton("Online RAID Expansion...", this);
  online->setObjectName(QString("idc%1").arg(kOnlineExpansionCommand));
  online->setAutoDefault(false);
  connect(online, &QPushButton::clicked, this, [this] { OnOnlineExpansion(); });
  grid->addWidget(online, row, 0);
  // The label takes 2160, one above the button's 2159, so that the two object names differ.
  grid->addWidget(Text("Changes the RAID level of logical drives, clones them or moves an array while they stay online.",
                       kOnlineExpansionCommand + 1, this),
                  row, 1);
  Body()->addLayout(grid);
  Body()->addStretch();
  AddNavigation(false, false);
  InstallHelp(kWelcomeHelp);
}

void CWelcomePage::OnSetActive() {
  if (Sheet().App().AbortWizardOnDriveFailure()) return;
  const int mode = Sheet().Mode();
  // The range test relies on the numeric order of the mode constants: a mode inserted between
  // these two would count as a manual edit and skip the reload below.
  const bool manual_edit = (mode >= kWizardNewManual && mode <= kWizardExpandOld) || mode == kWizardExpandArray;
  if (!manual_edit)
    if (CConfigEditor *editor = Sheet().EditModel()) editor->ReloadAll();
}

// Every early return leaves the sheet's pages as they are; SetMode is reached just when the dialog
// was accepted.
void CWelcomePage::OnMethod(int kind) {
  CClientApp &app = Sheet().App();
  CConfigEditor *editor = Sheet().EditModel();
  if (!editor) return;
  // The shared-channel flag rules out the automatic and assisted methods; the manual one goes on.
  if (kind != kMethodManual && editor->HasSharedChannelFlag()) {
    app.ShowBox(LoadHostString(kClusterNotSupported), plat::BoxIcon::Error);
    return;
  }
  if (Sheet().Mode() == kWizardOpenFile) {
    std::string word;
    // Without a prompt object the answer counts as a refusal, so an opened configuration is not
    // left behind unasked.
    if (!app.m_CommitPrompts || !app.m_CommitPrompts->RunWarningText(kOpenedNotSaved, word)) return;
  }
  const int before = Sheet().Mode();
  CConfigMethodDlg dialog(this, Sheet(), kind);
  // A missing interaction object is handled like Cancel: the earlier mode is restored and nothing
  // is rebuilt.
  if (!app.m_Interaction || app.m_Interaction->RunDialog(dialog) != QDialog::Accepted) {
    Sheet().SetWizardMode(before);
    return;
  }
  // Runs after acceptance, so a cancelled dialog does not touch these fields, and before SetMode
  // starts the pages of the new mode.
  if (kind == kMethodManual) {
    editor->loaded = 0;
    if (WizardRecord *wizard = Sheet().Workspace().wizard) wizard->page_entry_action = wizard->pending_change = 3;
  }
  app.m_LastConfigurationFile.clear();
  // Choose merely recorded the mode in the sheet; this call makes the pages match it.
  Sheet().SetMode(Sheet().Mode());
}

void CWelcomePage::OnOnlineExpansion() {
  CClientApp &app = Sheet().App();
  // Firmware 1028 (4.04) gets the message box, 1029 goes on to the chooser.
  if (app.Link().m_FirmwareNumber < kFirstOnlineExpansionFirmware) {
    app.ShowBox(kNoOnlineExpansion, plat::BoxIcon::None);
    return;
  }
  const int before = Sheet().Mode();
  COnlineExpansionDlg dialog(this, Sheet());
  if (!app.m_Interaction || app.m_Interaction->RunDialog(dialog) != QDialog::Accepted) {
    Sheet().SetWizardMode(before);
    return;
  }
  app.m_LastConfigurationFile.clear();
  Sheet().SetMode(Sheet().Mode());
}

// Collects the inputs first, lets DecideMethodDialog settle title, visibility and enabling in one
// place, then builds the rows from state_ alone.
CConfigMethodDlg::CConfigMethodDlg(QWidget *parent, CRaidSheet &sheet, int kind)
    : QDialog(parent), sheet_(sheet), kind_(kind) {
  setObjectName("CConfigMethodDlg");
  const ControllerWorkspace w = sheet.Workspace();
  MethodDialogInputs in;
  in.kind = kind;
  in.newer609 = sheet.Newer609();
  // With an incomplete workspace its pointers must not be followed, so these inputs keep their
  // initial values.
  if (w.complete()) {
    // Capped before narrowing: a bare cast would turn 4,294,967,296 MB into 0 and make a huge free
    // capacity look like none.
    in.add_capacity = uint32_t(std::min<uint64_t>(sheet.GetAddCapacity(), UINT32_MAX));
    in.pending_items = w.displayed->CountPendingItems();
    in.logical_drives = w.displayed->GetLogicalDriveCount(0);
    in.max_logical_drives = w.engine->MaxLogicalDrives();
    // Expanding and defragmenting are judged on the working configuration, whereas the counts
    // above come from the displayed one.
    in.can_expand = CanExpandArray(*w.working);
    in.can_defragment = CanDefragmentArray(*w.working);
  }
  if (CCardView *view = sheet.View()) in.logical_drive_state_ok = view->Model().AreAllLogicalDrivesOnline();
  in.expand_manual_allowed = sheet.App().m_ExpandManualAllowed;
  in.expand_auto_allowed = sheet.App().m_ExpandAutoAllowed;
  state_ = DecideMethodDialog(in);
  setWindowTitle(QString::fromStdString(state_.title));

  auto *layout = new QVBoxLayout(this);
  auto add_row = [this](QGridLayout *grid, int row, const char *button_text, int id, const char *text, int text_id,
                        bool shown, bool enabled) {
    auto *button = new QPushButton(button_text, this);
    button->setObjectName(QString("idc%1").arg(id));
    button->setAutoDefault(false);
    button->setEnabled(enabled);
    button->setMinimumWidth(button->sizeHint().width());
    QLabel *label = Text(text, text_id, this);
    // A word-wrapped label can shrink to a narrow column; the minimum width keeps the descriptions
    // readable.
    label->setMinimumWidth(kMethodTextWidth);
    // An operation that is not offered still gets its widgets, merely hidden, so the row numbers
    // stay fixed.
    button->setVisible(shown);
    label->setVisible(shown);
    connect(button, &QPushButton::clicked, this, [this, id] { Choose(id); });
    grid->addWidget(button, row, 0, Qt::AlignVCenter);
    grid->addWidget(label, row, 1);
  };
  auto *overwrite = new QGroupBox("Data Overwrite Method", this);
  overwrite->setObjectName("idc1844");
  auto *g1 = new QGridLayout(overwrite);
  add_row(g1, 0, "Edit Configuration", kIdEditConfiguration,
          "Change existing configuration. Data on  modified logical drives will be lost.", 1843, state_.edit_shown,
          state_.edit_enabled);
  add_row(g1, 1, "New Configuration", kIdNewConfiguration,
          "Create a new configuration. If there is an existing configuration, it will be overwritten and all data "
          "will be lost.",
          423, true, state_.new_enabled);
  layout->addWidget(overwrite);
  auto *retain = new QGroupBox("Data Retain Method", this);
  retain->setObjectName("idc2562");
  auto *g2 = new QGridLayout(retain);
  add_row(g2, 0, "Add Logical Drive", kIdAddLogicalDrive,
          "Utilize the remaining available space in an existing array, or create a new array using unconfigured "
          "disk drives. Existing data will not be affected by this process.",
          2563, true, state_.add_enabled);
  add_row(g2, 1, "Expand Array", kIdExpandArray,
          "Expand the capacity of an existing array. Existing data will not be affected by this process.", 2564, true,
          state_.expand_enabled);
  add_row(g2, 2, "Defragment Array", kIdDefragmentArray,
          "Defragment an existing array. Existing data will not be affected by this process.", 2561,
          state_.defragment_shown, state_.defragment_enabled);
  layout->addWidget(retain);
  auto *cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("idc2");
  cancel->setAutoDefault(false);
  // Rejecting bypasses Choose, and OnMethod sees a result other than Accepted.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto *row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(cancel);
  layout->addLayout(row);
  InstallDialogHelp(this, kMethodHelp);
}

// The mode depends on method, button and Newer609 together. It must be in the sheet by the time
// the dialog returns, since OnMethod takes it from there and not from the dialog.
void CConfigMethodDlg::Choose(int button) {
  sheet_.SetWizardMode(ModeForButton(kind_, button, sheet_.Newer609()));
  accept();
}

} // namespace host
