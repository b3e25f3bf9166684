// The application object's settings on the user-interface thread: the
// Settings command, the serial channel's start-up and the save on close.
#include <QApplication>

#include "clients/common/events/comm_channel.h"
#include "clients/common/files/profile_forced.h"
#include "clients/common/link/host_bridge.h"
#include "clients/platform/platform_settings.h"
#include "clients/platform/system_error.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/events/event_table.h"
#include "clients/san/shell/list_output_frame.h"
#include "clients/san/shell/main_frame.h"
#include "clients/san/shell/settings_sheet.h"

namespace san {

void CClientApp::OnSettings(QWidget *parent) {
  SettingsSheetContext context;
  context.help = [this](const plat::HelpRequest &request) { return DoWinHelp(request); };
  context.run = [this](const std::string &command_line) {
    StartAlertCommandBeside(command_line, m_pFrame ? static_cast<QObject *>(m_pFrame.data()) : qApp);
  };
  context.interaction = context_.interaction;
  CSettingsSheet sheet(SettingsSheetValues{LogSettings(), LaunchEntries()}, std::move(context), parent);
  if (RunDialog(sheet) != QDialog::Accepted) return;
  const SettingsSheetValues values = sheet.Values();
  SetAlertSettings(values.log, values.launch);
  if (CListOutputFrame *viewer = LogViewer()) viewer->ReopenLogFile(values.log);
}

int CClientApp::InitCommChannel(QObject *owner) {
  common::CommEnvironment environment;
  // "platform.ini" lives in the data folder, where mail reads it too; the
  // install directory may name another folder.
  environment.platform = plat::LoadPlatformSettings(start_.data_folder, kClientBaseName);
  environment.closing = &m_bClosing;
  environment.clock = context_.clock;
  return common::InitCommChannel(
      owner,
      [this](common::CommLineSettings &line) {
        std::lock_guard<std::mutex> hold(alert_lock_);
        LoadAlertSettings(settings_context.path, alerts, line);
      },
      std::move(environment));
}

void CClientApp::SaveSettingsOnClose() {
  m_bClosing = true;
  int rc;
  {
    std::lock_guard<std::mutex> hold(alert_lock_);
    // One replacement of the file for the alert keys and the settings (a
    // long file is not rewritten once per key); a failed alert key leaves
    // the settings unwritten.
    plat::ProfileWrites writes;
    AppendAlertSettingsWrites(alerts, common::TheCommChannel().line, writes);
    AppendProfileSettingsWrites(settings, writes);
    rc = settings_context.path.empty() ? 0 : common::WriteProfileBatchForced(writes, settings_context.path);
  }
  if (rc == 0) return;
  const std::string why =
      common::SettingsFailureText("Current setting can't be saved to Profile for error #%d (%s)", rc,
                                  settings_context.path);
  // Nobody is there to answer a box after SIGTERM: the line is for the
  // session's log.
  if (m_bTerminated) std::fprintf(stderr, "%s: %s\n", kClientBaseName, why.c_str());
  else ShowBox(why, plat::BoxIcon::Warning);
}

} // namespace san
