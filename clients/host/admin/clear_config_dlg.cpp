/*
 * Lets the user choose disk arrays and clears them after a warning and the commit checks. The
 * constructor lists the arrays of the displayed configuration; OK passes through accept to
 * ClearConfiguration, which RunClearConfiguration can also call with no dialog on screen. The new
 * interface releases the chosen arrays under the controller lock, while the old one makes a single
 * call that is not given the choice. Both paths end with a device scan and a refresh of the
 * controller view.
 */
#include "clients/host/admin/clear_config_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "clients/host/engine/array_clearing.h"
#include "clients/host/engine/config_commit.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/engine/wizard_record.h"
#include "clients/host/link/held_groups.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/configuration_commands.h"
#include "clients/host/shell/dialog_help.h"
#include "clients/host/shell/view_seams.h"

namespace host {
namespace {

// Our help contexts of dialog 787's controls (launcher/kiv2cl_help.def).
constexpr uint32_t kClearConfigHelp[] = {2559, 0x00020F10, 1, 0x00020F11, 2, 0x00020F12, 0, 0};
constexpr const char *kClearText =
    "You are about to clear the configuration. Clearing the configuration will delete all arrays and logical drives "
    "on this controller. Data on all logical drives will be destroyed.";
constexpr const char *kProceedText = "Do you want to proceed?";

// With no controller view the workspace comes back empty, so callers test displayed or complete()
// before reaching through it.
ControllerWorkspace WorkspaceOf(CClientApp &app) {
  ControllerViewApi *view = app.ControllerView();
  return view ? view->Workspace() : ControllerWorkspace{};
}

std::string ServerField(CClientApp &app, bool os_name) {
  if (!app.m_GlobalStatus) return {};
  // A negative current server is raised to 0 before the cast, which would otherwise turn -1 into a
  // huge index.
  const size_t server = size_t(std::max(0, app.m_CurrentServer.load()));
  return os_name ? app.m_GlobalStatus->GetServerOsName(server) : app.m_GlobalStatus->GetServerName(server);
}

} // namespace

CClearConfigDlg::CClearConfigDlg(QWidget *parent, CClientApp &app)
    : QDialog(parent, Qt::Dialog | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint), app_(app) {
  setObjectName("CClearConfigDlg");
  setWindowTitle(kClearConfigCaption);
  list_ = new QListWidget;
  list_->setObjectName("idc2559");
  list_->setSelectionMode(QAbstractItemView::MultiSelection);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("idc1");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("idc2");
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Select the disk arrays to clear:"));
  layout->addWidget(list_);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  InstallDialogHelp(this, kClearConfigHelp);
  if (const ControllerWorkspace w = WorkspaceOf(app_); w.displayed)
    for (int number : ClearableArrays(*w.displayed)) {
      auto *item = new QListWidgetItem(QString("A%1").arg(number), list_);
      // The number is stored beside the label so that ChosenArrays need not parse it back out of
      // "A3".
      item->setData(Qt::UserRole, number);
    }
}

std::vector<int> CClearConfigDlg::ChosenArrays() const {
  std::vector<int> numbers;
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->isSelected()) numbers.push_back(list_->item(i)->data(Qt::UserRole).toInt());
  return numbers;
}

// Returns 1 when nothing was attempted (no complete workspace, no interaction, or a check or
// answer that stopped it) and -1 when the controller lock was refused. Otherwise the result is
// that of the clearing itself, 0 being success on the new interface.
int CClearConfigDlg::ClearConfiguration() {
  const ControllerWorkspace w = WorkspaceOf(app_);
  if (!w.complete() || !app_.m_Interaction) return 1;
  plat::BoxRequest box;
  // The global hot spares the chosen groups hold go with them: said
  // before the user answers.
  const std::string spares = app_.Link().m_NewInterface ? GlobalSparesNotice(*w.displayed, ChosenArrays()) : "";
  box.text = std::string(kClearText) + "\n\n" + (spares.empty() ? "" : spares + "\n\n") + kProceedText;
  box.caption = "Clear Configuration (" + ServerField(app_, false) + ", Controller-" +
                std::to_string(unsigned(app_.m_CurrentController.load())) + ", " + ServerField(app_, true) + ")";
  box.buttons = plat::BoxButtons::YesNo;
  box.icon = plat::BoxIcon::Warning;
  box.default_button = 1;
  if (app_.m_Interaction->ShowBox(box) != plat::IDYES) return 1;
  w.wizard->mode = kWizardNewManual;
  ConfigCommit commit(CommitFor(app_, w));
  // Both checks come before the first command to the controller. A declined confirmation ends the
  // method without asking about active I/O.
  if (!commit.ConfirmDataDestructive() || commit.WarnIfIoActive()) return 1;
  CServerConnection &link = app_.Link();
  int result = 0;
  if (link.m_NewInterface) {
    plat::ScopedWaitCursor wait(app_.m_Interaction);
    if (link.LockController(1)) {
      // A release refused after another went through writes the groups back.
      result = ClearOverHeldGroups(app_, [&](HeldGroupsWrite &write, bool &changed) {
        const int released = ReleaseArrays(*w.displayed, link, ChosenArrays());
        // Success leaves changed false even if groups were written; only a failed release together
        // with a change asks for the write-back.
        changed = released != 0 && write.Changed();
        return released;
      });
      // Sits inside the branch where the lock was granted, and is reached whether or not the
      // release succeeded.
      link.UnlockController(1);
    } else {
      result = -1;
    }
  } else {
    result = app_.ClearConfigurationNow();
  }
  // Runs after a failed clear too, so the view is refreshed whatever the result. The view is
  // looked up again below and may be gone.
  ScanSysDevsWithWaitCursor(app_);
  if (ControllerViewApi *view = app_.ControllerView()) view->RefreshAll();
  return result;
}

void CClearConfigDlg::accept() {
  // The result is not looked at: the dialog closes as accepted even when the user answered No to
  // the warning.
  ClearConfiguration();
  QDialog::accept();
}

void RunClearConfiguration(CClientApp &app, bool show) {
  QWidget *parent = app.m_ControllerViewWnd;
  if (!parent || !app.m_Interaction) return;
  // Built even when it is not shown, because ClearConfiguration reads the selection from its list.
  // Without the dialog on screen no row is selected, so ChosenArrays is empty.
  CClearConfigDlg dialog(parent, app);
  if (show)
    app.m_Interaction->RunDialog(dialog);
  else
    dialog.ClearConfiguration();
}

} // namespace host
