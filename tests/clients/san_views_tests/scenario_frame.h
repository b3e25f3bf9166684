// rukcl as its main() builds it over one scenario of the simulated host:
// the whole client with every room's windows on a seeded settings file,
// the administrator signed on from the command line, the controller window
// opened on the scenario's server (kivserv through socat, kivdrvd on the
// simulated host) by a double click on its name bar.
#pragma once

#include <QComboBox>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "clients/san/app/window_makers.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/controller_combo.h"
#include "clients/san/shell/main_frame.h"
#include "tests/clients/san_views_tests/views_fixture.h"
#include "tests/clients/support/client_test_support.h"

namespace viewtest {

class ScenarioFrame : public ViewsTest {
protected:
  // The scenario's file below etc/scenarios ("levels.json").
  virtual std::string ScenarioName() const = 0;
  // Changes to the scenario before the host starts on it.
  virtual void Edit(nlohmann::json &) {}

  void SetUp() override {
    using namespace std::chrono_literals;
    nlohmann::json scenario =
        nlohmann::json::parse(kivtest::read_file(kivtest::source_dir() + "/etc/scenarios/" + ScenarioName()));
    Edit(scenario);
    ServerStack::Stack stack;
    stack.scenario = dir.file(ScenarioName());
    kivtest::write_file(stack.scenario, scenario.dump());
    stack.port = PortFreeOnAllAddresses();
    server.Start(stack);
    ASSERT_FALSE(HasFatalFailure());
    SeedGroups(stack.port, {"Lab=127.0.0.1;"}, "Lab");
    StartUp("-u " + std::string(ServerStack::kAdmin) + " " + server.password);
    ASSERT_TRUE(WaitProbed());
    DoubleClick(0);
    ASSERT_TRUE(PumpFor([&] { return app->m_pControllerWnd != nullptr; }, 20s)) << testing::PrintToString(Texts());
  }
  void TearDown() override {
    Stop();
    server.Stop();
  }
  void InstallWindows(san::CClientApp &a) override { san::InstallWindowMakers(a); }

  // The texts of the boxes shown so far, for failure messages.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto &b : boxes.Boxes()) out.push_back(b.text);
    return out;
  }
  int TheFirmware() { return int(app->Connection().m_FirmwareNumber); }
  // Makes the first controller of the firmware number current by keys on
  // the frame's controller combo.
  void PickFirmware(int firmware) {
    using namespace std::chrono_literals;
    QComboBox &combo = *Frame().GetControllerCombo();
    for (int tries = 0; tries <= combo.count() && TheFirmware() != firmware; ++tries) {
      clienttest::PressKey(combo, tries == 0 ? Qt::Key_Home : Qt::Key_Down);
      ASSERT_TRUE(PumpFor([&] { return app->m_pControllerWnd != nullptr; }, 20s));
    }
    ASSERT_EQ(TheFirmware(), firmware);
  }
  // Whether the frame's menu offers the command.
  bool Offered(uint32_t id) {
    Frame().UpdateCommandUI();
    QAction *item = Frame().MenuAction(id);
    return item && item->isEnabled();
  }

  ServerStack server;
};

} // namespace viewtest
