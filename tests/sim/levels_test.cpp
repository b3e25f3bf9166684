// etc/scenarios/levels.json: the controllers whose firmware number, type
// or pairing the clients branch on, as the platform layer finds them.
#include "tests/sim/sim_fixture.h"
#include "tests/support/process.h"

#include "platform/bus_scan.h"
#include "platform/command_route.h"
#include "protocol/bytes.h"

#include <fstream>
#include <vector>

namespace {

using simtest::json;

class Levels : public simtest::SimFixture {
protected:
  void SetUp() override {
    json scenario = json::parse(std::ifstream(kivtest::source_dir() + "/etc/scenarios/levels.json"));
    scenario["time_scale"] = 0;
    load(scenario);
    psBusScan(7, 0);
  }
  // The raw controller whose information page carries the scenario
  // controller's serial; -1 for none.
  int rawOf(const std::string &id) {
    const std::string serial = sim->modelUnlocked().controller(id)->serial;
    for (int raw = 0; raw < int(psGetNumRawControllers()); ++raw) {
      std::vector<uint8_t> info;
      if (send(raw, 1, info, 1024) == 0 && std::string(info.begin() + 0x60, info.begin() + 0x70) == serial) return raw;
    }
    return -1;
  }
  uint32_t send(int raw, uint8_t sub, std::vector<uint8_t> &data, size_t length,
                std::vector<std::pair<int, uint8_t>> params = {}) {
    return simtest::readCommand(raw, sub, data, length, std::move(params));
  }
};

TEST_F(Levels, EachControllerReportsTheLevelTheClientsBranchOn) {
  struct Case {
    const char *id;
    uint8_t type;
    uint16_t firmware;  // major x 256 + minor, as the clients number it
    bool pair;
    size_t dumps;
  } cases[] = {
      {"dumpa", 109, 1832, true, 2},      // Retrieve Debug Dump: above 1831
      {"dumpb", 109, 1832, true, 2},
      {"fsi1861", 100, 1861, false, 0},   // the four status items
      {"fsi1862", 100, 1862, false, 0},   // Long Op Status (33024)
      {"dup1378a", 104, 1378, true, 0},   // the restricted LUN map
      {"dup1378b", 104, 1378, true, 0},
      {"single1378", 101, 1378, false, 0},
      {"hba0", 0xC3, 522, false, 0},      // host-adapter families
      {"hba1", 0xB2, 522, false, 0},
      {"hba2", 0x90, 522, false, 0},
  };
  ASSERT_EQ(sim->modelUnlocked().controllers.size(), std::size(cases));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    const int raw = rawOf(c.id);
    ASSERT_GE(raw, 0);
    std::vector<uint8_t> info;
    ASSERT_EQ(send(raw, 1, info, 1024), 0u);
    EXPECT_EQ(info[2], c.type);
    EXPECT_EQ(info[0x40] << 8 | info[0x41], c.firmware);
    EXPECT_EQ(bool(info[0x94] & 0x04), c.pair) << "duplex flag";
    const sim::Controller *model = sim->modelUnlocked().controller(c.id);
    EXPECT_EQ(model->unit->dumps.size(), c.dumps);
    if (!c.dumps) continue;
    // The oldest dump's header: kind 4, position 0, one block.
    std::vector<uint8_t> header;
    ASSERT_EQ(send(raw, 12, header, 4096, {{25, 4}, {28, 1}}), 0u);
    EXPECT_EQ(proto::get_u32le(&header[56]), 20u);
    EXPECT_EQ(proto::get_u32le(&header[4]), 0u) << "a dump the client may take";
  }
}

} // namespace
