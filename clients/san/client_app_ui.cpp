// The application object's user-interface thread side: the viewer, the
// Settings command, the save on close and the help routine.
#include "clients/common/comm_channel.h"
#include "clients/common/host_bridge.h"
#include "clients/platform/platform_settings.h"
#include "clients/platform/system_error.h"
#include "clients/san/client_app.h"
#include "clients/san/event_table.h"
#include "clients/san/list_output_frame.h"
#include "clients/san/settings_sheet.h"

namespace san {

// The viewer reaches the application only through this context: a pointer to the shared closing
// flag and callbacks that capture this, so the application object must outlive the viewer.
CListOutputFrame *CClientApp::CreateLogViewer(QWidget *parent) {
  LogViewerContext context;
  context.closing = &closing;
  context.help = [this](const plat::HelpRequest &request) { return DoWinHelp(request); };
  // Clears the stored pointer when the viewer goes away, so LogViewer returns null from then on.
  // It takes viewer_lock_, a non-recursive mutex, so it must not run on a thread that already
  // holds that lock.
  context.on_destroyed = [this] {
    std::lock_guard<std::mutex> hold(viewer_lock_);
    viewer_ = nullptr;
  };
  context.code_of_id = [](uint32_t user_event_id) { return EventCodeFromUserId(user_event_id); };
  context.clock = context_.clock;
  // A negative log_view_size becomes 0 before the cast; cast directly, -1 would turn into the
  // largest size_t.
  auto *viewer = new CListOutputFrame(LogSettings(), size_t(std::max(settings.log_view_size, 0)),
                                      std::move(context), parent);
  viewer->Create("Log Information Viewer");
  // Taken only for the store, after Create has returned, so no viewer code runs under the lock.
  std::lock_guard<std::mutex> hold(viewer_lock_);
  viewer_ = viewer;
  return viewer;
}

CListOutputFrame *CClientApp::LogViewer() const {
  std::lock_guard<std::mutex> hold(viewer_lock_);
  return viewer_;
}

// A given exec runs the sheet in place of its own modal loop and must return a QDialog result
// code. With any result but Accepted, neither the settings nor the open log changes.
void CClientApp::OnSettings(QWidget *parent, const std::function<int(CSettingsSheet &)> &exec) {
  SettingsSheetContext context;
  context.help = [this](const plat::HelpRequest &request) { return DoWinHelp(request); };
  context.run = [this](const std::string &command_line) { RunAlertCommand(command_line); };
  context.interaction = context_.interaction;
  CSettingsSheet sheet(SettingsSheetValues{LogSettings(), LaunchEntries()}, std::move(context), parent);
  if ((exec ? exec(sheet) : sheet.exec()) != QDialog::Accepted) return;
  const SettingsSheetValues values = sheet.Values();
  SetAlertSettings(values.log, values.launch);
  // Comes after SetAlertSettings, so the new values are in force before an open viewer switches
  // its log file. Without a viewer there is nothing to reopen.
  if (CListOutputFrame *viewer = LogViewer()) viewer->ReopenLogFile(values.log);
}

int CClientApp::InitCommChannel(QObject *owner) {
  common::CommEnvironment environment;
  environment.platform = plat::LoadPlatformSettings(settings_context.install_dir, kClientBaseName);
  environment.closing = &closing;
  environment.clock = context_.clock;
  return common::InitCommChannel(
      owner,
      [this](common::CommLineSettings &line) {
        // The loader fills alerts as well as the line settings, so it runs under the same lock
        // that SaveSettingsOnClose holds while storing them.
        std::lock_guard<std::mutex> hold(alert_lock_);
        LoadAlertSettings(settings_context.path, alerts, line);
      },
      std::move(environment));
}

void CClientApp::SaveSettingsOnClose() {
  // Set before anything is stored: the viewer and the channel environment were given the address
  // of this flag and can see the shutdown from here on.
  closing = true;
  int rc;
  {
    // The block ends before the message box, so alert_lock_ is not held while the user reads it.
    std::lock_guard<std::mutex> hold(alert_lock_);
    rc = StoreAlertSettings(settings_context.path, alerts, common::TheCommChannel().line);
    // A failed alert store leaves the settings file unwritten.
    if (rc == 0) rc = SaveProfileSettings(settings_context, settings);
  }
  if (rc == 0) return;
  char text[512];
  std::snprintf(text, sizeof text, "Current setting can't be saved to Profile for error #%d (%s)", rc,
                plat::FormatSystemError(rc).c_str());
  ShowBox(text, plat::BoxIcon::Warning);
}

// With the host bridge open the host shows the help and its result is returned. Otherwise the
// result is 0, whether or not a help_router is set.
int CClientApp::DoWinHelp(const plat::HelpRequest &request) {
  if (context_.bridge_open) return common::ShowHostHelp(request);
  if (help_router) help_router->Show(request);
  return 0;
}

} // namespace san
