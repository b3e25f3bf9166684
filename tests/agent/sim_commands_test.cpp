// What the simulated controllers of the agent's scenario answer to the
// commands the agent sends, read with the agent's own parsers: layout B,
// group configurations, enclosure elements by kind and the battery data.
#include <gtest/gtest.h>

#include "agent/array_maps.h"
#include "agent/controller_commands.h"
#include "agent/group_values.h"
#include "sim/commands.h"
#include "sim/scenario.h"
#include "tests/support/process.h"

using namespace agent;

namespace {

// Passes the simulator's replies straight to the agent's parsers, with no transport in between.
// GoogleTest builds a new fixture for each test, so every test starts from a freshly loaded
// scenario.
class SimCommands : public testing::Test {
protected:
  void SetUp() override { host_ = sim::loadScenario(kivtest::source_dir() + "/etc/scenarios/agent.json").host; }

  // Runs one command row on a controller; its data, or nothing on a refusal.
  std::vector<uint8_t> run(const std::string &id, sim::CommandKind kind, uint8_t code,
                           std::initializer_list<std::pair<size_t, uint8_t>> bytes, uint32_t allocation) {
    sim::Controller *c = host_->controller(id);
    EXPECT_NE(c, nullptr) << id;
    sim::CommandContext ctx(*host_, *c, *c->unit, 0);
    // Each pair is an offset and a value. New-interface commands take them in the mailbox, the
    // others in the CDB, so {22, 1} and {3, 1} address different buffers depending on the kind.
    for (auto [at, v] : bytes) (kind == sim::CommandKind::NewInterface ? ctx.mailbox[at] : ctx.cdb[at]) = v;
    ctx.allocation = allocation;
    const sim::CommandRow *row = sim::findCommand(kind, code);
    EXPECT_NE(row, nullptr) << int(code);
    if (!row) return {};
    row->run(ctx);
    // A refusal looks the same as an empty reply to the caller; the tests check for it with
    // empty().
    if (ctx.status) return {};
    // Cuts the reply to the size the caller allowed for and never pads it, so the size checks in
    // the tests see how much was really produced.
    ctx.dataIn.resize(std::min<size_t>(ctx.dataIn.size(), allocation));
    return ctx.dataIn;
  }
  std::vector<uint8_t> ncmd(const std::string &id, uint8_t sub, std::initializer_list<std::pair<size_t, uint8_t>> b,
                            uint32_t allocation) {
    return run(id, sim::CommandKind::NewInterface, sub, b, allocation);
  }

  std::unique_ptr<sim::Host> host_;
};

TEST_F(SimCommands, GroupConfigurationsMakeTheArrays) {
  ArrayMaps maps;
  // Each reply describes one logical drive and maps gathers them, so both calls are needed before
  // the texts below can list A0 and A1.
  for (uint8_t ld : {0, 1}) parse_group_configuration(ncmd("pci0", 204, {{22, ld}}, 4096), maps);
  EXPECT_EQ(array_information_text(maps), "A0(0-0 0-1 0-2), A1(1-0 1-1)");
  EXPECT_EQ(drive_map_text(maps, 0), "0-0 0-1 0-2");
  EXPECT_EQ(drive_array_list_text(maps, 1), "A1");
  // The total counts the blocks of every member, parity included: 3 * 71132960 = 213398880. The
  // mirror below likewise counts both drives.
  EXPECT_EQ(maps.logical_drive(0)->total_blocks, 3ull * 71132960);   // RAID 5 of three
  EXPECT_EQ(maps.logical_drive(1)->total_blocks, 2ull * 35566480);   // RAID 1 of two
  EXPECT_EQ(device_array_list_text(maps, {1, 1}), "A1-1");
  // Device 0-4 belongs to neither array, which gives an empty text.
  EXPECT_EQ(device_drive_list_text(maps, {0, 4}), "");
  EXPECT_TRUE(ncmd("pci0", 204, {{22, 2}}, 4096).empty());   // no such drive
}

TEST_F(SimCommands, OlderFirmwareConfigurationIsLayoutB) {
  auto data = run("san2", sim::CommandKind::OldInterface, 0x61, {}, 4468);
  // This has to stop the test on a short reply, since taking subspan(8) of fewer than eight octets
  // is undefined. The layout starts after those eight octets.
  ASSERT_EQ(data.size(), 4468u);
  ArrayMaps maps;
  parse_layout_b(std::span<const uint8_t>(data).subspan(8), maps);
  EXPECT_EQ(array_information_text(maps), "A0(0-0 0-1)");
  // The shift by 11 divides by the 2048 blocks of 512 octets in a megabyte: 71132960 blocks give
  // 34732, rounded down.
  EXPECT_EQ(physical_size_mb(maps, 0), uint32_t((2ull * 35566480) >> 11));

  // This reply is 192 octets longer than the one above, yet it is parsed from the same offset by
  // the same function.
  auto six = run("san6", sim::CommandKind::OldInterface, 0x61, {{3, 1}}, 4660);
  ASSERT_EQ(six.size(), 4660u);
  ArrayMaps six_maps;
  parse_layout_b(std::span<const uint8_t>(six).subspan(8), six_maps);
  EXPECT_EQ(drive_map_text(six_maps, 0), "0-0 1-0 2-0");
}

TEST_F(SimCommands, EnclosureElementsByKind) {
  // The element kind is given twice: in the mailbox to choose what the controller lists, and to
  // the parser to say how to read it.
  auto enclosures = parse_env_status(ncmd("pci0", 215, {{22, kElementEnclosures}}, 1024), kElementEnclosures);
  ASSERT_EQ(enclosures.size(), 2u);
  EXPECT_EQ(enclosure_count(enclosures), 2u);
  EXPECT_EQ(enclosure_type(enclosures, 1), 64u);
  EXPECT_EQ(enclosure_type(enclosures, 2), 32u);
  // Enclosure numbers start at 1 in the calls above, while the vector is indexed from 0.
  EXPECT_EQ(enclosures[1].slots, 4);

  auto fans = count_elements(kElementFans, parse_env_status(ncmd("pci0", 215, {{22, kElementFans}}, 1024), kElementFans), 1);
  EXPECT_EQ(fans.count, 2u);
  EXPECT_EQ(fans.failed, 1u);
  auto sensors = parse_env_status(ncmd("pci0", 215, {{22, kElementTemperatureSensors}}, 1024), kElementTemperatureSensors);
  EXPECT_EQ(count_elements(kElementTemperatureSensors, sensors, 1).critical, 1u);
  auto supplies = parse_env_status(ncmd("pci0", 215, {{22, kElementPowerSupplies}}, 1024), kElementPowerSupplies);
  EXPECT_EQ(count_elements(kElementPowerSupplies, supplies, 2).failed, 1u);
  auto speakers = parse_env_status(ncmd("pci0", 215, {{22, kElementSpeakers}}, 1024), kElementSpeakers);
  EXPECT_EQ(count_elements(kElementSpeakers, speakers, 1).count, 1u);
  // The same reply gives one speaker for enclosure 1 and none for enclosure 2, so the last
  // argument must really filter.
  EXPECT_EQ(count_elements(kElementSpeakers, speakers, 2).count, 0u);
  // A controller without enclosures: a reply that lists none.
  EXPECT_TRUE(parse_env_status(ncmd("san2", 215, {{22, kElementEnclosures}}, 1024), kElementEnclosures).empty());
}

TEST_F(SimCommands, BatteryData) {
  AttributeValue v;
  auto internal = ncmd("pci0", 112, {{22, 16}}, 12);
  ASSERT_TRUE(battery_value(9, internal, v));
  EXPECT_EQ(v.text, "Discharging");
  ASSERT_TRUE(battery_value(4, internal, v));
  // Whole hours: 610 / 60 is 10, and the remaining 10 minutes are dropped.
  EXPECT_EQ(v.number, 10u);   // 610 minutes
  // The same command code as above, 0x70 being 112, but sent over the old interface, where the 16
  // goes into CDB octet 3 instead of mailbox octet 22.
  auto external = run("san2", sim::CommandKind::OldInterface, 0x70, {{3, 16}}, 12);
  ASSERT_TRUE(battery_value(9, external, v));
  EXPECT_EQ(v.text, "Ok");
  EXPECT_TRUE(ncmd("pci1", 112, {{22, 16}}, 12).empty());   // no battery
}

TEST_F(SimCommands, LogicalDriveParameters) {
  auto p = ncmd("pci0", 206, {{16, 1}}, 16);
  ASSERT_EQ(p.size(), 16u);
  // The mask keeps bits 3 to 5 of octet 7, so other bits may be set without failing the test. For
  // drive 0 the whole octet must be zero.
  EXPECT_EQ(p[7] & 0x38, 0x10);   // write back
  EXPECT_EQ(ncmd("pci0", 206, {{16, 0}}, 16)[7], 0);
}

} // namespace
