// What the controller window's tests share, on the user's path: rukcl as
// its main() builds it over a scenario's server stack (kivserv through
// socat, kivdrvd on the simulated host; san_views_tests/program_fixture.h),
// the administrator signed on from the command line, the controller window
// opened by a double click on the server and a controller chosen in the
// frame's combo. The window, its model and the connection are the
// program's own.
#pragma once

#include <QCoreApplication>
#include <map>
#include <string>
#include <vector>

#include "clients/san/card/card_model.h"
#include "clients/san/card/card_window.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "tests/clients/san_views_tests/program_fixture.h"
#include "tests/support/process.h"

namespace cardtest {

// The first controller of each configuration family (family -> number), as
// the controller list and the controllers' information tell them on link.
inline std::map<int, uint8_t> FirstOfEachFamily(san::CServerConnection &link) {
  std::map<int, uint8_t> families;
  EXPECT_EQ(link.GetControllerList(), 0);
  const int count = link.m_Buffer[8];
  for (int c = 0; c < count; ++c) {
    EXPECT_EQ(link.GetControllerInfoNew(uint8_t(c)), 0);
    san::ControllerDescription d;
    san::SetDescriptionLimits(d, uint16_t(link.m_Buffer[29] << 8 | link.m_Buffer[28]), link.m_Buffer[37]);
    families.emplace(int(d.ConfigurationKind), uint8_t(c));
  }
  return families;
}

// The scenario with a controller of each configuration family.
struct FamiliesHost {
  static std::string Scenario() { return viewtest::ServerStack::FamiliesScenario(); }
};

// One controller "units" of the new interface (firmware number 1832) on
// the kernel path: a target with LUNs 0, 1 and 5, a tape, a CD-ROM, a disk
// of 4096 blocks, logical drives 0, 2 and 5, an SES enclosure.
struct UnitsHost {
  static std::string Scenario() { return kivtest::source_dir() + "/etc/scenarios/units.json"; }
};

// rukcl on Host's scenario with the controller window open.
template <class Host> class CardOn : public viewtest::ProgramTest {
protected:
  void SetUp() override {
    StartProgram(ScenarioFile());
    if (HasFatalFailure()) return;
    OpenControllerWindow();
    if (HasFatalFailure()) return;
    families = FirstOfEachFamily(Link());
  }
  // The scenario the server stack runs (a fixture may write its own).
  virtual std::string ScenarioFile() { return Host::Scenario(); }

  // The controller window's model once controller is chosen in the frame's
  // combo (the window reloads on the choice); null when it could not be.
  san::CardModel *Load(uint8_t controller) {
    ChooseController(controller);
    if (HasFatalFailure() || !ControllerWindow()) return nullptr;
    return &ControllerWindow()->cardView->Model();
  }
  // The family's controller (a failure names what the set-up found).
  uint8_t Of(int family) {
    const auto found = families.find(family);
    if (found != families.end()) return found->second;
    ADD_FAILURE() << "no controller of family " << family << " among " << testing::PrintToString(families);
    return 0xFF;
  }
  // The application's own link, signed on as the administrator.
  san::CServerConnection &Link() { return app->Connection(); }
  san::ConfigEngine &Engine() { return app->Engine(); }
  // The simulated host's journal and controls.
  size_t JournalMark() { return server.JournalMark(); }
  nlohmann::json Control(const nlohmann::json &request) { return server.Control(request); }
  void Inject(const std::string &controller, const std::string &kind, int code, int status, int count = 1,
              int skip = 0) {
    std::string said;
    ASSERT_EQ(server.SimCtl({"inject", controller, kind, std::to_string(code), std::to_string(status), "--count",
                             std::to_string(count), "--skip", std::to_string(skip)},
                            &said),
              0)
        << said;
  }

  san::ControllerDescription &description = san::TheControllerDescription();
  std::map<int, uint8_t> families; // family -> controller number
};

using CardTest = CardOn<FamiliesHost>;
using UnitsTest = CardOn<UnitsHost>;

} // namespace cardtest
