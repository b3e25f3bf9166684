// The simulated controllers' long-operation commands, as kivserv's handlers
// send them through kivdrvd: rebuild and consistency check (new interface,
// devices by RAID device number) beside the configuration engine's
// initialisation, and the old forms of rebuild, check, rebuild rate and the
// error-log read.
#include "tests/sim/sim_fixture.h"

#include "platform/bus_scan.h"
#include "platform/command_route.h"
#include "platform/device_io.h"
#include "protocol/bytes.h"

#include <vector>

namespace {

using simtest::json;

constexpr uint32_t kDone = 0, kBusy = 0x02098106, kWrongState = 0x02098109, kNoAddress = 0x0209812A;
constexpr int kInternal = 0, kExternal = 1;

class DeviceOps : public simtest::SimFixture {
protected:
  void SetUp() override {
    json devices = json::array();
    for (int t = 0; t < 5; ++t) devices.push_back({{"channel", 0}, {"target", t}, {"blocks", 1000000}});
    json unit = {{"channels", 2},
                 {"devices", devices},
                 {"configuration",
                  {{"logical_drives", json::array({{{"number", 0}, {"raid", 1}, {"members", {{0, 0}, {0, 1}}}},
                                                   {{"number", 1}, {"raid", 7}, {"members", {{0, 2}}}}})}}}};
    json internal = {{"id", "pci"}, {"interface", "internal"}, {"type", 20}};
    json external = simtest::externalController("san", {"sg0"});
    internal.update(unit);
    external.update(unit);
    load({{"time_scale", 0}, {"controllers", json::array({internal, external})}});
    psBusScan(7, 0);
    ASSERT_EQ(psGetNumRawControllers(), 2u);
  }
  // A new-interface command for a device or drive number (block bytes
  // 16-17) with its parameter (byte 22).
  uint32_t ncmd(int n, uint8_t sub, uint16_t number, uint8_t parameter = 0) {
    uint8_t command[64] = {};
    proto::put_u16le(&command[16], number);
    command[22] = parameter;
    uint32_t got = 0;
    return psSendCmd(command, nullptr, 0, n, 0, sub, &got);
  }
  // An old-interface command as kivdrvd wraps it (CDB 0x20, opcode in 2).
  uint32_t old(int n, std::vector<uint8_t> tail, std::vector<uint8_t> &data, int direction = 1) {
    uint8_t cdb[10] = {0x20, 0};
    for (size_t i = 0; i < tail.size(); ++i) cdb[2 + i] = tail[i];
    proto::put_u16be(&cdb[7], uint16_t(data.size()));
    uint32_t got = 0;
    uint32_t status = psSendCdb(uint32_t(n), cdb, 10, direction, data.data(), uint32_t(data.size()), &got);
    data.resize(got);
    return status;
  }
  json device(const std::string &id, int target) {
    const json all = status();
    for (auto &d : all["units"][id == "pci" ? 0 : 1]["devices"])
      if (d["address"] == json::array({0, target, 0})) return d;
    return {};
  }
  json drive(const std::string &id, int number) {
    const json all = status();
    for (auto &d : all["units"][id == "pci" ? 0 : 1]["logical_drives"])
      if (d["number"] == number) return d;
    return {};
  }
  json status() { return control({{"cmd", "status"}}); }
};

TEST_F(DeviceOps, RebuildAndItsRefusals) {
  for (auto [n, id] : {std::pair{kInternal, "pci"}, std::pair{kExternal, "san"}}) {
    // RAID device numbers: 0xC000 + channel x 128 + target.
    EXPECT_EQ(ncmd(n, 130, 0xC001, 0x08), kDone) << id;      // 0:1 offline
    EXPECT_EQ(device(id, 1)["state"], "dead") << id;
    EXPECT_EQ(drive(id, 0)["state"], "critical") << id;

    EXPECT_EQ(ncmd(n, 136, 0xC000, 0), kWrongState) << id;   // 0:0 is not dead
    EXPECT_EQ(ncmd(n, 136, 0xC001, 0), kDone) << id;         // rebuild 0:1
    EXPECT_EQ(device(id, 1)["state"], "rebuild") << id;
    EXPECT_EQ(drive(id, 0)["operation"], "rebuild") << id;
    EXPECT_EQ(ncmd(n, 136, 0xC001, 0), kBusy) << id;
    EXPECT_EQ(ncmd(n, 137, 0xC001, 0), kDone) << id;
    EXPECT_EQ(drive(id, 0)["operation"], "none") << id;
    EXPECT_EQ(device(id, 1)["state"], "dead") << id;
    EXPECT_EQ(ncmd(n, 137, 0xC001, 0), kWrongState) << id;
    EXPECT_EQ(ncmd(n, 136, 0xC000 + 128 + 4, 0), kNoAddress) << id; // 1:4: nothing there
    EXPECT_EQ(ncmd(n, 136, 1, 0), kNoAddress) << id;                 // not a device number
  }
}

TEST_F(DeviceOps, CheckAndInitialisation) {
  for (auto [n, id] : {std::pair{kInternal, "pci"}, std::pair{kExternal, "san"}}) {
    EXPECT_EQ(ncmd(n, 140, 1, 1), kDone) << id;
    EXPECT_EQ(drive(id, 1)["operation"], "check") << id;
    EXPECT_EQ(ncmd(n, 140, 1, 0), kBusy) << id;
    EXPECT_EQ(ncmd(n, 134, 1), kBusy) << id;
    EXPECT_EQ(ncmd(n, 141, 1), kDone) << id;
    EXPECT_EQ(ncmd(n, 141, 1), kWrongState) << id;
    EXPECT_EQ(ncmd(n, 134, 1), kDone) << id;
    EXPECT_EQ(drive(id, 1)["operation"], "init") << id;
    EXPECT_EQ(ncmd(n, 135, 1), kDone) << id;
    EXPECT_EQ(drive(id, 1)["operation"], "none") << id;
    EXPECT_EQ(ncmd(n, 140, 7), kNoAddress) << id;
  }
  // A logical drive that is not online is not checked.
  ASSERT_TRUE(control({{"cmd", "fail"}, {"controller", "pci"}, {"channel", 0}, {"target", 0}})["ok"]);
  EXPECT_EQ(ncmd(kInternal, 140, 0), kWrongState);
}

TEST_F(DeviceOps, OldInterfaceForms) {
  std::vector<uint8_t> data(128);
  ASSERT_EQ(old(kExternal, {0x1C}, data), kDone);
  ASSERT_EQ(data.size(), 128u);
  EXPECT_EQ(data[84], 50);
  data.assign(1, 0);
  ASSERT_EQ(old(kExternal, {0x1F, 0, 0, 80}, data), kDone); // new rate 80, one byte back
  EXPECT_EQ(data, std::vector<uint8_t>{80});
  data.assign(128, 0);
  ASSERT_EQ(old(kExternal, {0x1C}, data), kDone);
  EXPECT_EQ(data[84], 80);

  // Check of drive 1 (the 0x44 family, opcode in CDB byte 3), then its stop.
  std::vector<uint8_t> none;
  EXPECT_EQ(old(kExternal, {0x44, 0x1B, 0x81}, none, 0), kDone);
  EXPECT_EQ(drive("san", 1)["operation"], "check");
  EXPECT_EQ(old(kExternal, {0x1F, 0, 0, 0xFF}, none, 0), kDone);
  EXPECT_EQ(drive("san", 1)["operation"], "none");
  EXPECT_EQ(old(kExternal, {0x44, 0x28, 0x01}, none, 0), 0x02098104u) << "other opcodes of the family";

  // Rebuild of a dead member, and its stop by address.
  ASSERT_TRUE(control({{"cmd", "fail"}, {"controller", "san"}, {"channel", 0}, {"target", 1}})["ok"]);
  EXPECT_EQ(old(kExternal, {0x16, 0, 1}, none, 0), kDone);
  EXPECT_EQ(device("san", 1)["state"], "rebuild");
  EXPECT_EQ(old(kExternal, {0x1F, 0, 1, 0xFF}, none, 0), kDone);
  EXPECT_EQ(device("san", 1)["state"], "dead");
  EXPECT_EQ(old(kExternal, {0x16, 0, 9}, none, 0), kNoAddress);

  data.assign(512, 0xEE);
  ASSERT_EQ(old(kExternal, {0xD4}, data), kDone);
  EXPECT_EQ(data, std::vector<uint8_t>(512, 0));
}

} // namespace
