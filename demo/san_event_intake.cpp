// The demo's SAN client without a window: rukcl's event listener on
// <port> (0: a free one, which it prints) hands each packet to the application's event handler,
// which lists the event (in a viewer nobody sees), writes the event log
// file and runs the launch entries whose severities it has. Started by
// rukstart, it opens the launcher bridge first, as rukcl does, and its
// alert programs then run through the launcher. Runs until SIGTERM, or
// until the stop file exists.
//
//   rukcl-event-intake [--stop-file <path>] <port> <event log file> [<mask>=]<command line template>...
//
// Up to four launch entries; a mask (bit p: priority p) defaults to 0x1F.
#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "clients/common/events/event_listener.h"
#include "clients/platform/interaction.h"
#include "clients/platform/sockets.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/events/event_table.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/link/host_bridge.h"
#include "clients/san/shell/list_output_frame.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void Stop(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr, "usage: rukcl-event-intake [--stop-file <path>] <port> <event log file> "
                       "[<mask>=]<command line template>...\n");
  return 2;
}

// "[<mask>=]<template>" as a launch entry.
san::LaunchAlert Entry(const std::string &arg) {
  const size_t eq = arg.find('=');
  if (arg.rfind("0x", 0) == 0 && eq != std::string::npos)
    return {1, int(std::strtol(arg.substr(0, eq).c_str(), nullptr, 16)), arg.substr(eq + 1)};
  return {1, 0x1F, arg};
}

} // namespace

int main(int argc, char *argv[]) {
  std::string stop_file;
  int first = 1;
  if (argc > 2 && std::string(argv[1]) == "--stop-file") stop_file = argv[2], first = 3;
  if (argc - first < 3 || argc - first > 6) return Usage();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication qt(argc, argv);
  std::signal(SIGTERM, Stop);
  std::signal(SIGINT, Stop);

  san::ClientContext &context = san::TheClientContext();
  const bool bridge = san::OpenHostBridge(context, nullptr) == 0;
  san::InitEventTable();
  plat::ScriptedInteraction boxes; // no one sees boxes here
  context.interaction = &boxes;
  san::CClientApp app(context);
  app.settings.event_log_file = argv[first + 1];
  std::array<san::LaunchAlert, 4> launch{};
  for (int i = first + 2; i < argc; ++i) launch[size_t(i - first - 2)] = Entry(argv[i]);
  app.SetAlertSettings(app.LogSettings(), launch);
  std::unique_ptr<san::CListOutputFrame> viewer(app.CreateLogViewer());
  san::CGlobalStatus view; // events from servers are taken while it exists; it lists no server
  app.m_pGlobalStatus = &view;

  common::EventListenerOptions o;
  o.port = uint16_t(std::atoi(argv[first]));
  o.interaction = &boxes;
  o.sockets = &plat::BsdSocketTable();
  o.handler = [&](const sockaddr_in *sender, uint8_t *packet, size_t length) {
    app.OnControllerEvent(sender, packet, length);
  };
  common::EventListener listener(o);
  // Port 0 takes a free port; the line below names it.
  if (listener.Start() != 0) return 1;
  for (int i = 0; i < 100 && !listener.ListeningPort() && listener.Result() < 0; ++i) usleep(50000);
  if (!listener.ListeningPort()) {
    std::fprintf(stderr, "rukcl's listener did not start%s\n",
                 boxes.Boxes().empty() ? "" : (": " + boxes.Boxes().back().text).c_str());
    return 1;
  }
  std::printf("rukcl's listener on port %u, event log %s, pid %d%s\n", unsigned(listener.ListeningPort()),
              argv[first + 1], int(getpid()), bridge ? ", launcher bridge open" : "");
  std::fflush(stdout);

  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (g_stop || (!stop_file.empty() && access(stop_file.c_str(), F_OK) == 0)) qt.quit();
  });
  poll.start(100);
  qt.exec();
  listener.Stop();
  if (bridge) san::CloseHostBridge(context, nullptr);
  return 0;
}
