// The engine over a real connection to the scripted fake kivserv that
// plays an old-interface controller (scripted_controller.h).
#pragma once

#include <cstdlib>
#include <ctime>

#include "clients/platform/clock.h"
#include "tests/clients/host_config_tests/engine_fixture.h"
#include "tests/clients/host_config_tests/scripted_controller.h"

namespace hostconfig {

// 2024-03-15 10:20:30 UTC.
inline constexpr int64_t kFixedTime = 1710498030;

class PeerTest : public EngineTest {
protected:
  PeerTest() {
    app.m_DataPort = fake.port();
    fake.Respond([this](const Bytes &request) { return controller(request); });
    setenv("TZ", "UTC0", 1);
    tzset();
    engine->SetClock(&clock);
  }
  void SetUp() override { ASSERT_EQ(connection.Connect(app.GetCurrentServerAddress()), 0); }
  void TearDown() override { connection.Disconnect(); }

  // Old interface, firmware 4.00 (the 3108 image), 2 channels of 16.
  void DescribeOld(int firmware = 1024) { Describe(firmware, false, 2, 16); }
  // The peer's log from entry first on.
  std::vector<std::string> LogFrom(size_t first) const {
    const auto log = controller.Log();
    return std::vector<std::string>(log.begin() + ptrdiff_t(std::min(first, log.size())), log.end());
  }

  ScriptedController controller{host::SlotGeometry{2, 16, 32}};
  FakeServer fake;
  plat::FakeClock clock{kFixedTime};
};

// A configuration of one RAID 5 logical drive on slots 0-2, 3 x 40,960
// blocks, and a hot spare in slot 3.
inline void FillRaid5(ConfigModel &model, uint32_t drive_size = 200000) {
  model = ConfigModel{};
  model.count = 1;
  model.drives[0] = ModelLogicalDrive{0, 3, 0x85, 3, 0x81, {}};
  for (int d = 0; d < 3; ++d) {
    model.drives[0].columns[size_t(d)].span_count = 1;
    model.drives[0].columns[size_t(d)].rows[0] = ModelRow{0, uint8_t(d), {}, 0, 40960};
    model.devices[size_t(d)] = ModelDevice{1, kDeviceKindDisk, 0, kMarkMember, {}, drive_size};
  }
  model.devices[3] = ModelDevice{1, kDeviceKindDisk, 0, kMarkHotSpare, {}, drive_size};
}

} // namespace hostconfig
