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

#include "clients/san/global_status.h"
#include "tests/clients/san_shell_tests/shell_fixture.h"
#include "tests/clients/support/fake_server.h"
#include "tests/clients/support/real_server.h"

namespace viewtest {

using clienttest::Bytes;

// A port no socket of any address holds a moment ago, so it can be bound
// on several loopback addresses.
uint16_t PortFreeOnAllAddresses();

// The address a.b.c.d in network byte order.
uint32_t Address(const std::string &dotted);

// One server stack on an address of the shared data port.
class ServerStack : public clienttest::RealServer {
public:
  void Start(const Stack &stack) { StartRealServer(stack); }
  void Stop() { StopRealServer(); }
  using clienttest::RealServer::kAdmin;
  using clienttest::RealServer::kUser;
  using clienttest::RealServer::password;
  using clienttest::RealServer::SimCtl;
  using clienttest::RealServer::ipc_port;
  using clienttest::RealServer::data_port;
  using clienttest::RealServer::Scenario;
  using clienttest::RealServer::dir;
  using clienttest::RealServer::Stack;
};

// A controller as a scripted server describes it.
struct FakeController {
  uint32_t word = 0;       // its controller-list word (its state)
  uint8_t type = 100;      // type code (98-109: the family)
  int partner = -1;        // a dual-active partner's number
  std::string name = "KIV SAN 100";
  bool answers = true;     // answers KIVS_GET_CONTROLLER_INFO_NEW
};

// Replies of the probe's three requests: 49 (text, words), 1 (code,
// words) and 47 for a controller.
Bytes ServerInfoReply(const Bytes &request, const std::string &text, const std::vector<FakeController> &list);
Bytes ControllerListReply(const Bytes &request, uint8_t os_code, const std::vector<FakeController> &list);
Bytes ControllerInfoReply(const Bytes &request, const FakeController &controller);
// A 16-byte reply refusing the request with status.
Bytes RefusedReply(const Bytes &request, uint16_t status);
// A responder answering 49 with text (refused when text is empty), 1 with
// os_code, and 47 from list.
clienttest::FakeServer::Responder Kivserv(const std::string &text, uint8_t os_code,
                                          const std::vector<FakeController> *list);

// Dialog scripts: each fills the dialog's controls and presses a button.
plat::ScriptedInteraction::DialogScript SignOnScript(const std::string &user, const std::string &password,
                                                      bool remember = true);
plat::ScriptedInteraction::DialogScript Cancel();
// Presses the push button with control id.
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
