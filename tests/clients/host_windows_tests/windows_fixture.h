// What kiv2cl's window and dialog tests share: the real kivserv and kivdrvd
// on the host client's simulated host, an administrator's connection to
// controller 0 (pci0: firmware 7.00, two channels of 16 targets) that is
// the application's current one, frozen simulated time, and a box script
// that can run a step while a box is open.
#pragma once

#include <QWidget>
#include <functional>

#include "clients/host/link/server_connection.h"
#include "tests/clients/host_link_tests/real_server.h"

namespace hostwindows {

// Boxes through the script, with a step run inside each box first (a
// timer firing under a modal box).
class BoxesWithStep : public plat::Interaction {
public:
  explicit BoxesWithStep(plat::ScriptedInteraction &script) : script_(script) {}
  std::function<void()> inside_box;
  int ShowBox(const plat::BoxRequest &request) override {
    if (inside_box) inside_box();
    return script_.ShowBox(request);
  }
  void BeginWaitCursor() override { script_.BeginWaitCursor(); }
  void EndWaitCursor() override { script_.EndWaitCursor(); }
  std::optional<std::string> ChooseFile(const plat::FileChoice &c) override { return script_.ChooseFile(c); }
  int RunDialog(QDialog &dialog) override { return script_.RunDialog(dialog); }

private:
  plat::ScriptedInteraction &script_;
};

class WindowsTest : public hostlink::RealServer {
protected:
  void SetUp() override {
    RealServer::SetUp();
    if (HasFatalFailure()) return;
    SignOnAsAdministrator(link);
    DescribeController(link, 0, 0x700);
    link.m_TargetsPerChannel = 16;
    app.m_Interaction = &stepping;
    ASSERT_TRUE(Sim({{"cmd", "scale"}, {"value", 0}}).is_object()) << "simulated time frozen";
  }
  void TearDown() override {
    link.Disconnect();
    RealServer::TearDown();
  }
  void Step(int ms) { ASSERT_TRUE(Sim({{"cmd", "step"}, {"ms", ms}}).is_object()); }
  // The action bytes (mailbox byte 22) of the commands with sub-opcode sub.
  std::vector<int> Actions(uint8_t sub) {
    std::vector<int> actions;
    for (const Ran &r : RanWith(sub)) actions.push_back(r.block[22]);
    return actions;
  }

  host::CServerConnection &link = app.Link();
  BoxesWithStep stepping{boxes};
};

} // namespace hostwindows
