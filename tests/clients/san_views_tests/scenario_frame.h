// rukcl as its main() builds it over one scenario of the simulated host
// (san_views_tests/program_fixture.h), the scenario changed by the test
// before the host starts on it: the administrator signed on from the
// command line and the controller window opened on the scenario's server
// by a double click on its name bar.
#pragma once

#include <QComboBox>
#include <nlohmann/json.hpp>
#include <string>

#include "clients/san/link/server_connection.h"
#include "tests/clients/san_views_tests/program_fixture.h"

namespace viewtest {

class ScenarioFrame : public ProgramTest {
protected:
  // The scenario's file below etc/scenarios ("levels.json").
  virtual std::string ScenarioName() const = 0;
  // Changes to the scenario before the host starts on it.
  virtual void Edit(nlohmann::json &) {}

  void SetUp() override {
    nlohmann::json scenario =
        nlohmann::json::parse(kivtest::read_file(kivtest::source_dir() + "/etc/scenarios/" + ScenarioName()));
    Edit(scenario);
    const std::string path = dir.file(ScenarioName());
    kivtest::write_file(path, scenario.dump());
    StartServer(path, false);
    if (HasFatalFailure()) return;
    StartClient();
    if (HasFatalFailure()) return;
    OpenControllerWindow();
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
  // Whether the frame's menu offers the command once its pop-up opens.
  bool Offered(uint32_t id) { return clienttest::MenuItemEnabled(Frame(), id); }
};

} // namespace viewtest
