// kiv2cl as its main() builds it over one server stack (kivdrvd on a
// scenario of the simulated host, kivserv through socat): the Global
// Status window main() makes, every room's window makers, the server
// records' own host look-up, one server group holding the server, the
// administrator's pair from the command line, and the controller view
// opened as a user opens it (a double click on the server's tile). Windows
// are then opened by the frame's menu and buttons
// (tests/clients/support/user_path.h).
#pragma once

#include <QCoreApplication>
#include <string>
#include <vector>

#include "clients/host/shell/global_status_wnd.h"
#include "tests/clients/host_shell_tests/shell_fixture.h"
#include "tests/clients/support/real_server.h"
#include "tests/clients/support/user_path.h"

namespace hostshell {

class HostProgram : public ShellTest, protected clienttest::RealServer {
protected:
  void TearDown() override {
    link.Disconnect();
    Stop();
    records.WaitForProbeThreads(10000);
    StopRealServer();
  }

  // The stack on scenario, the settings file with one group holding the
  // server (extra: further lines of its [APPLICATION] section), and kiv2cl
  // started on them with account's pair as main() takes it from the
  // command line; the server probed online.
  void StartProgram(const std::string &scenario, const std::string &extra = "", const char *account = kAdmin) {
    StartRealServer(scenario);
    if (HasFatalFailure()) return;
    Seed("DATA_PORT=" + std::to_string(data_port()) + "\n" + extra + "[IPSERVERGROUP]\nLab=127.0.0.1;\n[IPSERVER]\nLab=\n");
    // What main() sets, and nothing it leaves alone.
    records.resolve = nullptr;
    app->m_GlobalStatusViewFactory = [this] {
      auto *view = new host::CGlobalStatusWnd(*app, records);
      view->Create();
      return view;
    };
    app->m_Start.user_pair = common::SignOnPair{account, password};
    StartUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Pump([&] {
      return View() != nullptr && records.GetServerCount() == 1 &&
             records.GetServerState(0) == host::CGlobalStatus::kServerOnline;
    })) << testing::PrintToString(BoxTexts()) << testing::PrintToString(boxes.Dialogs());
  }
  host::CGlobalStatusWnd *View() { return dynamic_cast<host::CGlobalStatusWnd *>(app->m_GlobalStatusView.data()); }

  // A double click on the server's tile: the controller view.
  void OpenControllerView() {
    host::CGlobalStatusWnd &view = *View();
    const QPoint tile = view.Grid().BoxOrigin(0) + QPoint(40, 10);
    clienttest::DoubleClick(*view.viewport(), tile);
    ASSERT_TRUE(Pump([&] { return app->m_ControllerViewWnd != nullptr && app->m_ControllerViewWnd->isVisible(); }))
        << testing::PrintToString(BoxTexts()) << testing::PrintToString(boxes.Dialogs());
  }
  // A command from the frame's menu.
  void Choose(uint32_t command) { ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), command)); }

  // Pumps, deferred deletions included, until probe holds.
  static bool PumpGone(const std::function<bool()> &probe) {
    return clienttest::WaitUntil([&] {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return probe();
    });
  }
  // The texts of every box shown so far, for failure messages.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto &b : boxes.Boxes()) out.push_back(b.text);
    return out;
  }

  host::CServerConnection &link = app->Link();
};

} // namespace hostshell
