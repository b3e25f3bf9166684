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
#include <memory>
#include <string>
#include <vector>

#include "clients/host/shell/global_status_wnd.h"
#include "tests/clients/host_shell_tests/shell_fixture.h"
#include "tests/clients/support/probe_peer.h"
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
    for (auto &other : others_) other->Stop();
  }

  // The stack on scenario, the settings file with one group holding the
  // server (extra: further lines of its [APPLICATION] section), and kiv2cl
  // started on them with account's pair as main() takes it from the
  // command line; the server probed online.
  void StartProgram(const std::string &scenario, const std::string &extra = "", const char *account = kAdmin) {
    StartRealServer(scenario);
    if (HasFatalFailure()) return;
    Launch({"127.0.0.1"}, data_port(), extra, account);
  }
  // The same over one stack per scenario, on 127.0.0.2, 127.0.0.3 and so
  // on, all on one data port as the program reaches every server of a
  // group; the group holds them in that order. An empty scenario leaves
  // its address with nothing listening: that server is probed offline,
  // every other one online.
  void StartProgramOn(const std::vector<std::string> &scenarios, const std::string &extra = "",
                      const char *account = kAdmin) {
    const uint16_t port = clienttest::PortFreeOnAllAddresses();
    std::vector<std::string> addresses;
    std::vector<bool> online;
    bool first = true;
    for (size_t i = 0; i < scenarios.size(); ++i) {
      addresses.push_back("127.0.0." + std::to_string(i + 2));
      online.push_back(!scenarios[i].empty());
      if (scenarios[i].empty()) continue;
      Stack where;
      where.scenario = scenarios[i];
      where.address = addresses.back();
      where.port = port;
      if (first) {
        StartRealServer(where);
      } else {
        others_.push_back(std::make_unique<OtherServer>());
        others_.back()->Start(where);
      }
      first = false;
      if (HasFatalFailure()) return;
    }
    Launch(addresses, port, extra, account, online);
  }
  // kiv2cl started over the servers at addresses on port (see StartProgram);
  // the start ends once each server's probe found it online, or offline
  // where online holds false.
  void Launch(const std::vector<std::string> &addresses, uint16_t port, const std::string &extra,
              const char *account, const std::vector<bool> &online = {}) {
    std::string group;
    for (const std::string &address : addresses) group += address + ";";
    Seed("DATA_PORT=" + std::to_string(port) + "\n" + extra + "[IPSERVERGROUP]\nLab=" + group + "\n[IPSERVER]\nLab=\n");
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
      if (View() == nullptr || records.GetServerCount() != addresses.size()) return false;
      for (size_t i = 0; i < addresses.size(); ++i) {
        const bool expected_online = i >= online.size() || online[i];
        if (records.GetServerState(i) != (expected_online ? host::CGlobalStatus::kServerOnline
                                                          : host::CGlobalStatus::kServerUnreachable))
          return false;
      }
      return true;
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

  // pci0's logical drives as kivsimctl's status lists them (without their
  // initialisation).
  std::string ControllerDrives() { return Pci0StatusLines("  logical drive ", ", init"); }
  // pci0's hot spares line of kivsimctl's status ("" for none).
  std::string ControllerSpares() { return Pci0StatusLines("  hot spares", nullptr); }
private:
  // The lines of pci0's unit in kivsimctl's status that begin with head,
  // each cut at cut when given.
  std::string Pci0StatusLines(const char *head, const char *cut) {
    std::string out, lines;
    EXPECT_EQ(SimCtl({"status"}, &out), 0);
    // "controller pci0: internal, type 20, unit <id>, ..."
    const size_t named = out.find(", unit ", out.find("controller pci0:"));
    if (named == std::string::npos) return "no pci0 in:\n" + out;
    const std::string id = out.substr(named + 7, out.find(',', named + 7) - named - 7);
    const size_t unit = out.find("\nunit " + id + "\n"), end = out.find("\nunit ", unit + 1);
    if (unit == std::string::npos) return "no unit " + id + " in:\n" + out;
    for (size_t at = out.find(head, unit); at < end; at = out.find(head, at + 1)) {
      const std::string line = out.substr(at, out.find('\n', at) - at);
      lines += (cut ? line.substr(0, line.find(cut)) : line) + "\n";
    }
    return lines;
  }

  // A further server stack of a group.
  class OtherServer : public clienttest::RealServer {
  public:
    void Start(const Stack &where) { StartRealServer(where); }
    void Stop() { StopRealServer(); }
  };
  std::vector<std::unique_ptr<OtherServer>> others_;
};

} // namespace hostshell
