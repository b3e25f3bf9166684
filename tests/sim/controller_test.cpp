// The simulated controllers as the platform layer reaches them: pages,
// walks, the event log, long operations on stepped time.
#include "tests/sim/sim_fixture.h"

#include "platform/bus_scan.h"
#include "platform/command_route.h"
#include "platform/device_io.h"
#include "protocol/bytes.h"

#include <vector>

namespace {

using simtest::json;

// The same unit behind an internal controller (raw 0) and behind an
// external one with two paths (raw 1), on a frozen clock.
json unitKeys() {
  // Six devices in all: four disks on channel 0, a larger disk on channel 1 and the SAF-TE
  // processor at 1:6. The drives are numbered 0 and 3 so that a walk has to cross a gap.
  json devices = json::array();
  for (int t = 0; t < 4; ++t) devices.push_back({{"channel", 0}, {"target", t}, {"blocks", 1000000}});
  devices.push_back({{"channel", 1}, {"target", 2}, {"blocks", 2000000}});
  devices.push_back({{"channel", 1}, {"target", 6}, {"kind", "saf-te"}});
  return {{"channels", 2},
          {"devices", devices},
          {"battery", {{"present", true}, {"charge", 80}, {"status", 0x23}}},
          {"configuration",
           {{"logical_drives", json::array({{{"number", 0}, {"raid", 5}, {"members", {{0, 0}, {0, 1}, {0, 2}}}},
                                            {{"number", 3}, {"raid", 0}, {"members", {{1, 2}}}}})},
            {"hot_spares", {{0, 3}}}}}};
}

// Holds both controllers and the walks over their pages. Tests name a controller by raw number in
// commands (0 or 1) and by id in control requests (pci or san).
class Controller : public simtest::SimFixture {
protected:
  void SetUp() override {
    json internal = {{"id", "pci"}, {"interface", "internal"}, {"type", 20}};
    json external = simtest::externalController("san", {"sg0", "sg1"});
    // Both controllers get identical unit keys, so a difference between their device or drive
    // pages comes from the path and not from the configuration.
    internal.update(unitKeys());
    external.update(unitKeys());
    // The order in the array fixes the raw numbers: internal 0, external 1. With time_scale 0 the
    // clock moves by step requests, which makes the rates below give exact counts.
    load({{"time_scale", 0},
          {"discovery_ms", 1000},
          {"rates", {{"rebuild", 10000}, {"reads", 10}, {"writes", 5}}},
          {"controllers", json::array({internal, external})}});
    psBusScan(7, 0);
    ASSERT_EQ(psGetNumRawControllers(), 2u);
  }
  // Sends a new-interface command: its status; data holds what came back.
  uint32_t send(int n, uint8_t sub, std::vector<uint8_t> &data, size_t length,
                std::vector<std::pair<int, uint8_t>> params = {}) {
    return simtest::readCommand(n, sub, data, length, std::move(params));
  }
  // Each reply may be for a later item than the one asked for, so the next request starts one past
  // the item returned. For drives 0 and 3 the requests are 0, 1 and 4, the last one refused. That
  // status ends the loop and is handed back in end.
  std::vector<std::vector<uint8_t>> walk(int n, uint8_t sub, size_t length, uint32_t &end) {
    std::vector<std::vector<uint8_t>> pages;
    int channel = 0, target = 0, number = 0;
    for (;;) {
      std::vector<uint8_t> page;
      end = sub == 5 ? send(n, sub, page, length, {{18, uint8_t(channel)}, {17, uint8_t(target)}})
                     : send(n, sub, page, length, {{16, uint8_t(number)}});
      if (end) return pages;
      pages.push_back(page);
      // Both layouts are read from the page whatever the command was; the branch above uses just
      // the values that fit its sub.
      channel = page[1], target = page[2] + 1, number = proto::get_u16le(&page[12]) + 1;
    }
  }
  // The count in the health page is also the number the next event will get, so events from up to
  // that count are read one by one. A from equal to the count gives an empty list.
  std::vector<uint32_t> eventCodes(int n, uint32_t from) {
    std::vector<uint8_t> health;
    EXPECT_EQ(send(n, 17, health, 128), 0u);
    std::vector<uint32_t> codes;
    for (uint32_t e = from; e < proto::get_u32le(&health[40]); ++e) {
      std::vector<uint8_t> page;
      EXPECT_EQ(send(n, 21, page, 64, {{22, uint8_t(e)}, {23, uint8_t(e >> 8)}}), 0u);
      codes.push_back(proto::get_u32le(&page[8]));
    }
    return codes;
  }
};

TEST_F(Controller, BothPathsAnswerTheSamePagesAndWalksEndWith8124) {
  uint32_t endInternal, endExternal;
  auto devicesInternal = walk(0, 5, 512, endInternal), devicesExternal = walk(1, 5, 512, endExternal);
  EXPECT_EQ(endInternal, 0x02098124u);
  EXPECT_EQ(endExternal, 0x02098124u);
  ASSERT_EQ(devicesInternal.size(), 6u);
  EXPECT_EQ(devicesInternal, devicesExternal);
  // The walk goes by channel, then target, so the device at 1:6 comes last.
  EXPECT_EQ(devicesInternal[5][128], 3);  // the SAF-TE processor
  auto drivesInternal = walk(0, 3, 256, endInternal), drivesExternal = walk(1, 3, 256, endExternal);
  EXPECT_EQ(endInternal, 0x02098124u);
  ASSERT_EQ(drivesInternal.size(), 2u);
  EXPECT_EQ(drivesInternal, drivesExternal);
  // The second page is for drive 3 although the walk asked for number 1.
  EXPECT_EQ(proto::get_u16le(&drivesInternal[1][12]), 3);
  EXPECT_EQ(proto::get_u32le(&drivesInternal[0][40]), 2000000u);

  std::vector<uint8_t> info0, info1;
  ASSERT_EQ(send(0, 1, info0, 1024), 0u);
  ASSERT_EQ(send(1, 1, info1, 1024), 0u);
  EXPECT_EQ(info0[2], 20);
  EXPECT_EQ(info1[2], 100);
  // The two drives share no disk, so each has its own group.
  EXPECT_EQ(proto::get_u16le(&info0[474]), 2);
  // A short allocation gets a cut page.
  std::vector<uint8_t> cut;
  ASSERT_EQ(send(1, 1, cut, 100), 0u);
  EXPECT_EQ(std::vector<uint8_t>(info1.begin(), info1.begin() + 100), cut);
  // An unknown sub-opcode is refused, never answered as done.
  std::vector<uint8_t> none;
  EXPECT_EQ(send(0, 99, none, 16), 0x02098104u);
  EXPECT_EQ(send(1, 99, none, 16), 0x02098104u);
}

TEST_F(Controller, HealthCountsEachEventAndResetsWithTheLog) {
  std::vector<uint8_t> health;
  ASSERT_EQ(send(1, 17, health, 128), 0u);
  // Taken as a baseline, since starting the unit may have logged events already.
  uint32_t before = proto::get_u32le(&health[40]);
  ASSERT_TRUE(control({{"cmd", "event"}, {"controller", "san"}, {"code", 700}})["ok"]);
  ASSERT_EQ(send(1, 17, health, 128), 0u);
  EXPECT_EQ(proto::get_u32le(&health[40]), before + 1);
  // The new event carries the old count as its number.
  EXPECT_EQ(eventCodes(1, before), std::vector<uint32_t>{700});
  ASSERT_TRUE(control({{"cmd", "reset_log"}, {"controller", "san"}})["ok"]);
  ASSERT_EQ(send(1, 17, health, 128), 0u);
  EXPECT_EQ(proto::get_u32le(&health[40]), 0u);
  std::vector<uint8_t> page;
  EXPECT_EQ(send(1, 21, page, 64), 0x02098109u);  // no event 0 any more
}

TEST_F(Controller, ARaisedRequestSenseEventCarriesItsSenseBytes) {
  std::vector<uint8_t> health, page;
  ASSERT_EQ(send(1, 17, health, 128), 0u);
  // Read before raising the event, the count is the number the event will have.
  const uint32_t n = proto::get_u32le(&health[40]);
  ASSERT_TRUE(control({{"cmd", "event"}, {"controller", "san"}, {"code", 28}, {"sense", "7000020000000000000000000401"}})["ok"]);
  ASSERT_EQ(send(1, 21, page, 64, {{22, uint8_t(n)}, {23, uint8_t(n >> 8)}}), 0u);
  EXPECT_EQ(proto::get_u32le(&page[8]), 28u);
  const std::vector<uint8_t> sense(page.begin() + 24, page.begin() + 40);
  // The 28 hex digits give 14 bytes; the 16-byte field is filled up with zeros.
  EXPECT_EQ(sense, (std::vector<uint8_t>{0x70, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 1, 0, 0}));
  // An odd number of digits, characters that are not hex, and more bytes than the field holds must
  // each be refused.
  for (const char *bad : {"7", "zz", "000000000000000000000000000000000000"})
    EXPECT_FALSE(control({{"cmd", "event"}, {"controller", "san"}, {"code", 28}, {"sense", bad}})["ok"]) << bad;
}

TEST_F(Controller, AFailedDriveWithAHotSpareRebuildsOnSteppedTime) {
  // Events are numbered from 0, so the size of the full list is the number of the first event this
  // test causes.
  uint32_t from = eventCodes(0, 0).size();
  ASSERT_TRUE(control({{"cmd", "fail"}, {"controller", "pci"}, {"channel", 0}, {"target", 1}})["ok"]);
  std::vector<uint8_t> drive, info, old;
  ASSERT_EQ(send(0, 3, drive, 256), 0u);
  EXPECT_EQ(drive[4], 0x09);  // critical
  EXPECT_EQ(drive[9], 0x02);  // rebuilding
  ASSERT_EQ(send(0, 1, info, 1024), 0u);
  EXPECT_EQ(proto::get_u16le(&info[408]), 1);
  EXPECT_EQ(info[480], 0x80);

  // Member size 1,000,000 blocks at 10,000 a second: 100 s.
  ASSERT_TRUE(control({{"cmd", "step"}, {"ms", 50000}})["ok"]);
  ASSERT_EQ(send(0, 3, drive, 256), 0u);
  EXPECT_EQ(drive[9], 0x02);
  // After 50 s of 100 s the rebuild is half done. The position counts the drive's 2000000 blocks,
  // not the member's, so about 1000000 is expected, with a margin of 100000 either way.
  uint64_t position = proto::get_u64le(&drive[152]);
  EXPECT_GT(position, 900000u);
  EXPECT_LT(position, 1100000u);
  json status = control({{"cmd", "status"}});
  // The spare 0:3 already stands in the failed disk's place while the rebuild runs.
  EXPECT_EQ(status["units"][0]["logical_drives"][0]["members"][1], json({0, 3, 0}));

  // Brings the total to 110 s, past the 100 s the rebuild needs.
  ASSERT_TRUE(control({{"cmd", "step"}, {"ms", 60000}})["ok"]);
  ASSERT_EQ(send(0, 3, drive, 256), 0u);
  EXPECT_EQ(drive[4], 0x01);
  EXPECT_EQ(drive[9], 0);
  std::vector<uint8_t> spare;
  ASSERT_EQ(send(0, 5, spare, 512, {{17, 3}}), 0u);
  // The former spare now reads as an ordinary online member.
  EXPECT_EQ(spare[6], 0x01);
  // The order matters as well as the set: the list covers the whole course from the failure to the
  // end of the rebuild.
  EXPECT_EQ(eventCodes(0, from), (std::vector<uint32_t>{12, 135, 5, 137, 7, 139, 136}));
}

TEST_F(Controller, OldCommandsAndRelaysThroughTheScsiPath) {
  ASSERT_TRUE(control({{"cmd", "fail"}, {"controller", "san"}, {"channel", 0}, {"target", 0}})["ok"]);
  const uint8_t oldStatus[10] = {0x20, 0, 0x0C, 0, 0, 0, 0, 0, 12, 0};
  uint8_t data[12] = {};
  uint32_t got = 0;
  ASSERT_EQ(psSendCdb(1, oldStatus, 10, 1, data, 12, &got), 0u);
  // The failure started a rebuild onto the spare. The clock has not been stepped since, so both
  // block counts below are still the drive's full 2000000.
  EXPECT_EQ(data[1], 2);  // rebuild
  EXPECT_EQ(proto::get_u32le(&data[4]), 2000000u);
  EXPECT_EQ(proto::get_u32le(&data[8]), 2000000u);

  const uint8_t inquiry[10] = {0x21, 0, 0x12, 0x16, 0, 0, 0, 0, 96, 0};  // channel 1, target 6
  uint8_t page[96] = {};
  ASSERT_EQ(psSendCdb(1, inquiry, 10, 1, page, 96, &got), 0u);
  EXPECT_EQ(page[0], 3);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(page + 44), 6), "SAF-TE");
  // Byte 3 packs channel and target in its two halves: 0x1F asks for target 15 on channel 1, which
  // the scenario does not have.
  const uint8_t missing[10] = {0x21, 0, 0x12, 0x1F, 0, 0, 0, 0, 96, 0};
  EXPECT_EQ(psSendCdb(1, missing, 10, 1, page, 96, &got), 0x0209812Au);
}

TEST_F(Controller, DiscoveryRunsForItsTimeAndStatisticsCountSinceTheLastRead) {
  std::vector<uint8_t> none, info;
  ASSERT_EQ(send(1, 129, none, 0), 0u);
  ASSERT_EQ(send(1, 1, info, 1024), 0u);
  EXPECT_EQ(info[152] & 1, 1);
  // Exactly the discovery_ms of the scenario, so the running bit must be gone at the limit itself.
  ASSERT_TRUE(control({{"cmd", "step"}, {"ms", 1000}})["ok"]);
  ASSERT_EQ(send(1, 1, info, 1024), 0u);
  EXPECT_EQ(info[152] & 1, 0);

  std::vector<uint8_t> stats;
  // The first read sets the point from which the next one counts; its own figures are not checked.
  ASSERT_EQ(send(0, 15, stats, 64, {{18, 0}, {17, 1}}), 0u);
  ASSERT_TRUE(control({{"cmd", "step"}, {"ms", 2000}})["ok"]);
  ASSERT_EQ(send(0, 15, stats, 64, {{18, 0}, {17, 1}}), 0u);
  EXPECT_EQ(stats[10], 1);
  EXPECT_EQ(proto::get_u32le(&stats[16]), 20u);  // 10 reads a second
  // 5 writes a second over the 2 s stepped.
  EXPECT_EQ(proto::get_u32le(&stats[20]), 10u);
  ASSERT_EQ(send(0, 15, stats, 64, {{18, 0}, {17, 1}}), 0u);
  // No time has passed since the last read, so the count is back at 0.
  EXPECT_EQ(proto::get_u32le(&stats[16]), 0u);
  EXPECT_EQ(send(0, 13, stats, 64, {{16, 7}}), 0x0209812Au);
}

TEST_F(Controller, TheBatteryKeepsTheScenarioFlagsAndACommandedActionEndsOnSteppedTime) {
  std::vector<uint8_t> battery, none;
  // Fills battery with the 12-byte reply, which later checks read from. A reply of another size
  // gives -1, a value that matches no expected flags.
  auto flags = [&] {
    EXPECT_EQ(send(0, 112, battery, 12, {{22, 16}}), 0u);
    return battery.size() == 12 ? int(battery[10]) : -1;
  };
  ASSERT_TRUE(control({{"cmd", "step"}, {"ms", 600000}})["ok"]);
  EXPECT_EQ(flags(), 0x23) << "discharging as the scenario says, however long";
  // Reconditioning (bit 4) runs a minute, then clears the recondition marks.
  ASSERT_EQ(send(0, 113, none, 0, {{22, 18}, {23, 1}}), 0u);
  // Against 0x23, bit 5 has given way to bit 4 while the two low bits stay until the action ends.
  EXPECT_EQ(flags(), 0x13);
  // One second short of the minute nothing may change; the next step reaches it exactly.
  ASSERT_TRUE(control({{"cmd", "step"}, {"ms", 59000}})["ok"]);
  EXPECT_EQ(flags(), 0x13);
  ASSERT_TRUE(control({{"cmd", "step"}, {"ms", 1000}})["ok"]);
  EXPECT_EQ(flags(), 0);
  // Reads the reply left by the flags() call just above, so the two lines must keep their order.
  // The scenario started the charge at 80.
  EXPECT_EQ(battery[6], 100) << "charged";
  // Stop ends a running action at once.
  ASSERT_EQ(send(0, 113, none, 0, {{22, 18}, {23, 2}}), 0u);
  // Action 2 shows as bit 5, without the low marks that the finished reconditioning cleared.
  // Action 3 then takes the flags to 0 with no time stepped.
  EXPECT_EQ(flags(), 0x20);
  ASSERT_EQ(send(0, 113, none, 0, {{22, 18}, {23, 3}}), 0u);
  EXPECT_EQ(flags(), 0);
}

} // namespace
