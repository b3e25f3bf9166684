// The simulated controllers' cluster map (16), from the scenario's cluster
// or else the controllers of the unit, and the per-device error counters
// of the physical device page (5): set by the control tool, cleared by
// the page's option byte 1 for the device asked for only.
#include "tests/sim/sim_fixture.h"

#include "platform/bus_scan.h"
#include "platform/command_route.h"

#include <vector>

namespace {

using simtest::json;

constexpr uint8_t kClusterMap = 16, kPhysicalDevice = 5;
constexpr size_t kMapSize = 260, kDevicePageSize = 512;

class ClusterAndErrors : public simtest::SimFixture {
protected:
  void SetUp() override {
    json a = simtest::internalController("a", "SERIAL-A");
    a["channels"] = 3;
    a["devices"] = json::array({{{"channel", 0}, {"target", 0}}, {{"channel", 0}, {"target", 2}}});
    a["cluster"] = json::array({{{"identity", "SERIAL-ON-B"}, {"links", {2, 255, 0}}}, {{"identity", "SERIAL-C"}}});
    json lone = simtest::internalController("lone", "SERIAL-L");
    load({{"time_scale", 0}, {"controllers", json::array({a, lone})}});
    psBusScan(7, 0);
    ASSERT_EQ(psGetNumRawControllers(), 2u);
  }
  // Command sub with device channel:target and option byte option; the
  // data that came.
  std::vector<uint8_t> Read(int n, uint8_t sub, size_t size, uint8_t target = 0, uint8_t option = 0) {
    uint8_t command[64] = {};
    command[17] = target;
    command[22] = option;
    std::vector<uint8_t> data(size);
    uint32_t got = 0;
    EXPECT_EQ(psSendCmd(command, data.data(), int(size), n, 1, sub, &got), 0u);
    return data;
  }
  std::vector<uint8_t> Errors(uint8_t target, uint8_t option = 0) {
    const std::vector<uint8_t> page = Read(0, kPhysicalDevice, kDevicePageSize, target, option);
    return {page.begin() + 36, page.begin() + 40};
  }
};

TEST_F(ClusterAndErrors, TheClusterMapListsTheControllerThenItsScenarioMembers) {
  const std::vector<uint8_t> map = Read(0, kClusterMap, kMapSize);
  ASSERT_EQ(map[0], 3);
  auto identity = [&](int m) { return std::string(map.begin() + 4 + 64 * m, map.begin() + 20 + 64 * m); };
  auto links = [&](int m) { return std::vector<uint8_t>(map.begin() + 21 + 64 * m, map.begin() + 29 + 64 * m); };
  EXPECT_EQ(identity(0), "SERIAL-A        ") << "blank-padded, as the controller reports it";
  EXPECT_EQ(links(0), (std::vector<uint8_t>{0, 1, 2, 255, 255, 255, 255, 255}));
  EXPECT_EQ(identity(1), "SERIAL-ON-B     ");
  EXPECT_EQ(links(1), (std::vector<uint8_t>{2, 255, 0, 255, 255, 255, 255, 255}));
  EXPECT_EQ(identity(2), "SERIAL-C        ");
  EXPECT_EQ(links(2), links(0)) << "without links a member shares the channels";

  const std::vector<uint8_t> lone = Read(1, kClusterMap, kMapSize);
  EXPECT_EQ(lone[0], 1) << "a controller without a cluster is its only member";

  json bad = simtest::internalController("x", "X");
  bad["cluster"] = json::array({{{"identity", "1"}}, {{"identity", "2"}}, {{"identity", "3"}}, {{"identity", "4"}}});
  EXPECT_THROW(sim::parseScenario(json{{"controllers", json::array({bad})}}.dump(), "t"), sim::ScenarioError)
      << "at most four members";
}

TEST_F(ClusterAndErrors, ErrorCountersAreSetAndClearedForTheDeviceAskedOnly) {
  json set = control({{"cmd", "device_errors"}, {"controller", "a"}, {"channel", 0}, {"target", 0}, {"errors", {1, 2, 3, 4}}});
  ASSERT_EQ(set["ok"], true) << set.dump();
  control({{"cmd", "device_errors"}, {"controller", "a"}, {"channel", 0}, {"target", 2}, {"errors", {9}}});
  EXPECT_EQ(Errors(0), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(Errors(2), (std::vector<uint8_t>{9, 0, 0, 0}));

  // Target 0's go; a clear asked for the absent target 1 answers with
  // target 2's page and leaves its counters.
  EXPECT_EQ(Errors(0, 1), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(Errors(0), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(Errors(1, 1), (std::vector<uint8_t>{9, 0, 0, 0}));
  EXPECT_EQ(Errors(2), (std::vector<uint8_t>{9, 0, 0, 0}));

  json wrong = control({{"cmd", "device_errors"}, {"controller", "a"}, {"channel", 0}, {"target", 7}, {"errors", {1}}});
  EXPECT_EQ(wrong["ok"], false);
  wrong = control({{"cmd", "device_errors"}, {"controller", "a"}, {"channel", 0}, {"target", 2}, {"errors", {1, 2, 3, 4, 5}}});
  EXPECT_EQ(wrong["ok"], false);
}

} // namespace
