// rukcl-initialize <port> <user>: signs on to kivserv on 127.0.0.1:<port>
// (the password comes from KIVSERV_PASSWORD; the simulated host's control
// socket from KIV_SIM_CONTROL), makes the first controller with logical
// drives current as the controller window does, starts the initialisation
// of its last logical drive as Initialize Logical Drives' OK does, follows
// it in Initialize Status's polls (the simulated clock stepped the poll's
// 5 seconds between them), printing each percentage, and prints the
// drive's initialised mark before and after.
#include <QApplication>
#include <cstdio>

#include "clients/san/admin/init_drives_model.h"
#include "clients/san/link/connection_port.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/server_connection.h"
#include "demo/san_demo_link.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace {

constexpr uint8_t kInitStart = 37; // KIVS_SYSDEV_INITSTART
constexpr int kMostPolls = 600;
constexpr uint32_t kPollMs = 5000; // Initialize Status's timer

// The initialised mark as the dialog reads it: byte 8 bit 7 of the
// logical-device record (new interface), else bit n of the flags word.
const char *Mark(san::CServerConnection &link, uint8_t controller, int drive) {
  if (link.m_NewInterface) {
    if (link.GetLogDevInfoValid(controller, uint8_t(drive)) != 0) return "unreadable";
    return link.m_Buffer[proto::kNcmdData + 8] & 0x80 ? "initialised" : "not initialised";
  }
  const uint32_t flags = link.GetBusFlagsCmd();
  if (flags & 0xFF000000u) return "unreadable";
  return (flags >> drive) & 1 ? "initialised" : "not initialised";
}

} // namespace

int main(int argc, char **argv) {
  const char *control = std::getenv("KIV_SIM_CONTROL");
  QApplication qt(argc, argv);
  demo::PrintedBoxes boxes;
  const char *password = demo::SanDemoSetUp(argc, argv, "rukcl-initialize", boxes);
  if (!password || !control) return 2;
  san::ClientContext &context = san::TheClientContext();
  demo::SteppingClock clock(control);
  context.clock = &clock;
  // The application Initialize Status runs in, over its own link.
  san::CClientApp app(context);
  san::CServerConnection &link = app.Connection();
  san::ConnectionPort port(link);
  san::ConfigEngine engine(port);
  if (link.Login(argv[2], password, 3) != 0 || link.GetControllerList() != 0) {
    std::printf("%s: sign-on refused\n", argv[2]);
    return 1;
  }
  // The first controller the window shows with logical drives.
  int found = -1;
  const int controllers = link.m_Buffer[8];
  for (int c = 0; c < controllers && found < 0; ++c)
    if (demo::ReloadController(link, engine, uint8_t(c)) == 0 &&
        san::TheControllerDescription().ControllerLogicalDriveCount != 0)
      found = c;
  if (found < 0) {
    std::printf("no controller with a logical drive\n");
    return 1;
  }
  const uint8_t controller = uint8_t(found);
  // Its last logical drive: the controller answers the next one at or
  // after the number asked for (the record's number at byte 12).
  int drive = -1;
  for (int next = 0; next < 32; ) {
    link.m_QuietAll = 1; // past the last drive the controller says so: no box
    if (link.GetLogDevInfoValid(controller, uint8_t(next)) != 0) break;
    const int number = proto::get_u16le(&link.m_Buffer[proto::kNcmdData + 12]);
    if (number < next) break;
    drive = number;
    next = number + 1;
  }
  if (drive < 0) {
    std::printf("controller %d: no logical drive answers\n", controller);
    return 1;
  }
  std::printf("controller %d, logical drive %d: %s\n", controller, drive, Mark(link, controller, drive));
  if (link.SendSimpleRequest(controller, uint8_t(drive), kInitStart) != 0) {
    std::printf("the server refused the start: %#x\n", unsigned(proto::get_u16le(&link.m_Buffer[12])));
    return 1;
  }
  std::printf("initialisation started: %s\n", Mark(link, controller, drive));

  // Initialize Status as the controller window opens it.
  context.engine = &engine;
  context.current_controller = controller;
  san::InitStatusModel status(app, 0);
  if (!status.Open()) {
    std::printf("Initialize Status found nothing running\n");
    return 1;
  }
  int last = -1;
  bool running = true;
  for (int poll = 0; running && poll < kMostPolls; ++poll) {
    const int percent = status.Rows().empty() ? 100 : status.Rows()[0].percent;
    if (percent != last) std::printf("  logical drive %d: %3d%%\n", drive, percent);
    last = percent;
    clock.SleepMs(kPollMs);
    running = status.Poll();
  }
  std::printf("Initialize Status closed: %s\n", running ? "no (gave up)" : "the initialisation ended");
  std::printf("logical drive %d: %s\n", drive, Mark(link, controller, drive));
  context.engine = nullptr;
  link.Disconnect();
  return running ? 1 : 0;
}
