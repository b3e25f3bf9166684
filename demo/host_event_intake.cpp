// The demo's host client without a window: kiv2cl's event listener on
// <port> (0: a free one, which it prints) hands each packet to the
// application's event handler, which lists the event (in a viewer nobody
// sees), writes the event log file and raises the alerts that the event's
// effective alarms word names: pages through the serial channel (COM1 of
// the data folder's "platform.ini"), mail through its mail server, and
// launched programs. The Global Status view stands in as a list of one
// server, 127.0.0.1. Runs until SIGTERM, or until the stop file exists.
//
//   kiv2cl-event-intake [--stop-file <path>] <port> <event log file> <data folder>
//       [--alarms <code>=<mask>]... [--page <number>] [--mail <recipient>] [--launch <command line>]...
//
// A mask has the alarm bits of an event definition: 1 pager, 2 fax, 4 e-mail,
// 16 launch, 32 sound.
#include <QApplication>
#include <QTimer>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <unistd.h>

#include "clients/common/events/alert_mail.h"
#include "clients/common/events/comm_channel.h"
#include "clients/host/files/event_definitions.h"
#include "clients/host/events/event_intake.h"
#include "clients/host/shell/host_bridge.h"
#include "clients/host/shell/list_output_frame.h"
#include "clients/host/files/brand.h"
#include "clients/host/shell/server_list.h"
#include "clients/platform/platform_settings.h"
#include "clients/platform/sockets.h"
#include "demo/printed_boxes.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void Stop(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr, "usage: kiv2cl-event-intake [--stop-file <path>] <port> <event log file> <data folder>\n"
                       "  [--alarms <code>=<mask>]... [--page <number>] [--mail <recipient>] "
                       "[--launch <command line>]...\n");
  return 2;
}

void SetAlarms(int32_t code, uint32_t mask) {
  auto table = host::EventDefinitionTableCopy();
  for (auto &d : table)
    if (d.code == code) d.effectiveAlarms = mask;
  host::CopyIntoEventDefinitionTable(table, -1);
}

} // namespace

int main(int argc, char *argv[]) {
  std::string stop_file;
  int first = 1;
  if (argc > 2 && std::string(argv[1]) == "--stop-file") stop_file = argv[2], first = 3;
  if (argc - first < 3) return Usage();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication qt(argc, argv);
  std::signal(SIGTERM, Stop);
  std::signal(SIGINT, Stop);
  const std::string log_file = argv[first + 1], data_folder = argv[first + 2];

  host::ApplyBrand(host::kBrandTable[0], std::nullopt);
  host::ResetEventDefinitions();
  host::AlertSettings alerts;
  alerts.text_pager = 1;
  for (int i = first + 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (option == "--alarms" && value.find('=') != std::string::npos) {
      SetAlarms(int32_t(std::strtol(value.c_str(), nullptr, 0)),
                uint32_t(std::strtoul(value.substr(value.find('=') + 1).c_str(), nullptr, 0)));
    } else if (option == "--page") {
      alerts.pagers.push_back({"ATDT", value, "", ",,,,", "ATZ", "ATH0", "", "", "", 1, 1});
    } else if (option == "--mail") {
      alerts.emails.push_back({value, host::GetBrandValues().alert_prefix + "event", 1});
    } else if (option == "--launch") {
      alerts.launch_apps.push_back({value, 0, 1});
    } else {
      return Usage();
    }
  }

  demo::PrintedBoxes boxes;
  host::CClientApp &app = host::TheApp();
  // The Global Status view's list: one server, 127.0.0.1.
  host::ServerStatusList servers(&app);
  servers.AddServer(htonl(INADDR_LOOPBACK));
  servers.SetServerState(0, host::CGlobalStatus::kServerOnline);
  const bool bridge = host::OpenHostBridge(app, nullptr) == 0;
  common::SetMailSetup({data_folder, "kiv2cl", host::GetBrandValues().alert_prefix});
  if (!bridge) common::LoadMapiLibrary();
  app.m_Interaction = &boxes;
  app.m_GlobalStatus = &servers;
  app.m_PlatformFlag = 0; // name senders by their address
  app.m_EventPort = uint16_t(std::atoi(argv[first]));
  app.m_LogSettings = {true, false, log_file};
  app.SetAlerts(alerts);
  std::unique_ptr<host::CListOutputFrame> viewer(app.CreateLogViewer());
  common::CommEnvironment serial;
  serial.platform = plat::LoadPlatformSettings(data_folder, "kiv2cl");
  serial.closing = &app.m_Closing;
  common::InitCommChannel(nullptr, [&](common::CommLineSettings &line) { line.port = alerts.pagers.empty() ? 0 : 1; },
                          serial);

  if (plat::LoadSocketLibrary() != 0) return 1;
  host::StartEventListener(app);
  common::EventListener *listener = host::TheEventListener();
  for (int i = 0; i < 100 && !listener->ListeningPort() && listener->Result() < 0; ++i) usleep(50000);
  if (!listener->ListeningPort()) {
    std::fprintf(stderr, "kiv2cl's listener did not start\n");
    return 1;
  }
  std::printf("kiv2cl's listener on port %u, event log %s, pid %d%s\n", unsigned(listener->ListeningPort()),
              log_file.c_str(), int(getpid()), bridge ? ", launcher bridge open" : "");
  std::fflush(stdout);

  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (g_stop || (!stop_file.empty() && access(stop_file.c_str(), F_OK) == 0)) qt.quit();
  });
  poll.start(100);
  qt.exec();
  app.m_Closing = true;
  host::StopEventListener();
  common::CloseCommChannel();
  if (bridge) host::CloseHostBridge(app, nullptr);
  common::FreeMapiLibrary();
  return 0;
}
