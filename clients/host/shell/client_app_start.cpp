// The application object's start and end: the single instance, the
// profile's version stamp, the bridge, the settings and event definitions,
// the libraries and the main frame; and the end that undoes them.
#include <QApplication>
#include <cstdio>

#include "clients/common/events/alert_mail.h"
#include "clients/common/events/comm_channel.h"
#include "clients/common/files/command_line.h"
#include "clients/common/files/profile_forced.h"
#include "clients/common/files/version_resource.h"
#include "clients/common/files/window_record.h"
#include "clients/common/shell/single_instance.h"
#include "clients/common/shell/splash_window.h"
#include "clients/host/events/alert_senders.h"
#include "clients/host/files/alert_settings.h"
#include "clients/host/files/event_definitions.h"
#include "clients/host/shell/event_file_notice_dlg.h"
#include "clients/host/events/event_intake.h"
#include "clients/host/shell/host_bridge.h"
#include "clients/host/files/brand.h"
#include "clients/host/engine/client_messages.h"
#include "clients/host/shell/main_frame.h"
#include "clients/host/shell/view_seams.h"
#include "clients/platform/platform_settings.h"
#include "clients/platform/system_error.h"

namespace host {
namespace {

constexpr const char *kMainWindowClass = "VexilTolvaKivClient";
constexpr uint16_t kSocketVersion = 0x0101; // Windows Sockets 1.1

} // namespace

CMainFrame *CClientApp::MainFrame() const { return static_cast<CMainFrame *>(m_MainFrame.data()); }

ControllerViewApi *CClientApp::ControllerView() const {
  return dynamic_cast<ControllerViewApi *>(m_ControllerViewWnd.data());
}

int CClientApp::ShowBox(const std::string &text, plat::BoxIcon icon, plat::BoxButtons buttons) {
  if (!m_Interaction) return plat::IDCANCEL;
  plat::BoxRequest request;
  request.text = text;
  request.caption = GetBrandValues().product_title;
  request.icon = icon;
  request.buttons = buttons;
  return m_Interaction->ShowBox(request);
}

common::ServerBox CClientApp::ServerBoxes() {
  return [this](const std::string &text, plat::BoxIcon icon, plat::BoxButtons buttons) {
    return ShowBox(text, icon, buttons);
  };
}

const std::string &CClientApp::HandOverFile() const {
  static const std::string none;
  return m_SingleInstance ? m_SingleInstance->HandOverFile() : none;
}

int CClientApp::ActivatePreviousInstance() {
  if (!m_SingleInstance->FindRunning()) return 1;
  // The running instance came forward. It reads only the h option: the
  // u option and its two words stay out of the file.
  const std::string line = common::WithoutUserOptions(m_Start.command_line);
  if (const int rc = m_SingleInstance->HandOver(line))
    ShowBox(plat::SystemErrorMessage("Can't write Profile for error #%d (%s)", rc), plat::BoxIcon::Warning);
  return 0;
}

void CClientApp::InitProfile() {
  m_SettingsContext.path = GetClientFileNames().settings;
  m_SettingsContext.default_log_file = GetClientFileNames().event_log;
  m_SettingsContext.command_line = m_Start.command_line;
  // Every read of the file from here on is served from this one reading.
  m_SettingsInMemory = std::make_unique<plat::ProfileInMemory>(m_SettingsContext.path);
  if (const int rc = common::StampProgramVersion(m_SettingsContext.path, GetProductVersionText()))
    ShowBox(common::SettingsFailureText("Can't initialize Profile for error #%d (%s)", rc, m_SettingsContext.path),
            plat::BoxIcon::Warning);
}

bool CClientApp::InitInstance() {
  plat::QtInteraction fallback;
  plat::Interaction &ui = m_Interaction ? *m_Interaction : fallback;
  const std::optional<std::string> install_dir = GetInstallDirectory(m_Start.data_folder);
  SelectBrand(m_Start.executable_path.empty() ? kClientBaseName : m_Start.executable_path, install_dir, ui);

  m_SingleInstance = std::make_unique<common::SingleInstance>(m_Start.data_folder, kMainWindowClass);
  if (!ActivatePreviousInstance()) {
    m_HandedOver = true;
    return false;
  }
  // The main window's class: the socket a second instance finds. Without
  // a data folder there is nowhere to register it, and the client runs on;
  // so it does, once told, where the socket cannot be made (a data folder
  // that cannot be written).
  if (!m_SingleInstance->SocketPath().empty()) {
    if (const int rc = m_SingleInstance->Register()) {
      const std::string why = m_SingleInstance->RegisterFailureText(rc);
      std::fprintf(stderr, "%s: %s\n", kClientBaseName, why.c_str());
      ShowBox(why, plat::BoxIcon::Warning);
    } else {
      m_ClassRegistered = true;
    }
  }
  m_SingleInstance->on_connected = [this] {
    QWidget *frame = m_MainFrame;
    if (!frame) return;
    if (frame->isMinimized()) frame->showNormal();
    frame->raise();
    frame->activateWindow();
  };
  m_SingleInstance->on_hand_over = [this] {
    if (m_MainFrame) plat::PostWindowMessage(m_MainFrame, WM_NEW_COMMAND_LINE);
  };
  m_Busy = 0;
  m_ErrorTableOpen = false;
  if (GetBrandValues().splash && !m_SplashFilter) {
    m_SplashFilter = new common::SplashFilter(qApp);
    qApp->installEventFilter(m_SplashFilter);
  }
  m_Administrator = 0;

  m_OwnHelpRouter = std::make_unique<plat::HelpRouter>(launcher::kiv2cl_help_topics(), install_dir.value_or(""),
                                                       launcher::kiv2cl_installed_help());
  if (!m_HelpRouter) m_HelpRouter = m_OwnHelpRouter.get();
  common::BridgeConfig bridge = m_Start.bridge;
  if (bridge.request_fifo.empty()) {
    const std::string folder = bridge.folder;
    bridge = KivBridgeConfig();
    bridge.folder = folder;
  }
  OpenHostBridge(*this, m_HelpRouter, bridge);
  // The alerts' message files: in the private data folder, nowhere else.
  SetMessageFileFolder(m_Start.data_folder);

  InitProfile();
  LoadProfileSettings(m_SettingsContext, m_Settings);
  m_PathConsoleFound = FindPathConsole(m_Start.data_folder).has_value();
  SetServerGroups(m_Settings.servers);
  m_DataPort = m_Settings.data_port;
  m_EventPort = m_Settings.event_port;
  m_SkipOldEvents = m_Settings.skip_old_events;
  m_LogSettings = {m_Settings.event_log_enabled != 0, m_Settings.clear_log_file != 0, m_Settings.event_log_file_name};
  m_LogViewSize = m_Settings.log_view_size;
  LoadEventDefinitions(GetClientFileNames().event_definitions, m_Settings.definitions_reminder != 0,
                       [this](const std::string &path) { ShowEventFileNotice(path, m_Settings.definitions_reminder); });

  bool sockets = plat::LoadSocketLibrary(m_Start.sockets) == 0;
  if (sockets) {
    plat::WsaData data;
    sockets = plat::LoadedSockets().WSAStartup(kSocketVersion, &data) == 0;
  }
  if (!m_BridgeOpen) {
    common::SetMailSetup({m_Start.data_folder, kClientBaseName, GetBrandValues().alert_prefix});
    common::LoadMapiLibrary();
  }
  if (!sockets) {
    ShowBox("Failed to load WINSOCK library.", plat::BoxIcon::None);
    return false;
  }

  auto *frame = new CMainFrame(*this);
  m_MainFrame = frame;
  if (frame->OnCreate(QString::fromStdString(GetBrandValues().product_title)) != 0) {
    delete frame;
    return false;
  }
  QCoreApplication::setApplicationName(QString::fromStdString(GetBrandValues().product_title));
  common::ShowWithState(*frame, m_ShowCommand);
  m_ControllerViewWnd = nullptr;
  m_ControllerViewCreated = nullptr;
  frame->update();
  return true;
}

int CClientApp::InitCommChannel(QObject *owner) {
  common::CommEnvironment environment;
  environment.platform = plat::LoadPlatformSettings(m_Start.data_folder, kClientBaseName);
  environment.closing = &m_Closing;
  environment.clock = m_Clock;
  return common::InitCommChannel(
      owner,
      [this](common::CommLineSettings &line) {
        AlertSettings alerts = Alerts();
        LoadAlertSettings(m_SettingsContext.path, m_BridgeOpen, alerts, line);
        SetAlerts(alerts);
      },
      std::move(environment));
}

void CClientApp::SaveSettingsOnClose() {
  m_Closing = true;
  m_Settings.servers = ServerGroups();
  // One replacement of the file for the alert keys and the settings (a
  // long file is not rewritten once per key); a failed alert key leaves
  // the settings unwritten.
  plat::ProfileWrites writes;
  AppendAlertSettingsWrites(m_BridgeOpen, Alerts(), common::TheCommChannel().line, writes);
  AppendProfileSettingsWrites(m_Settings, writes);
  const int rc =
      m_SettingsContext.path.empty() ? 0 : common::WriteProfileBatchForced(writes, m_SettingsContext.path);
  if (rc == 0) return;
  const std::string why =
      common::SettingsFailureText("Current setting can't be saved to Profile for error #%d (%s)", rc,
                                  m_SettingsContext.path);
  // Nobody is there to answer a box after SIGTERM: the line is for the
  // session's log.
  if (m_Terminated) std::fprintf(stderr, "%s: %s\n", kClientBaseName, why.c_str());
  else ShowBox(why, plat::BoxIcon::Warning);
}

int CClientApp::ExitInstance() {
  // The close stored the settings: nothing reads or writes them after.
  m_SettingsInMemory.reset();
  AlertSettings alerts = Alerts();
  alerts.pagers.clear();
  alerts.faxes.clear();
  alerts.emails.clear();
  alerts.launch_apps.clear();
  SetAlerts(alerts);
  SetServerGroups({});
  common::WipeWords(m_UserNames);
  common::WipeWords(m_Passwords);
  // The listener calls the socket library: it ends before the library goes.
  StopEventListener();
  if (plat::SocketLibraryLoaded()) {
    plat::LoadedSockets().WSACancelBlockingCall();
    plat::LoadedSockets().WSACleanup();
  }
  plat::FreeSocketLibrary();
  common::FreeMapiLibrary();
  common::CloseCommChannel();
  if (m_ClassRegistered) {
    m_SingleInstance->Unregister();
    m_ClassRegistered = false;
  }
  return 0;
}

} // namespace host
