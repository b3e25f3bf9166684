/*
 * Offers the configuration wizard and remembers a wish not to be asked again. Both answers pass
 * through KeepChoice, which saves the setting only if the box is ticked; Yes then also queues the
 * wizard command on the main frame. Saving changes the application's settings in memory first and
 * the file second.
 */
#include "clients/host/admin/start_assistant_dlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

#include "clients/host/files/alert_settings.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/dialog_help.h"
#include "clients/host/shell/main_menu.h"
#include "clients/platform/system_error.h"

namespace host {
namespace {

// Our help contexts of dialog 723's controls (launcher/kiv2cl_help.def).
constexpr uint32_t kAssistantHelp[] = {610, 0x00020F20, 1, 0x00020F21, 2, 0x00020F22, 0, 0};

} // namespace

int ForgoStartAssistant(CClientApp &app) {
  // The whole record is copied, changed in one field and set back, so the other alert settings
  // keep their values.
  AlertSettings alerts = app.Alerts();
  alerts.auto_config_on = 0;
  app.SetAlerts(alerts);
  const int rc = SaveSmartConfigSetting(app.m_SettingsContext.path, alerts);
  // The failure is only reported; the code is still returned for the caller to judge.
  if (rc != 0)
    app.ShowBox(plat::SystemErrorMessage("Current setting can't be saved to Profile for error #%d (%s)", rc),
                plat::BoxIcon::Warning);
  return rc;
}

CStartConfigAssistantDlg::CStartConfigAssistantDlg(QWidget *parent, CClientApp &app)
    : QDialog(parent, Qt::Dialog | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint), app_(app) {
  setObjectName("CStartConfigAssistantDlg");
  setWindowTitle(kStartAssistantCaption);
  dont_ask_ = new QCheckBox(kDontAskAgain);
  dont_ask_->setObjectName("idc610");
  auto *yes = new QPushButton("&Yes", this); // the dialog's before it becomes its default
  yes->setObjectName("idc1");
  yes->setDefault(true);
  auto *no = new QPushButton("&No");
  no->setObjectName("idc2");
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(yes);
  buttons->addWidget(no);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(kStartAssistantCaption));
  layout->addWidget(dont_ask_);
  layout->addLayout(buttons);
  connect(yes, &QPushButton::clicked, this, &QDialog::accept);
  connect(no, &QPushButton::clicked, this, &QDialog::reject);
  InstallDialogHelp(this, kAssistantHelp);
}

void CStartConfigAssistantDlg::KeepChoice() {
  // An unticked box writes nothing, so the setting stays as it was.
  if (dont_ask_->isChecked()) ForgoStartAssistant(app_);
}

void CStartConfigAssistantDlg::accept() {
  KeepChoice();
  if (QWidget *frame = app_.m_MainFrame) {
    // The queued call captures the application and not this dialog, which is a local object in
    // RunStartAssistantOffer and may be gone when the call runs.
    CClientApp *app = &app_;
    // Queued, so the wizard does not start inside this call while the dialog is still closing. The
    // frame is the receiver: if it is destroyed first, Qt drops the call.
    QMetaObject::invokeMethod(frame, [app] { app->m_Commands.Run(cmd::kConfigurationWizard); }, Qt::QueuedConnection);
  }
  QDialog::accept();
}

void CStartConfigAssistantDlg::reject() {
  KeepChoice();
  QDialog::reject();
}

void RunStartAssistantOffer(CClientApp &app) {
  // With nothing to run dialogs the offer is skipped, and the setting stays untouched.
  if (!app.m_Interaction) return;
  CStartConfigAssistantDlg dialog(app.m_MainFrame, app);
  app.m_Interaction->RunDialog(dialog);
}

} // namespace host
