// The controller view's model against the real server side: kivserv and
// kivdrvd on the host client's simulated host, signed on as an
// administrator, with the Global Status view's real server records.
#pragma once

#include <arpa/inet.h>

#include "clients/host/shell/card_view_model.h"
#include "clients/host/shell/status_records.h"
#include "tests/clients/host_link_tests/real_server.h"

namespace hostview {

using namespace host;

class ViewTest : public hostlink::RealServer {
protected:
  void SetUp() override {
    RealServer::SetUp();
    if (HasFatalFailure()) return;
    ServerStatusRecords::Server server;
    server.name = "simhost";
    server.address = htonl(INADDR_LOOPBACK);
    records.AddServer(server);
    app.m_GlobalStatus = &records;
    app.m_Connection = &connection;
    app.m_Settings.user_name = kAdmin;
    SignOnAsAdministrator(connection);
  }
  void TearDown() override {
    connection.Disconnect();
    RealServer::TearDown();
  }

  // The activity entry of controller 0 of the server.
  common::CControllerActivity &Activity() { return *records.GetControllerActivity(0, 0); }

  ServerStatusRecords records;
  CServerConnection connection{app};
};

} // namespace hostview
