// What the tests of rukcl's views share: the whole client started on a
// seeded settings file (the shell's fixture) with its server groups and
// data port, server stacks (kivdrvd on the simulated host, kivserv through
// socat) on loopback addresses of one port, kivserv's replies to the
// probe's requests for a scripted fake, and scripts for the dialogs.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <arpa/inet.h>
#include <string>
#include <vector>

#include "clients/san/shell/global_status.h"
#include "tests/clients/san_shell_tests/shell_fixture.h"
#include "tests/clients/support/fake_server.h"
#include "tests/clients/support/probe_peer.h"
#include "tests/clients/support/real_server.h"

namespace viewtest {

using clienttest::Bytes;

using clienttest::Address;
using clienttest::ControllerInfoReply;
using clienttest::ControllerListReply;
using clienttest::FakeController;
using clienttest::Kivserv;
using clienttest::PortFreeOnAllAddresses;
using clienttest::RefusedReply;
using clienttest::ServerInfoReply;

// One server stack on an address of the shared data port.
class ServerStack : public clienttest::RealServer {
public:
  void Start(const Stack &stack) { StartRealServer(stack); }
  void Stop() { StopRealServer(); }
  using clienttest::RealServer::kAdmin;
  using clienttest::RealServer::kUser;
  using clienttest::RealServer::password;
  using clienttest::RealServer::SimCtl;
  using clienttest::RealServer::ServerLog;
  using clienttest::RealServer::ipc_port;
  using clienttest::RealServer::data_port;
  using clienttest::RealServer::Scenario;
  using clienttest::RealServer::FamiliesScenario;
  using clienttest::RealServer::dir;
  using clienttest::RealServer::Stack;
  using clienttest::RealServer::Control;
  using clienttest::RealServer::Journal;
  using clienttest::RealServer::JournalMark;
  using clienttest::RealServer::JournalSince;
  using clienttest::RealServer::CountOld;
  // The command codes ("0x1", ...) that the kivserv which scanned the
  // devices (command 12; the program's own connection) logged after its
  // last scan; empty when none scanned.
  std::vector<std::string> CommandsAfterScan() const;
  // The connections the server took so far (socat starts one kivserv for
  // each, and each writes its own log).
  size_t Connections() const;
};

// Dialog scripts: each fills the dialog's controls and presses a button,
// with the user's clicks and keys.
plat::ScriptedInteraction::DialogScript SignOnScript(const std::string &user, const std::string &password,
                                                      bool remember = true);
plat::ScriptedInteraction::DialogScript Cancel();
// Clicks the push button with control id (a grey or hidden one fails).
void Press(QDialog &dialog, int id);
template <typename T> T *Control(QWidget &w, int id) {
  return w.findChild<T *>(QString("idc%1").arg(id));
}

class ViewsTest : public santest::ShellTest {
protected:
  // The settings file: data port, the groups ("name=host;host;...") and
  // the current group, then extra.
  void SeedGroups(uint16_t data_port, const std::vector<std::string> &groups, const std::string &current,
                  const std::string &extra = "");
  san::CGlobalStatus &View() { return *app->m_pGlobalStatus; }
  san::CServerStatus &Record(int i) { return *View().Server(i); }
  // Pumps the event loop (the view's timer merges probe results) until no
  // server is pending.
  bool WaitProbed(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // A left click (press and release) on server index's name bar, with
  // modifiers; a double click adds the double-click event and a release.
  void Click(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void DoubleClick(int index);
  // Pumps until probe holds.
  static bool PumpFor(const std::function<bool()> &probe, std::chrono::milliseconds timeout);
};

} // namespace viewtest
