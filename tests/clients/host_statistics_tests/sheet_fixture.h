// The Statistics View in the real frame over the real kivserv and kivdrvd
// on the simulated host: signed on as the administrator with the
// controller view open, so command 32771 opens the sheet as a user does.
#pragma once

#include <QTabWidget>
#include <filesystem>

#include "clients/host/app/window_makers.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/statistics/statist_sheet.h"
#include "tests/clients/host_link_tests/real_server.h"
#include "tests/clients/host_shell_tests/shell_fixture.h"
#include "tests/clients/host_statistics_tests/trace_pages.h"

namespace stattest {

using namespace hostshell;

class StatisticsSheet : public ShellTest, protected clienttest::RealServer {
protected:
  void SetUp() override {
    StartRealServer(hostlink::HostScenario());
    Seed("DATA_PORT=" + std::to_string(data_port()) + "\n");
    AddLoopbackServer("simhost");
    StartUp();
    app->m_Connection = &link;
    app->m_SignOnDialog = [this](host::CClientApp::SignOnEntry &entry) {
      entry.user = kAdmin;
      entry.password = password;
      entry.remember = 1;
      return true;
    };
    ASSERT_EQ(records.Probe(0), 1);
    app->OnSignOn();
    ASSERT_TRUE(Pump([&] { return app->m_ControllerViewWnd != nullptr; }));
  }
  void TearDown() override {
    link.Disconnect();
    Stop();
    StopRealServer();
  }
  host::CStatistSheet *Sheet() { return dynamic_cast<host::CStatistSheet *>(app->m_StatisticsSheet.data()); }

  host::CServerConnection link{*app};
};

} // namespace stattest
