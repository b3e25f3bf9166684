// rukcl's start-up as a launcher's client: runs the application object's
// InitInstance in the launcher's per-user folder, prints what it found
// ("probe: started S bridge B mail M") and closes the way the frame does.
#include <QApplication>
#include <cstdio>

#include "clients/common/events/alert_mail.h"
#include "clients/platform/data_folder.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/main_frame.h"

int main(int argc, char **argv) {
  QApplication qt(argc, argv);
  plat::ScriptedInteraction boxes;
  boxes.on_unexpected = [](const std::string &what) { std::printf("probe: box %s\n", what.c_str()); };
  san::ClientContext &context = san::TheClientContext();
  context.interaction = &boxes;
  san::AppStart start;
  start.invoked_path = argv[0];
  start.data_folder = plat::ClientDataFolder(san::kClientBaseName);
  san::CClientApp app(context, std::move(start));
  const bool started = app.InitInstance();
  std::printf("probe: started %d bridge %d mail %d\n", started ? 1 : 0, app.m_bBridge.load() ? 1 : 0,
              common::MapiLibraryLoaded() ? 1 : 0);
  std::fflush(stdout);
  if (started) app.m_pFrame->close();
  app.ExitInstance();
  return 0;
}
