// The real server side on the simulated host of the families scenario: a
// controller of each configuration family (firmware number under 787;
// 787-1634; the same with six channels; a new-interface pair from 1635),
// kivserv through socat with the fixture accounts. The client's waits step
// the simulated clock, so a reset's minute passes at once; the simulated
// controllers' journal tells what reached them, in order.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "clients/san/card/card_model.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/connection_port.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/configuration_session.h"
#include "protocol/bytes.h"
#include "tests/clients/san_link_tests/link_fixture.h"
#include "tests/clients/support/real_server.h"
#include "tests/support/unix_line.h"

namespace linktest {

// Makes controller current on connection c as the program does: the
// controller window's reload over c (the description, the devices and the
// configuration), then the start of a configuration session on engine
// with c's controller (the application's session start, which reads its
// own link). 0, or the reload's -1. The running application object takes
// the engine for the call; without one, one is made for it.
inline int ReloadController(san::CServerConnection &c, san::ConfigEngine &engine, uint8_t controller) {
  san::ClientContext &context = c.Context();
  const auto offline = context.mark_current_server_offline;
  std::unique_ptr<san::CClientApp> own;
  san::CClientApp *app = san::AppIfAny();
  if (!app) {
    own = std::make_unique<san::CClientApp>(context);
    app = own.get();
  }
  san::ConfigEngine *const was_engine = context.engine;
  const uint32_t was_busy = context.busy;
  context.engine = &engine;
  context.current_controller = controller;
  san::ListedControllers records("127.0.0.1");
  san::ControllerDescription &description = san::TheControllerDescription();
  description = san::ControllerDescription{}; // a first load
  san::CardModel model(*app, c, description, records, san::CardModel::Metrics{});
  const int result = model.Refresh();
  if (result == 0) san::StartConfigurationSession(engine, c, controller);
  context.engine = was_engine;
  context.busy = was_busy;
  if (own) {
    own.reset();
    context.mark_current_server_offline = offline;
  }
  return result;
}

// Sleeps by stepping the simulated host's clock.
class SimulatedClock : public plat::Clock {
public:
  explicit SimulatedClock(std::string control) : control_(std::move(control)) {}
  int64_t WallSeconds() override { return plat::DefaultClock().WallSeconds(); }
  uint64_t TickMs() override { return plat::DefaultClock().TickMs(); }
  void SleepMs(uint32_t ms) override {
    slept_ms += ms;
    kivtest::unix_request_line(control_, nlohmann::json({{"cmd", "step"}, {"ms", ms}}).dump());
  }
  uint64_t slept_ms = 0;

private:
  std::string control_;
};

// The real server side on one of the shipped scenarios of the simulated
// host, the administrator signed on; its controllers' journal and control
// socket at hand.
class SimulatedHost : public LinkTest, protected clienttest::RealServer {
protected:
  void StartOn(const std::string &scenario) {
    StartRealServer(scenario);
    if (HasFatalFailure()) return;
    clock = std::make_unique<SimulatedClock>(dir.file("sim.sock"));
    context.clock = clock.get();
    context.data_port = data_port();
    ASSERT_EQ(admin.Login(kAdmin, password, 1), 0);
  }
  void TearDown() override {
    admin.Disconnect();
    if (user) user->Disconnect();
    StopRealServer();
  }

  san::CServerConnection &User() {
    if (!user) {
      user = std::make_unique<san::CServerConnection>(context);
      EXPECT_EQ(user->Login(kUser, password, 1), 0);
    }
    return *user;
  }

  void Inject(const std::string &controller, const std::string &kind, int code, int status, int count = 1,
              int skip = 0) {
    std::string said;
    ASSERT_EQ(SimCtl({"inject", controller, kind, std::to_string(code), std::to_string(status), "--count",
                      std::to_string(count), "--skip", std::to_string(skip)},
                     &said),
              0)
        << said;
  }

  std::unique_ptr<SimulatedClock> clock;
  san::CServerConnection admin{context};
  std::unique_ptr<san::CServerConnection> user;
  san::ConnectionPort port{admin};
  san::ConfigEngine engine{port};
};

class Families : public SimulatedHost {
protected:
  void SetUp() override {
    StartOnFamilies(FamiliesScenario());
    if (HasFatalFailure()) return;
    ASSERT_EQ(families.size(), 4u) << "a controller of each family";
  }
  // Starts on scenario and finds the first controller of each family.
  void StartOnFamilies(const std::string &scenario) {
    StartOn(scenario);
    if (HasFatalFailure()) return;
    ASSERT_EQ(admin.GetControllerList(), 0);
    const int count = admin.m_Buffer[8];
    for (int c = 0; c < count; ++c) {
      ASSERT_EQ(admin.GetControllerInfoNew(uint8_t(c)), 0);
      san::ControllerDescription d;
      san::SetDescriptionLimits(d, uint16_t(admin.m_Buffer[29] << 8 | admin.m_Buffer[28]), admin.m_Buffer[37]);
      const int family = d.ConfigurationKind;
      if (!families.count(family)) families[family] = uint8_t(c);
    }
  }

  // The family's controller; a failure (never an exception) names what the
  // set-up found when the family is missing.
  uint8_t Of(int family) {
    const auto found = families.find(family);
    if (found != families.end()) return found->second;
    ADD_FAILURE() << "no controller of family " << family << " among " << testing::PrintToString(families);
    return 0xFF;
  }

  // Makes the family's controller current on the admin connection.
  uint8_t Select(int family, san::CServerConnection &c) {
    const uint8_t controller = Of(family);
    EXPECT_EQ(ReloadController(c, engine, controller), 0) << "family " << family;
    return controller;
  }
  uint8_t Select(int family) { return Select(family, admin); }

  std::map<int, uint8_t> families; // family -> controller number
};

// The simulated controllers' ids by family.
inline const char *SimId(int family) {
  switch (family) {
  case 0: return "fam0";
  case 2: return "fam2";
  case 3: return "fam3";
  default: return "fsia";
  }
}

} // namespace linktest
