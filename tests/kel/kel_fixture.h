// The storage-management library over the real platform layer and the
// simulated host, in stepped time: a scenario is installed behind the
// host-devices seam with its clock frozen, so every wait of the library
// moves the simulated clock at once. The library's trace goes to a file in
// a temporary folder.
#pragma once

#include "kel/kel.h"
#include "sim/model.h"
#include "sim/sim_host.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace keltest {

using nlohmann::json;

// tests/kel/fixtures/<name>.json
json fixture(const std::string &name);
// etc/scenarios/<name>.json
json shippedScenario(const std::string &name);

// Logical numbers of the controllers of two_internal_one_pair.json.
inline constexpr uint32_t kPci0 = 0, kPci1 = 1, kPair = 2;

// One command a controller received, as its command block.
struct Sent {
  std::string where;  // "/dev/sg0", "/dev/rd/c0d0 #1"
  std::array<uint8_t, 64> block{};
  uint32_t status = 0;  // as the platform packs it
  uint8_t subCode() const { return block[21]; }
};

class KelTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Installs the scenario with its clock frozen (stepped time).
  void load(json scenario);
  // load, then kelInitialize with every device type; expects status 0.
  void start(json scenario);

  json control(const json &request);
  uint64_t simNowMs();
  std::string trace();
  sim::Host &model() { return sim->modelUnlocked(); }
  sim::Unit &unitOf(const std::string &controllerId);

  // Commands received since journal entry from (entries of the control
  // tool's journal, oldest first).
  std::vector<Sent> sent(size_t from = 0);
  size_t journalSize();
  size_t countSent(uint8_t subCode, size_t from = 0);

  std::unique_ptr<kivtest::TempDir> dir;
  std::unique_ptr<sim::SimHost> sim;
};

} // namespace keltest
