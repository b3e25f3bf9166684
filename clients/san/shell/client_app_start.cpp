// The application object's start and end: the single instance, the
// profile's version stamp, the bridge, the settings, the libraries and
// the main frame; and the end that undoes them.
#include <QApplication>
#include <cstdio>

#include "clients/common/events/alert_mail.h"
#include "clients/common/events/comm_channel.h"
#include "clients/common/files/command_line.h"
#include "clients/common/files/profile_forced.h"
#include "clients/common/files/version_resource.h"
#include "clients/common/files/window_record.h"
#include "clients/platform/system_error.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/client_messages.h"
#include "clients/san/events/event_table.h"
#include "clients/san/link/host_bridge.h"
#include "clients/san/shell/main_frame.h"
#include "clients/san/link/server_probe.h"
#include "clients/san/shell/splash_wnd.h"

namespace san {
namespace {

constexpr uint16_t kSocketVersion = 0x0101; // Windows Sockets 1.1

} // namespace

int CClientApp::CheckSingleInstance() {
  if (!single_instance_.FindRunning()) return 1;
  // The running instance came forward. It reads only the h option: the
  // u options stay out of the file.
  const std::string line = common::WithoutUserOptions(start_.command_line);
  if (line.empty()) {
    single_instance_.HandOver("");
    return 0;
  }
  if (const int rc = single_instance_.HandOver(line))
    ShowBox(plat::SystemErrorMessage("Can't write Profile for error #%d (%s)", rc), plat::BoxIcon::Warning);
  return 0;
}

void CClientApp::InitProfileFile() {
  settings_context.path = brand_.profile_path;
  // Every read of the file from here on is served from this one reading.
  settings_in_memory_ = std::make_unique<plat::ProfileInMemory>(settings_context.path);
  if (const int rc = common::StampProgramVersion(settings_context.path, brand_.product_version))
    ShowBox(common::SettingsFailureText("Can't initialize Profile for error #%d (%s)", rc, settings_context.path),
            plat::BoxIcon::Warning);
}

void CClientApp::InstallSplashFilter() {
  if (!brand_.show_splash || splash_filter_) return;
  splash_filter_ = new SplashFilter(this);
  qApp->installEventFilter(splash_filter_);
}

bool CClientApp::InitInstance() {
  if (!CheckSingleInstance()) {
    handed_over_ = true;
    return false;
  }
  // The main window's class: the socket a second instance finds. Without
  // a data folder there is nowhere to register it, and the client runs on;
  // so it does, once told, where the socket cannot be made (a data folder
  // that cannot be written).
  if (!single_instance_.SocketPath().empty()) {
    if (const int rc = single_instance_.Register()) {
      const std::string why = single_instance_.RegisterFailureText(rc);
      std::fprintf(stderr, "%s: %s\n", kClientBaseName, why.c_str());
      ShowBox(why, plat::BoxIcon::Warning);
    } else {
      g_bClassRegistered = 1;
    }
  }
  single_instance_.on_connected = [this] {
    if (!m_pFrame) return;
    if (m_pFrame->isMinimized()) m_pFrame->showNormal();
    m_pFrame->raise();
    m_pFrame->activateWindow();
  };
  single_instance_.on_hand_over = [this] {
    if (m_pFrame) plat::PostWindowMessage(m_pFrame, WM_NEW_COMMAND_LINE);
  };
  InitEventTable();
  m_bBusy = 0;
  if (brand_.show_splash) InstallSplashFilter();
  m_strConfigFile.clear();
  m_bSaveConfigPending = 0;
  g_bAdminMode = 0;

  InitProfileFile();
  if (san::OpenHostBridge(context_, &help_router_, start_.bridge) == 0) m_bBridge = true;
  LoadProfileSettings(settings_context, settings);
  context_.data_port = settings.data_port;

  bool sockets = plat::LoadSocketLibrary(start_.sockets) == 0;
  if (sockets) {
    plat::WsaData data;
    sockets = plat::LoadedSockets().WSAStartup(kSocketVersion, &data) == 0;
  }
  if (!m_bBridge) {
    common::SetMailSetup({start_.data_folder, kClientBaseName, brand_.alert_prefix});
    common::LoadMapiLibrary();
  }
  if (!sockets) {
    ShowBox("Failed to load WINSOCK library.", plat::BoxIcon::None);
    return false;
  }

  auto *frame = new CMainFrame(*this);
  m_pFrame = frame;
  if (!frame->Create(QString::fromStdString(brand_.product_title))) {
    delete frame;
    return false;
  }
  QCoreApplication::setApplicationName(QString::fromStdString(brand_.product_title));
  common::ShowWithState(*frame, show_command);
  m_pControllerWnd = nullptr;
  frame->update();
  return true;
}

int CClientApp::ExitInstance() {
  // The close stored the settings: nothing reads or writes them after.
  settings_in_memory_.reset();
  {
    std::lock_guard<std::mutex> hold(alert_lock_);
    alerts.pagers.clear();
    alerts.faxes.clear();
    alerts.emails.clear();
    alerts.launch_apps.clear();
  }
  settings.servers.groups.clear();
  common::WipeWords(m_rememberedUsers);
  common::WipeWords(m_rememberedPasswords);
  // The close ended the listener; one still running is ended before the
  // socket library it calls goes. One the close left running keeps the
  // library to the process's end.
  if (listener_) listener_->Stop();
  // So do probe threads that outlived the close.
  const common::EventListener *left = Listener();
  if ((!left || left->Result() != -1) && RunningProbeThreads() == 0) {
    if (plat::SocketLibraryLoaded()) {
      plat::LoadedSockets().WSACancelBlockingCall();
      plat::LoadedSockets().WSACleanup();
    }
    plat::FreeSocketLibrary();
  }
  common::FreeMapiLibrary();
  common::CloseCommChannel();
  if (g_bClassRegistered) {
    single_instance_.Unregister();
    g_bClassRegistered = 0;
  }
  return 0;
}

const std::string &CClientApp::HandOverFile() const { return single_instance_.HandOverFile(); }

} // namespace san
