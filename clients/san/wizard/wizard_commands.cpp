#include "clients/san/wizard/wizard_commands.h"

#include <algorithm>

#include "clients/san/card/dialog_openers.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/command_rules.h"
#include "clients/san/shell/main_frame.h"
#include "clients/san/wizard/raid_sheet.h"
#include "clients/san/wizard/welcome_page.h"

namespace san {
namespace {

// The planned logical-drive entries a new wizard starts without.
constexpr size_t kPlannedEntries = 32;

// The openers of the controller window: the start assistant is the
// wizard's; the other dialogs are still recorded.
class WizardOpeners : public RecordingOpeners {
public:
  void StartAssistant() override {
    if (CClientApp *app = AppIfAny()) RunStartAssistant(*app);
  }
};

WizardOpeners &TheWizardOpeners() {
  static WizardOpeners openers;
  return openers;
}

} // namespace

CRaidSheet *OpenSheet(CClientApp &app, const std::string &caption) {
  QWidget *parent = qobject_cast<QWidget *>(app.m_pControllerWnd.data());
  if (!parent) parent = app.m_pFrame.data();
  app.UpdateEngineSettings();
  auto *sheet = new CRaidSheet(caption, parent);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  app.m_pWizard = sheet;
  sheet->show();
  return sheet;
}

void OnConfigurationWizard(CClientApp &app) {
  ConfigEngine &engine = app.Engine();
  engine.Wizard().wizard_mode = kWizardNone;
  LogicalDriveTable &planned = engine.LogicalDriveEntries();
  std::fill(planned.begin(), planned.begin() + kPlannedEntries, LogicalDriveEntry{});
  engine.Spares() = SpareList{};
  OpenSheet(app, app.Brand().wizard_name + " (" + app.m_szControllerLabel + ")");
}

void OpenConfigurationWizard(CClientApp &app, int mode, const std::array<uint8_t, 64> &parameters,
                             uint32_t controller_stripe_kb, uint32_t saved_stripe_kb) {
  ConfigEngine &engine = app.Engine();
  WizardState &w = engine.Wizard();
  w.LdPageRefresh = w.ArraysPageRefresh = 1;
  // The file's name is the caption's from the mode change on.
  app.m_strConfigFile = app.Context().opened_configuration_file;
  CRaidSheet *sheet = OpenSheet(app, "Open Configuration (" + app.m_szControllerLabel + ")");
  // The sheet's session start leaves these alone; set them again after it
  // all the same, as the file gave them.
  w.OpenedParameters = parameters;
  ControllerDescription &d = TheControllerDescription();
  d.ControllerStripeSize = w.ControllerStripeSize = controller_stripe_kb;
  d.SavedStripeSize = saved_stripe_kb;
  w.wizard_mode = mode;
  sheet->SetMode(mode);
}

void RunStartAssistant(CClientApp &app) {
  CStartAssistDlg dialog(app.m_pFrame.data());
  app.RunDialog(dialog);
}

void InstallWizard(CClientApp &app) {
  RegisterRuled(app, cmd::kConfigurationWizard, [&app] { OnConfigurationWizard(app); });
  app.Context().open_configuration_wizard = [&app](int mode, const std::array<uint8_t, 64> &parameters,
                                                   uint32_t controller_kb, uint32_t saved_kb) {
    OpenConfigurationWizard(app, mode, parameters, controller_kb, saved_kb);
  };
  SetOpeners(&TheWizardOpeners());
}

} // namespace san
