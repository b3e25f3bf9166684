// The File menu's configuration commands (Open, Save and Clear
// Configuration), the typed-YES confirmation they share with the wizard's
// commit, and the system device rescan under the wait cursor.
#include <algorithm>
#include <cstring>

#include "clients/common/link/link_texts.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/warning_sentence.h"
#include "clients/san/files/config_file_commands.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/controller_combo.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/shell/main_frame.h"
#include "clients/san/shell/warning_dlg.h"

namespace san {
namespace {

constexpr const char *kClearQuestion =
    "You are about to clear the configuration. Clearing the configuration will delete all arrays and logical "
    "drives on this controller. Data on all logical drives will be destroyed.";
// The planned logical-drive entries a new plan starts from.
constexpr size_t kPlannedEntries = 32;

} // namespace

bool CClientApp::ConfirmDataDestructive() { return RunWarning(*this, kWarnConfiguration); }

void CClientApp::ScanSysDevsWithWaitCursor() {
  int result;
  {
    plat::ScopedWaitCursor wait(Interaction());
    result = Connection().ScanSysDevs();
  }
  if (result != 0) ShowBox(common::texts::kConnectError, plat::BoxIcon::None);
}

void CClientApp::RefreshControllerWindow() {
  if (window_hooks.refresh_all) window_hooks.refresh_all();
}

void CClientApp::NameConfigurationReport() {
  context_.server_name = m_pGlobalStatus ? m_pGlobalStatus->GetServerName(m_nServer) : "";
  if (context_.server_name.empty() && m_pGlobalStatus)
    LookupServerName(m_pGlobalStatus->GetServerAddress(m_nServer), &context_.server_name);
  context_.user_name = settings.user_name;
  context_.controller_name.clear();
  context_.controller_type = 0;
  const CControllerCombo *combo = m_pFrame ? m_pFrame->GetControllerCombo() : nullptr;
  if (combo && m_nControllerIndex >= 0 && m_nControllerIndex < std::min(combo->entryCount, kMaxControllerEntries)) {
    const ControllerEntry &entry = combo->entries[size_t(m_nControllerIndex)];
    context_.controller_name.assign(entry.name, strnlen(entry.name, sizeof entry.name));
    context_.controller_type = entry.typeCode;
  }
}

void CClientApp::OnOpenConfiguration() {
  UpdateEngineSettings();
  ConfigurationFiles files(Connection(), Engine());
  files.OnOpenConfiguration();
  m_strConfigFile = files.config_file;
}

void CClientApp::OnSaveConfiguration() {
  UpdateEngineSettings();
  NameConfigurationReport();
  ConfigurationFiles files(Connection(), Engine());
  files.OnSaveConfiguration();
}

void CClientApp::OnClearConfiguration() {
  plat::BoxRequest box;
  box.text = std::string(kClearQuestion) + "\n\n" + "Do you want to proceed?";
  box.caption = "Controller-" + std::to_string(m_nController.load());
  box.buttons = plat::BoxButtons::YesNo;
  box.icon = plat::BoxIcon::Warning;
  box.default_button = 1;
  if (!Interaction() || Interaction()->ShowBox(box) != plat::IDYES) return;
  ConfigEngine &engine = Engine();
  engine.Wizard().wizard_mode = kWizardNew;
  if (!ConfirmDataDestructive()) return;
  CServerConnection &link = Connection();
  {
    plat::ScopedWaitCursor wait(Interaction());
    if (link.m_NewInterface) {
      // The clear is quiet for firmware refusals: a refused one is told
      // here with its status (transport and server failures told theirs).
      link.m_FirmwareStatus = 0;
      link.ReportFirmwareError(link.ClearConf(), true);
    } else {
      UpdateEngineSettings();
      BeginConfigurationSession();
      LogicalDriveTable &planned = engine.LogicalDriveEntries();
      std::fill(planned.begin(), planned.begin() + kPlannedEntries, LogicalDriveEntry{});
      engine.ResetDiskArrays(m_nController);
      engine.ResetLogicalDrivePlan();
      if (engine.CommitConfiguration(0) != 0)
        ShowBox("Error in creating the new configuration.\nConfiguration save cannot be completed.",
                plat::BoxIcon::Error);
      // The controller is reset after the write whatever it reported: a
      // half-written configuration is only taken up by a reset.
      link.ResetControllerTold(m_nController);
      m_bBusy = 0;
    }
  }
  ScanSysDevsWithWaitCursor();
  RefreshControllerWindow();
}

} // namespace san
