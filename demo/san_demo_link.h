// What the SAN client's demo programs share: their arguments (<port>
// <user>, the password from KIVSERV_PASSWORD), the client context aimed
// at kivserv on 127.0.0.1:<port> with printed boxes, and the way a
// controller becomes current.
#pragma once

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "clients/platform/sockets.h"
#include "clients/san/card/card_model.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/client_context.h"
#include "clients/san/link/connection_port.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/configuration_session.h"
#include "demo/printed_boxes.h"

namespace demo {

// Sleeps by asking the simulated host to step its clock (one JSON line to
// its control socket, one line back), so a reset's minute passes at once.
class SteppingClock : public plat::Clock {
public:
  explicit SteppingClock(std::string control) : control_(std::move(control)) {}
  int64_t WallSeconds() override { return plat::DefaultClock().WallSeconds(); }
  uint64_t TickMs() override { return plat::DefaultClock().TickMs(); }
  void SleepMs(uint32_t ms) override {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, control_.c_str(), sizeof address.sun_path - 1);
    const std::string request = "{\"cmd\":\"step\",\"ms\":" + std::to_string(ms) + "}\n";
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        write(fd, request.data(), request.size()) == ssize_t(request.size())) {
      char c = 0;
      while (read(fd, &c, 1) == 1 && c != '\n') {
      }
    }
    close(fd);
  }

private:
  std::string control_;
};

// The password, or nullptr after the usage text (or a socket library that
// did not load).
inline const char *SanDemoSetUp(int argc, char **argv, const char *program, PrintedBoxes &boxes) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc != 3 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... %s <port> <user>\n", program);
    return nullptr;
  }
  if (plat::LoadSocketLibrary() != 0) return nullptr;
  san::ClientContext &context = san::TheClientContext();
  context.interaction = &boxes;
  context.data_port = uint16_t(std::atoi(argv[1]));
  context.current_server_address = htonl(INADDR_LOOPBACK);
  return password;
}

// Makes controller current on link as the program does: the controller
// window's reload (the description, the devices and the configuration),
// then the start of a configuration session on engine. 0, or the reload's
// -1. An application object is made for the call when none runs.
inline int ReloadController(san::CServerConnection &link, san::ConfigEngine &engine, uint8_t controller) {
  san::ClientContext &context = link.Context();
  // An application made for the call leaves the context as the demo set it.
  const uint32_t busy = context.busy;
  const std::string alert_prefix = context.alert_prefix, brand_title = context.brand_title,
                    product_version = context.product_version;
  const auto mark_offline = context.mark_current_server_offline;
  std::unique_ptr<san::CClientApp> own;
  san::CClientApp *app = san::AppIfAny();
  if (!app) {
    own = std::make_unique<san::CClientApp>(context);
    app = own.get();
  }
  context.engine = &engine;
  context.current_controller = controller;
  san::ListedControllers records("127.0.0.1");
  san::ControllerDescription &description = san::TheControllerDescription();
  description = san::ControllerDescription{}; // a first load
  san::CardModel model(*app, link, description, records, san::CardModel::Metrics{});
  const int result = model.Refresh();
  // The session start on link's controller (the application's own reads
  // its own link, which the demo's may not be).
  if (result == 0) san::StartConfigurationSession(engine, link, controller);
  own.reset();
  context.busy = busy;
  context.engine = nullptr;
  context.alert_prefix = alert_prefix;
  context.brand_title = brand_title;
  context.product_version = product_version;
  context.mark_current_server_offline = mark_offline;
  return result;
}

// rukcl as the demo programs start it: its data under folder, no launcher,
// one connection to kivserv and the configuration engine over it, bound to
// the client context as the program's main() binds them. Set the context's
// clock before making one.
struct SanDemoApp {
  static san::AppStart Start(const std::filesystem::path &folder) {
    san::AppStart start;
    start.data_folder = (folder / "data").string();
    start.bridge.folder = (folder / "no-launcher").string();
    start.bridge.open_wait_ms = 0;
    std::filesystem::create_directories(start.data_folder);
    return start;
  }
  explicit SanDemoApp(const std::filesystem::path &folder)
      : context(san::TheClientContext()), app(context, Start(folder)), link(app.Connection()), port(link),
        engine(port) {
    context.engine = &engine;
  }
  // Signs user on and makes the first controller of the new interface
  // (firmware number 1635 or later) current. 0; 1 after the printed reason.
  int SignOn(const char *user, const char *password) {
    if (link.Login(user, password, 3) != 0 || link.GetControllerList() != 0) {
      std::printf("%s: sign-on refused\n", user);
      return 1;
    }
    const int count = link.m_Buffer[8];
    for (int c = 0; c < count && controller < 0; ++c)
      if (link.GetControllerInfoNew(uint8_t(c)) == 0 && (link.m_Buffer[29] << 8 | link.m_Buffer[28]) >= 1635)
        controller = c;
    if (controller < 0) {
      std::printf("no new-interface controller\n");
      return 1;
    }
    app.m_nController = controller;
    context.current_controller = uint8_t(controller);
    return 0;
  }

  san::ClientContext &context;
  san::CClientApp app;
  san::CServerConnection &link; // the application's own
  san::ConnectionPort port;
  san::ConfigEngine engine;
  int controller = -1;
};

} // namespace demo
