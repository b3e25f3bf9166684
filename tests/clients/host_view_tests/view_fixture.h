// The controller view's model against the real server side: kivserv and
// kivdrvd on a simulated host (the host client's, or a scenario a test
// writes), signed on as an administrator, with the Global Status view's
// real server records.
#pragma once

#include <arpa/inet.h>
#include <fstream>
#include <nlohmann/json.hpp>

#include "clients/host/card/card_view_model.h"
#include "clients/host/shell/server_list.h"
#include "tests/clients/host_link_tests/real_server.h"

namespace hostview {

using namespace host;

// One internal controller: a scenario of the simulated host.
inline nlohmann::json InternalController(const std::string &id, std::vector<int> firmware, int channels,
                                         int targets) {
  return {{"id", id},           {"interface", "internal"}, {"type", 20},
          {"firmware", firmware}, {"model", "KIV VIEW PCI"},  {"serial", "KV" + id},
          {"channels", channels}, {"targets", targets},    {"devices", nlohmann::json::array()}};
}

class ViewTest : public hostlink::RealServer {
protected:
  // A test's own simulated host: set scenario before SetUp runs.
  nlohmann::json scenario;
  std::string ScenarioFile() override {
    if (scenario.is_null()) return RealServer::ScenarioFile();
    const std::string path = dir.file("view-scenario.json");
    nlohmann::json host = {{"time_scale", 1.0}, {"discovery_ms", 0}, {"vendor_list", {"KIVSYS"}},
                           {"controllers", scenario}};
    std::ofstream(path) << host.dump(2);
    return path;
  }
  void SetUp() override {
    RealServer::SetUp();
    if (HasFatalFailure()) return;
    records.SetApp(&app);
    app.m_ServerNames.Record(htonl(INADDR_LOOPBACK), "simhost");
    records.AddServer(htonl(INADDR_LOOPBACK));
    records.SetServerState(0, CGlobalStatus::kServerOnline);
    app.m_GlobalStatus = &records;
    app.m_Settings.user_name = kAdmin;
    SignOnAsAdministrator(connection);
  }
  void TearDown() override {
    connection.Disconnect();
    RealServer::TearDown();
  }

  // The activity entry of controller 0 of the server.
  common::CControllerActivity Activity() const { return records.GetControllerActivity(0, 0); }
  const CDiskItem &Item(const CardViewModel &m, int channel, int target) {
    return m.data.drive_items[size_t(channel) * kDriveItemTargets + size_t(target)];
  }

  ServerStatusList records;
  CServerConnection &connection = app.Link();
};

} // namespace hostview
