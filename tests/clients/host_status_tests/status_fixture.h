// What the Global Status tests share: an application object with scripted
// boxes and its own server list, the server groups set from a table, and
// the replies of a scripted kivserv.
#pragma once

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "clients/host/shell/client_app.h"
#include "clients/host/shell/server_list.h"
#include "clients/host/shell/server_probe.h"
#include "clients/platform/sockets.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/probe_peer.h"
#include "tests/clients/support/real_server.h"

namespace hoststatus {

using clienttest::Address;
using clienttest::FakeController;

// One server stack (socat, kivserv, kivdrvd on the simulated host) on a
// loopback address of a shared data port.
class Stack : public clienttest::RealServer {
public:
  using Where = clienttest::RealServer::Stack;
  void Start(const Where &where) { StartRealServer(where); }
  void Stop() { StopRealServer(); }
  using clienttest::RealServer::dir;
  using clienttest::RealServer::Scenario;
  using clienttest::RealServer::SimCtl;
};

class StatusTest : public ::testing::Test {
protected:
  StatusTest() {
    plat::LoadSocketLibrary();
    app.m_Interaction = &boxes;
    app.m_GlobalStatus = &list;
    list.DeletePendingProbeResults();
  }
  ~StatusTest() override {
    list.WaitForProbeThreads(10000);
    app.m_GlobalStatus = nullptr;
  }

  // The groups: "name=host;host;" texts, the current one named current.
  void Groups(const std::vector<common::ServerGroup> &groups, const std::string &current) {
    common::ServerGroupTable table;
    table.groups = groups;
    if (!current.empty()) table.current_group = {current};
    app.SetServerGroups(table);
  }
  // One record on address in state, as a load would leave it.
  size_t Add(const std::string &dotted, int state = host::CGlobalStatus::kServerOnline) {
    list.AddServer(Address(dotted));
    const size_t i = list.GetServerCount() - 1;
    list.SetServerState(i, state);
    return i;
  }
  host::CServerStatus Record(size_t i) const { return list.Record(i).value_or(host::CServerStatus{}); }

  // Runs the event loop until probe holds (ten seconds at most).
  static bool Pump(const std::function<bool()> &probe, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return clienttest::WaitUntil(
        [&] {
          QCoreApplication::processEvents();
          return probe();
        },
        limit);
  }

  // The "Define Server Groups" dialogs offered so far (none scripted: Cancel).
  int GroupDialogs() const {
    int n = 0;
    for (const std::string &name : boxes.Dialogs()) n += name == "CServerGroupsDlg";
    return n;
  }

  clienttest::ScriptedBoxes boxes;
  host::CClientApp app;
  host::ServerStatusList list{&app};
};

} // namespace hoststatus
