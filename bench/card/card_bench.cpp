// rukcl's controller window reload, without painting: the controller list,
// the controller's information and configuration, the device walk and the
// logical-drive list of the default scenario's first new-interface SAN controller, read
// through kivserv (behind socat, kivdrvd on the simulated host). Its
// baseline is the very requests one reload sends, recorded once through a
// relay and sent again bare on a raw signed-on connection in the same run;
// the ratio is the reload's own cost beyond its exchanges.
//
//   KIVSERV_PASSWORD=... card_bench <kivserv port> <account>
#include <QApplication>
#include <array>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "bench/support/compare.h"
#include "bench/support/kivserv_link.h"
#include "clients/platform/interaction.h"
#include "clients/platform/sockets.h"
#include "clients/san/card/card_model.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/client_context.h"
#include "clients/san/link/connection_port.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "protocol/bytes.h"
#include "protocol/framing.h"
#include "tests/support/counting_relay.h"
#include "tests/support/ports.h"

namespace {

// Controller information (command 47): the firmware number's bytes and the
// type code; the window shows type codes 98-109.
constexpr size_t kInfoFirmwareLow = 28, kInfoFirmwareHigh = 29, kInfoTypeCode = 109;
constexpr uint8_t kFirstSanType = 98, kLastSanType = 109;
constexpr int kFirstFsiFirmware = 1635;

// Makes the first new-interface controller of the SAN family current, as
// the demo opens it. False when there is none.
bool FirstSanController(san::CServerConnection &link, san::CClientApp &app) {
  if (link.GetControllerList() != 0) return false;
  const int count = link.m_Buffer[8];
  for (int c = 0; c < count; ++c) {
    if (link.GetControllerInfoNew(uint8_t(c)) != 0) return false;
    const auto &b = link.m_Buffer;
    if (b[kInfoTypeCode] < kFirstSanType || b[kInfoTypeCode] > kLastSanType ||
        (b[kInfoFirmwareHigh] << 8 | b[kInfoFirmwareLow]) < kFirstFsiFirmware)
      continue;
    app.m_nController = c;
    link.Context().current_controller = uint8_t(c);
    return true;
  }
  return false;
}

// Every box the client would show is a failed reload.
class CountedBoxes : public plat::Interaction {
public:
  int ShowBox(const plat::BoxRequest &request) override {
    ++shown;
    std::fprintf(stderr, "card_bench: box \"%s\"\n", request.text.c_str());
    return plat::IDOK;
  }
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  std::optional<std::string> ChooseFile(const plat::FileChoice &) override { return std::nullopt; }
  std::atomic<int> shown{0};
};


} // namespace

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc != 3 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... card_bench <kivserv port> <account>\n");
    return 2;
  }
  const std::string row = "rukcl controller window reload, no painting / the same requests sent bare";
  if (!kivbench::wanted(row)) return 0;
  QApplication qt(argc, argv);
  if (plat::LoadSocketLibrary() != 0) {
    kivbench::print_failed(row, "no socket library");
    return 1;
  }
  const uint16_t port = uint16_t(std::atoi(argv[1]));
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("card-bench." + std::to_string(getpid()));
  CountedBoxes boxes;
  san::ClientContext &context = san::TheClientContext();
  context.interaction = &boxes;
  context.current_server_address = htonl(INADDR_LOOPBACK);
  san::ListedControllers records("127.0.0.1");
  san::ControllerDescription &description = san::TheControllerDescription();
  std::string why;
  int status = 0;
  san::AppStart start;
  start.data_folder = (folder / "data").string();
  start.bridge.folder = (folder / "no-launcher").string();
  start.bridge.open_wait_ms = 0;
  std::filesystem::create_directories(start.data_folder);
  san::CClientApp app(context, std::move(start));
  {
    // The requests of one reload after the first (the first also reads
    // every listed controller's information), recorded through the relay.
    kivtest::CountingRelay relay(port);
    context.data_port = relay.Start();
    // The application's own link, signed on through the relay.
    san::CServerConnection &counted = app.Connection();
    san::ConnectionPort counted_port(counted);
    san::ConfigEngine counted_engine(counted_port);
    context.engine = &counted_engine;
    std::vector<std::vector<uint8_t>> requests;
    if (context.data_port != 0 && counted.Login(argv[2], password, 1) == 0 && FirstSanController(counted, app)) {
      // The model takes the application's controller when it is made.
      san::CardModel model(app, counted, description, records, san::CardModel::Metrics{});
      if (model.Refresh() == 0) {
        relay.Take();
        if (model.Refresh() == 0) requests = relay.TakeRequests();
      }
    }
    counted.Disconnect();
    context.engine = nullptr;
    if (requests.empty() || boxes.shown) {
      kivbench::print_failed(row, "the reload through the relay failed");
      std::filesystem::remove_all(folder);
      return 1;
    }

    context.data_port = port;
    // The same link signed on to kivserv itself.
    san::CServerConnection &link = app.Connection();
    san::ConnectionPort link_port(link);
    san::ConfigEngine engine(link_port);
    context.engine = &engine;
    std::array<uint8_t, proto::kKivsLoginSize> login{};
    proto::kivs_login_build(login, argv[2], password);
    const int bare_fd = kivbench::kivserv_signed_on(port, login);
    if (bare_fd < 0 || link.Login(argv[2], password, 1) != 0) {
      if (bare_fd >= 0) close(bare_fd);
      kivbench::print_failed(row, "the sign-on was refused");
      std::filesystem::remove_all(folder);
      return 1;
    }
    san::CardModel window(app, link, description, records, san::CardModel::Metrics{});
    if (window.Refresh() != 0) {
      kivbench::print_failed(row, "the first reload failed");
      std::filesystem::remove_all(folder);
      return 1;
    }
    // One client: it, kivdrvd and socat (and what socat starts) share a CPU.
    if (!kivbench::share_cpu_with_peers()) std::fprintf(stderr, "card_bench: the servers could not share a CPU\n");
    const kivbench::Plan plan = kivbench::Plan::from_environment(10, 2);
    auto c = kivbench::compare(
        plan, 1, kivbench::Statistic::p50,
        [&](int) { return kivbench::Step([&] { return window.Refresh() == 0 && boxes.shown == 0; }); },
        [&](int) {
          return kivbench::Step([&] {
            for (const auto &request : requests)
              if (!kivbench::kivserv_exchange(bare_fd, request.data(), request.size())) return false;
            return true;
          });
        },
        why);
    close(bare_fd);
    link.Disconnect();
    context.engine = nullptr;
    if (c) {
      char note[128];
      std::snprintf(note, sizeof note, "reload %.0f us beside its %zu requests sent bare %.0f us",
                    c->product_us.median, requests.size(), c->baseline_us.median);
      kivbench::print_row({row, c->ratio, "x", std::nullopt, note});
    } else {
      kivbench::print_failed(row, why);
      status = 1;
    }
  }
  std::filesystem::remove_all(folder);
  return status;
}
