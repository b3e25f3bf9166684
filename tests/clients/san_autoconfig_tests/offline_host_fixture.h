// The real server side on the simulated host of the offline configuration
// sources: an old-interface controller whose free disks match the older
// configuration file's fixture, and a new-interface pair with 8 targets a
// channel and disks of two sizes.
#pragma once

#include "tests/clients/san_link_tests/families_fixture.h"

namespace autotest {

class OfflineHost : public linktest::LinkTest, protected clienttest::RealServer {
protected:
  void SetUp() override {
    StartRealServer(std::string(KIV_SOURCE_DIR) + "/etc/scenarios/offline-config.json");
    if (HasFatalFailure()) return;
    clock = std::make_unique<linktest::SimulatedClock>(dir.file("sim.sock"));
    context.clock = clock.get();
    context.data_port = data_port();
    context.engine = &engine;
    ASSERT_EQ(admin.Login(kAdmin, password, 1), 0);
    ASSERT_EQ(admin.GetControllerList(), 0);
    const int count = admin.m_Buffer[8];
    for (int c = 0; c < count; ++c) {
      ASSERT_EQ(admin.GetControllerInfoNew(uint8_t(c)), 0);
      const int family = san::ConfigurationFamily(uint16_t(admin.m_Buffer[29] << 8 | admin.m_Buffer[28]),
                                                  admin.m_Buffer[37]);
      if (!families.count(family)) families[family] = uint8_t(c);
    }
    ASSERT_TRUE(families.count(2) && families.count(4)) << "an old controller and a new-interface pair";
  }
  void TearDown() override {
    admin.Disconnect();
    StopRealServer();
  }
  // Makes the family's controller current.
  uint8_t Select(int family) {
    const uint8_t controller = families.at(family);
    context.current_controller = controller;
    EXPECT_EQ(san::SelectController(admin, engine, controller), 0) << "family " << family;
    return controller;
  }

  std::unique_ptr<linktest::SimulatedClock> clock;
  san::CServerConnection admin{context};
  san::ConnectionPort port{admin};
  san::ConfigEngine engine{port};
  std::map<int, uint8_t> families;
};

} // namespace autotest
