// kiv2cl: the host client.
#include <QApplication>
#include <QWidget>
#include <unistd.h>

#include "clients/common/files/command_line.h"
#include "clients/common/shell/signal_close.h"
#include "clients/host/app/window_makers.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/files/brand.h"
#include "clients/host/shell/global_status_wnd.h"
#include "clients/host/shell/server_list.h"
#include "clients/platform/data_folder.h"
#include "clients/platform/interaction.h"
#include "clients/platform/window_messages.h"
#include "protocol/std_streams.h"

int main(int argc, char **argv) {
  // Before anything opens a descriptor.
  proto::OpenClosedStandardStreams();
  // The command line is copied before Qt takes its own options; the "-u"
  // pair is taken from its own arguments at once (a password may hold
  // blanks), no pair reaches the line, and every password leaves the
  // process list.
  host::AppStart start;
  start.user_pair = common::UserPairOfArguments(argc, argv, common::MissingWords::kEmptyText);
  start.command_line = common::ArgumentsWithoutUserPairs(argc, argv);
  common::ScrubUserPassword(argc, argv);

  QApplication qt(argc, argv);
  plat::QtInteraction interaction;
  start.data_folder = plat::ClientDataFolder(host::kClientBaseName);
  start.executable_path = host::ExecutablePath();

  host::CClientApp &app = host::TheApp();
  app.m_Interaction = &interaction;
  app.m_Start = std::move(start);
  host::ServerStatusList records(&app);
  app.m_GlobalStatus = &records;
  app.m_GlobalStatusViewFactory = [&app, &records] {
    auto *view = new host::CGlobalStatusWnd(app, records);
    view->Create();
    return view;
  };
  // A desktop session or the launcher ends the client with SIGTERM: it
  // closes as its Exit command does, without putting the close off. One
  // that comes while a box of the start-up waits (a settings file that
  // cannot be written) closes the box, and the close follows the start.
  common::TerminationRequest terminate([&app] {
    app.m_Terminated = true;
    if (app.m_MainFrame) plat::PostWindowMessage(app.m_MainFrame, plat::WM_CLOSE);
    else common::CloseStartUpBox();
  });
  host::InstallWindowMakers(app);
  if (!app.InitInstance()) {
    if (app.m_HandedOver) return 0;
    app.ExitInstance();
    return 1;
  }
  if (app.m_Terminated) plat::PostWindowMessage(app.m_MainFrame, plat::WM_CLOSE);
  const int rc = qt.exec();
  // A listener the close let run on may hold what the frees need: the
  // settings are saved, so the program ends here.
  if (app.m_ExitWithoutFrees) _exit(0);
  app.ExitInstance();
  app.m_GlobalStatus = nullptr;
  return rc;
}
