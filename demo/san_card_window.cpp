// rukcl-card-window <port> <user> <folder>: signs on to kivserv on
// 127.0.0.1:<port> (the password comes from KIVSERV_PASSWORD), opens the
// controller window of the first new-interface controller offscreen and
// writes its picture to <folder>/before.png with the drives and logical
// drives it shows. It then reads one line from standard input (the demo
// fails a drive meanwhile), has the window refresh as an event would, and
// writes <folder>/after.png with what it shows now.
#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "clients/san/card/card_window.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/client_messages.h"
#include "clients/san/link/connection_port.h"
#include "clients/san/engine/device_kinds.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/server_connection.h"
#include "demo/san_demo_link.h"

namespace {


void PrintDrives(const san::ControllerDescription &d) {
  for (int c = 0; c < d.ChannelCount; ++c)
    for (int t = 0; t < d.TargetsPerChannel; ++t) {
      const san::CDiskItem &cell = san::DeviceCell(c, t);
      if (!cell.present) continue;
      const uint32_t kind = cell.display_kind;
      std::printf("    drive %d:%d  %u MB  %s\n", c, t, cell.size, kind < san::kDeviceStateNames.size() ? san::kDeviceStateNames[kind] : "?");
    }
}

bool Save(const QImage &image, const std::filesystem::path &file) {
  if (image.isNull() || !image.save(QString::fromStdString(file.string()))) {
    std::printf("  could not write %s\n", file.c_str());
    return false;
  }
  std::printf("  picture: %s (%dx%d)\n", file.c_str(), image.width(), image.height());
  return true;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... rukcl-card-window <port> <user> <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[3];
  QApplication qt(argc, argv);
  demo::PrintedBoxes boxes;
  const char *password = demo::SanDemoSetUp(3, argv, "rukcl-card-window", boxes);
  if (!password) return 2;
  demo::SanDemoApp rukcl(folder);
  san::CClientApp &app = rukcl.app;
  san::InstallCardWindows(app);
  // The first controller of the new interface.
  if (rukcl.SignOn(argv[2], password) != 0) return 1;
  san::CServerConnection &link = rukcl.link;
  const int controller = rukcl.controller;

  san::ListedControllers records("127.0.0.1");
  auto window = std::make_unique<san::CCardSplitter>(records);
  app.m_pControllerWnd = window.get();
  if (!window->Create(QSize(900, 600))) {
    std::printf("the controller window did not open\n");
    return 1;
  }
  const san::ControllerDescription &d = san::TheControllerDescription();
  std::printf("controller %d: firmware number %d, %d channels of %d targets, %d logical drives\n", controller,
              int(d.FirmwareNumber), int(d.ChannelCount), int(d.TargetsPerChannel), int(d.ControllerLogicalDriveCount));
  PrintDrives(d);
  if (!Save(window->Render(), folder / "before.png")) return 1;
  std::fflush(stdout);

  std::string line;
  std::getline(std::cin, line);
  // The daemon learns the drive's state; the window refreshes as an
  // event's view action makes it.
  link.ScanDevices();
  plat::PostWindowMessage(window.get(), san::WM_REFRESH_CONTROLLER);
  QCoreApplication::processEvents();
  std::printf("after the refresh (all logical drives online: %s):\n", window->AllLogicalDrivesOnline() ? "yes" : "no");
  PrintDrives(d);
  if (!Save(window->Render(), folder / "after.png")) return 1;
  window.reset();
  link.Disconnect();
  return 0;
}
