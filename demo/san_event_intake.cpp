// The demo's SAN client without a window: rukcl's event listener on
// 127.0.0.1:<port> hands each packet to the application's event handler,
// which lists the event (in a viewer nobody sees), writes the event log
// file and runs the launch entry for every severity. Runs until SIGTERM.
//
//   rukcl-event-intake <port> <event log file> <command line template>
#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "clients/common/event_listener.h"
#include "clients/platform/interaction.h"
#include "clients/platform/sockets.h"
#include "clients/san/client_app.h"
#include "clients/san/event_table.h"
#include "clients/san/list_output_frame.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void Stop(int) { g_stop = 1; }

} // namespace

int main(int argc, char *argv[]) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: rukcl-event-intake <port> <event log file> <command line template>\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication qt(argc, argv);
  std::signal(SIGTERM, Stop);
  std::signal(SIGINT, Stop);

  san::InitEventTable();
  plat::ScriptedInteraction boxes; // no one sees boxes here
  san::CClientApp app;
  app.interaction = &boxes;
  app.settings.event_log_file = argv[2];
  std::array<san::LaunchAlert, 4> launch{};
  launch[0] = {1, 0x1F, argv[3]};
  app.SetAlertSettings(app.LogSettings(), launch);
  std::unique_ptr<san::CListOutputFrame> viewer(app.CreateLogViewer());

  common::EventListenerOptions o;
  o.port = uint16_t(std::atoi(argv[1]));
  o.interaction = &boxes;
  o.sockets = &plat::BsdSocketTable();
  o.handler = [&](const sockaddr_in *sender, uint8_t *packet, size_t length) {
    app.OnControllerEvent(sender, packet, length);
  };
  common::EventListener listener(o);
  if (listener.Start() != 0) return 1;
  std::printf("rukcl's listener on port %s, event log %s\n", argv[1], argv[2]);
  std::fflush(stdout);

  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (g_stop) qt.quit();
  });
  poll.start(100);
  qt.exec();
  listener.Stop();
  return 0;
}
