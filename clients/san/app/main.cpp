// rukcl: the SAN client. The name it is started under picks the edition
// (links such as "zdqcl" name the others).
#include <QApplication>

#include "clients/common/files/command_line.h"
#include "clients/common/shell/signal_close.h"
#include "clients/platform/data_folder.h"
#include "clients/platform/interaction.h"
#include "clients/platform/window_messages.h"
#include "clients/san/app/window_makers.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/main_frame.h"
#include "protocol/std_streams.h"

int main(int argc, char **argv) {
  // Before anything opens a descriptor.
  proto::OpenClosedStandardStreams();
  // The command line is copied before Qt takes its own options; the "-u"
  // pair is taken from its own arguments (a password may hold blanks), no
  // pair reaches the line, and every password leaves the process list.
  const std::string invoked = argc > 0 ? argv[0] : san::kClientBaseName;
  const std::string command_line = common::ArgumentsWithoutUserPairs(argc, argv);
  std::optional<common::SignOnPair> user_pair = common::UserPairOfArguments(argc, argv);
  common::ScrubUserPassword(argc, argv);

  QApplication qt(argc, argv);
  plat::QtInteraction interaction;
  san::ClientContext &context = san::TheClientContext();
  context.interaction = &interaction;

  san::AppStart start;
  start.invoked_path = invoked;
  start.command_line = command_line;
  start.user_pair = std::move(user_pair);
  start.data_folder = plat::ClientDataFolder(san::kClientBaseName);
  san::CClientApp app(context, std::move(start));
  san::InstallWindowMakers(app);
  // A desktop session or the launcher ends the client with SIGTERM: it
  // closes as its Exit command does, once its event loop runs. One that
  // comes while a box of the start-up waits (a settings file that cannot
  // be written) closes the box, and the close follows the start.
  common::TerminationRequest terminate([&app] {
    app.m_bTerminated = true;
    if (app.m_pFrame) plat::PostWindowMessage(app.m_pFrame, plat::WM_CLOSE);
    else common::CloseStartUpBox();
  });
  if (!app.InitInstance()) {
    app.ExitInstance();
    return app.HandedOver() ? 0 : 1;
  }
  if (app.m_bTerminated) plat::PostWindowMessage(app.m_pFrame, plat::WM_CLOSE);
  const int rc = qt.exec();
  app.ExitInstance();
  return rc;
}
