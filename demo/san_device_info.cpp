// rukcl-device-info <port> <user> <folder>: signs on to kivserv on
// 127.0.0.1:<port> (the password comes from KIVSERV_PASSWORD; the simulated
// host's control socket from KIV_SIM_CONTROL), opens the controller window
// of the first new-interface controller offscreen, fails drive 1:1 (a
// member of its RAID 5 logical drive) on the simulated host, opens the
// drive's Device Information dialog, prints what it shows and presses
// Rebuild; then follows the rebuild on the server, stepping the simulated
// clock, and prints its progress until it is over and the drive's dialog
// shows it online again.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <cstdio>
#include <filesystem>
#include <string>

#include "clients/san/admin/admin_windows.h"
#include "clients/san/admin/operation_status_model.h"
#include "clients/san/card/card_window.h"
#include "clients/san/card/dialog_openers.h"
#include "clients/san/client_messages.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/connection_port.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "demo/san_demo_link.h"
#include "protocol/bytes.h"

namespace {

constexpr int kChannel = 1, kTarget = 1;
constexpr uint32_t kPollStepMs = 500;

// One request line to the simulated host's control socket.
void SimRequest(const std::string &control, const std::string &request) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", control.c_str());
  const std::string line = request + "\n";
  if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
      write(fd, line.data(), line.size()) == ssize_t(line.size())) {
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n') {
    }
  }
  close(fd);
}

std::string Text(QDialog &d, int id) {
  auto *l = d.findChild<QLabel *>(QString("idc%1").arg(id));
  return l ? l->text().toStdString() : "";
}

// Prints every box, and runs the drive dialog: prints it and presses
// press (0: Close).
class DialogDriver : public demo::PrintedBoxes {
public:
  int press = 0;
  int RunDialog(QDialog &dialog) override {
    if (dialog.objectName() != "CDeviceInfoDlg") return QDialog::Rejected;
    std::printf("  [dialog] %s\n", dialog.windowTitle().toStdString().c_str());
    std::printf("    %s %s rev %s, serial %s\n", Text(dialog, 361).c_str(), Text(dialog, 364).c_str(),
                Text(dialog, 367).c_str(), Text(dialog, 2528).c_str());
    std::printf("    status: %s", Text(dialog, 137).c_str());
    if (auto *cause = dialog.findChild<QWidget *>("idc2530"); cause && !cause->isHidden())
      std::printf(" (failure cause %s)", Text(dialog, 2530).c_str());
    std::printf("\n");
    auto *button = dialog.findChild<QPushButton *>(QString("idc%1").arg(press ? press : 2));
    if (button && button->isEnabled()) {
      std::printf("    pressing %s\n", button->text().toStdString().c_str());
      button->click();
    }
    if (dialog.isVisible() || dialog.result() == 0) dialog.reject();
    return dialog.result();
  }
};

} // namespace

int main(int argc, char **argv) {
  const char *control = std::getenv("KIV_SIM_CONTROL");
  if (argc != 4 || !control) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... KIV_SIM_CONTROL=... rukcl-device-info <port> <user> <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[3];
  QApplication qt(argc, argv);
  DialogDriver driver;
  const char *password = demo::SanDemoSetUp(3, argv, "rukcl-device-info", driver);
  if (!password) return 2;
  demo::SteppingClock clock(control);
  san::TheClientContext().clock = &clock;
  demo::SanDemoApp rukcl(folder);
  san::CClientApp &app = rukcl.app;
  san::InstallCardWindows(app);
  san::InstallAdminWindows(app);
  if (rukcl.SignOn(argv[2], password) != 0) return 1;
  app.m_bAdministrator = 1;
  san::CServerConnection &link = rukcl.link;
  const int controller = rukcl.controller;
  san::ListedControllers records("127.0.0.1");
  auto window = std::make_unique<san::CCardSplitter>(records);
  app.m_pControllerWnd = window.get();
  if (!window->Create(QSize(900, 600))) {
    std::printf("the controller window did not open\n");
    return 1;
  }

  std::printf("kivsimctl fail units %d %d\n", kChannel, kTarget);
  SimRequest(control, "{\"cmd\":\"fail\",\"controller\":\"units\",\"channel\":" + std::to_string(kChannel) +
                          ",\"target\":" + std::to_string(kTarget) + "}");
  link.ScanDevices();
  window->RefreshAll();

  driver.press = 145; // Rebuild
  san::Openers().DeviceInfo(kChannel, kTarget, 0);
  QCoreApplication::processEvents();

  // The rebuild as the server reports it, the clock stepped between polls.
  int polls = 0;
  while (link.GetRebuildStatus(uint8_t(controller), 0) == 0 && polls++ < 100) {
    const uint8_t *m = link.m_Buffer.data();
    const san::FollowProgress p = san::FollowProgressOf(proto::get_u32le(m + 16), proto::get_u32le(m + 20), m[24]);
    std::printf("  logical drive %u: %s\n", unsigned(m[11]), p.caption.c_str());
    clock.SleepMs(kPollStepMs);
  }
  std::printf("  no operation runs any more\n");
  link.ScanDevices();
  window->RefreshAll();
  driver.press = 0;
  san::Openers().DeviceInfo(kChannel, kTarget, 0);
  window.reset();
  link.Disconnect();
  return 0;
}
