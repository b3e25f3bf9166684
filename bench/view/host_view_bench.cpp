// kiv2cl's controller view against the default scenario's internal
// controller (pci0) through kivserv, on a kept connection: a full refresh
// (the reports, the information, the layout, the topologies, the devices,
// the logical drives and both editors) and a later one, each beside as
// many bare command-47 exchanges (KIVS_GET_CONTROLLER_INFO_NEW) on a raw
// signed-on connection. The ratio is what the client adds to the exchanges
// it sends; a first session through a counting relay tells how many.
//
//   KIVSERV_PASSWORD=... host_view_bench <kivserv port> <administrator>
#include <arpa/inet.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/support/compare.h"
#include "bench/support/kivserv_link.h"
#include "clients/host/card/card_view_model.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/server_list.h"
#include "clients/platform/sockets.h"
#include "demo/printed_boxes.h"
#include "protocol/kivs_hdr.h"
#include "tests/support/counting_relay.h"

namespace {

// One signed-on view of controller 0 of kivserv on 127.0.0.1:port.
struct ViewSession {
  ViewSession() {
    app.m_Interaction = &boxes;
    records.SetApp(&app);
    app.m_ServerNames.Record(htonl(INADDR_LOOPBACK), "localhost");
    records.AddServer(htonl(INADDR_LOOPBACK));
    records.SetServerState(0, host::CGlobalStatus::kServerOnline);
    app.m_GlobalStatus = &records;
  }
  ~ViewSession() { link.Disconnect(); }
  bool Open(uint16_t port, const char *user, const char *password) {
    app.m_DataPort = port;
    app.m_UserNames = {user};
    app.m_Passwords = {password};
    app.m_Settings.user_name = user;
    if (link.Login(user, password) != 0) return false;
    app.m_Administrator = link.m_Buffer[10] & 1;
    model = std::make_unique<host::CardViewModel>(app, link);
    return model->Create({13, 6}) == 0 && model->data.row_count > 0;
  }
  bool Full() {
    model->data.not_laid_out = 1;
    return model->RefreshController() == 0 && model->full_refresh_done;
  }
  bool Later() { return model->RefreshController() == 0 && !model->full_refresh_done; }

  demo::PrintedBoxes boxes;
  host::CClientApp app;
  host::ServerStatusList records;
  host::CServerConnection &link = app.Link();
  std::unique_ptr<host::CardViewModel> model;
};

} // namespace

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc != 3 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... host_view_bench <kivserv port> <administrator>\n");
    return 2;
  }
  if (plat::LoadSocketLibrary() != 0) return 1;
  const uint16_t port = uint16_t(std::atoi(argv[1]));
  const std::string full_row = "kiv2cl controller view, full refresh of pci0 / as many bare command-47 exchanges";
  const std::string later_row = "kiv2cl controller view, later refresh of pci0 / as many bare command-47 exchanges";
  if (!kivbench::share_cpu_with_peers()) std::fprintf(stderr, "host_view_bench: the servers could not share a CPU\n");

  // How many exchanges each refresh sends, through the counting relay.
  int full_exchanges = 0, later_exchanges = 0;
  {
    kivtest::CountingRelay relay(port);
    const uint16_t relay_port = relay.Start();
    ViewSession counted;
    if (relay_port && counted.Open(relay_port, argv[2], password)) {
      relay.Take();
      if (counted.Full()) full_exchanges = relay.Take();
      if (counted.Later()) later_exchanges = relay.Take();
    }
  }
  ViewSession s;
  std::array<uint8_t, proto::kKivsLoginSize> login{};
  proto::kivs_login_build(login, argv[2], password);
  const int bare_fd = kivbench::kivserv_signed_on(port, login);
  if (full_exchanges <= 0 || later_exchanges <= 0 || !s.Open(port, argv[2], password) || bare_fd < 0) {
    kivbench::print_failed(full_row, "no session");
    kivbench::print_failed(later_row, "no session");
    if (bare_fd >= 0) close(bare_fd);
    return 1;
  }
  std::array<uint8_t, proto::kKivsHdrSize> report{};
  report[0] = proto::kKivsHdrSize;
  report[4] = proto::KIVS_GET_CONTROLLER_INFO_NEW;
  auto bare = [&](int exchanges) {
    return kivbench::Step([&report, bare_fd, exchanges] {
      for (int i = 0; i < exchanges; ++i)
        if (!kivbench::kivserv_round_trip(bare_fd, report.data(), report.size())) return false;
      return true;
    });
  };
  const kivbench::Step full = [&s] { return s.Full(); }, later = [&s] { return s.Later(); };
  bool measured = kivbench::print_exchange_figure(full_row, full, bare(full_exchanges), full_exchanges);
  measured = kivbench::print_exchange_figure(later_row, later, bare(later_exchanges), later_exchanges) && measured;
  close(bare_fd);
  return measured ? 0 : 1;
}
