// Commands through the platform layer on the simulated host: SCSI generic
// retries and failures, the kernel driver requests, command routing and the
// bounds the layer checks.
#include "tests/sim/sim_fixture.h"

#include "platform/bus_scan.h"
#include "platform/command_route.h"
#include "platform/device_io.h"
#include "platform/status.h"
#include "protocol/bytes.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using simtest::externalController;
using simtest::internalController;
using simtest::json;

// Raw controller 0 internal, 1 external (sg0), on a frozen clock.
class DeviceIo : public simtest::SimFixture {
protected:
  // The internal controller's PCI address, interrupt and channel count are set here because
  // KernelDriverRequests looks for them in the driver's record. The scan must give exactly two
  // records, as the tests address them by number.
  void SetUp() override {
    json internal = internalController("pci", "SERIAL0000000001");
    internal["pci"] = {{"bus", 3}, {"device", 5}, {"function", 1}, {"irq", 10}};
    internal["channels"] = 2;
    load({{"time_scale", 0}, {"controllers", json::array({internal, externalController("san", {"sg0"})})}});
    psBusScan(7, 0);
    ASSERT_EQ(psGetNumRawControllers(), 2u);
  }
  // Reads 1024 bytes with sub-opcode 1 from raw controller n and returns the status. Direction 1
  // means data from the controller, 2 data to it and 0 none. The buffer is zeroed first, so an old
  // reply cannot pass for a new one; callers look for 100 in byte 2.
  uint32_t info(int n, std::vector<uint8_t> &data, uint8_t *sense = nullptr) {
    uint8_t command[64] = {};
    data.assign(1024, 0);
    uint32_t got = 0;
    return psSendCmd(command, data.data(), 1024, n, 1, 1, &got, sense);
  }
};

// Two armed unit attentions lead to three journal entries: two refused tries and the one that
// succeeds. In "02062900", 02 is the SCSI check condition, 06 the sense key and 29 00 the
// additional sense code. The caller sees just the final 0.
TEST_F(DeviceIo, UnitAttentionsAreSentAgain) {
  size_t before = journalSize();
  ASSERT_TRUE(control({{"cmd", "unit_attention"}, {"sg", "sg0"}, {"count", 2}})["ok"]);
  const uint8_t testUnitReady[6] = {};
  uint32_t got = 7;
  EXPECT_EQ(psSendCdb(1, testUnitReady, 6, 0, nullptr, 0, &got), 0u);
  EXPECT_EQ(got, 0u);
  json entries = control({{"cmd", "journal"}})["entries"];
  ASSERT_EQ(entries.size(), before + 3);
  EXPECT_EQ(entries[before]["status"], "02062900");
  EXPECT_EQ(entries[before + 1]["status"], "02062900");
  EXPECT_EQ(entries[before + 2]["status"], "00000000");
}

TEST_F(DeviceIo, FailuresWithoutSenseAndRefusalsOnBothPaths) {
  std::vector<uint8_t> data;
  for (const char *mode : {"no_sense", "transport"}) {
    ASSERT_TRUE(control({{"cmd", "inject"}, {"controller", "san"}, {"sub_opcode", 1}, {"mode", mode}})["ok"]);
    EXPECT_EQ(info(1, data), PS_FAILED_NO_SENSE) << mode;
  }
  ASSERT_TRUE(control({{"cmd", "inject"}, {"controller", "pci"}, {"sub_opcode", 1}, {"mode", "no_sense"}})["ok"]);
  EXPECT_EQ(info(0, data), PS_FAILED_NO_SENSE);

  for (const char *id : {"pci", "san"}) {
    ASSERT_TRUE(control({{"cmd", "inject"}, {"controller", id}, {"sub_opcode", 1}, {"status", 0x8106}})["ok"]);
    uint8_t sense[kSenseBufferSize];
    // The status packs the SCSI status, the sense key and the two additional sense bytes: 02, 09,
    // 81, 06. Both paths must build the same value, although one goes through the kernel driver
    // and the other through SCSI generic.
    EXPECT_EQ(info(id[0] == 'p' ? 0 : 1, data, sense), 0x02098106u) << id;
    EXPECT_EQ(sense[12], 0x81);
    EXPECT_EQ(sense[13], 0x06);
  }
  // Armed failures are used up; the next reads succeed, the residue in
  // sense bytes 3-6 even on good status.
  uint8_t sense[kSenseBufferSize];
  EXPECT_EQ(info(1, data, sense), 0u);
  EXPECT_EQ(data[2], 100);
  EXPECT_EQ(proto::get_u32be(&sense[3]), 0u);
}

// No such node exists, so the open keeps failing. The clock moves by exactly 5000, which shows
// that the waits between tries run on the simulated clock and cost no real time.
TEST_F(DeviceIo, FiveFailedOpensOnAFrozenClock) {
  std::strcpy(ctlrHandle[1].name, "/dev/sg9");
  uint64_t before = simNow();
  const uint8_t testUnitReady[6] = {};
  EXPECT_EQ(psSendCdb(1, testUnitReady, 6, 0, nullptr, 0, nullptr), PS_BAD_ARGUMENT);
  EXPECT_EQ(simNow() - before, 5000u);
}

// In turn: no command, a command of length 0, data expected but no buffer, a buffer though the
// direction says no data, an unknown direction, and a controller number past the table.
TEST_F(DeviceIo, SendCdbRefusesBadArguments) {
  uint8_t cdb[6] = {}, data[4];
  EXPECT_EQ(psSendCdb(1, nullptr, 6, 0, nullptr, 0, nullptr), PS_BAD_ARGUMENT);
  EXPECT_EQ(psSendCdb(1, cdb, 0, 0, nullptr, 0, nullptr), PS_BAD_ARGUMENT);
  EXPECT_EQ(psSendCdb(1, cdb, 6, 1, nullptr, 4, nullptr), PS_BAD_ARGUMENT);
  EXPECT_EQ(psSendCdb(1, cdb, 6, 0, data, 4, nullptr), PS_BAD_ARGUMENT);
  EXPECT_EQ(psSendCdb(1, cdb, 6, 3, data, 4, nullptr), PS_BAD_ARGUMENT);
  EXPECT_EQ(psSendCdb(kMaxRawControllers, cdb, 6, 0, nullptr, 0, nullptr), PS_BAD_ARGUMENT);
}

// The sub-opcode goes to byte 2 and the length, high byte first, to bytes 7 and 8: 1024 gives 04
// 00. Sub-opcode 21 takes its mailbox pairs in reverse, 17 before 16 and 23 before 22. Sub-opcode
// 12 fills bytes 3 to 8 from the mailbox, so its length of 512 is not sent.
TEST_F(DeviceIo, SendCmdMapsTheMailboxIntoTheCdb) {
  struct Case {
    uint8_t sub;
    std::vector<std::pair<int, uint8_t>> mailbox;
    int length;
    const char *cdb;
  };
  const Case cases[] = {
      {1, {}, 1024, "22 00 01 00 00 00 00 04 00 00"},
      {21, {{17, 0x11}, {16, 0x22}, {23, 0x33}, {22, 0x44}}, 64, "22 00 15 11 22 33 44 00 40 00"},
      {12, {{25, 1}, {26, 2}, {27, 3}, {28, 4}, {29, 5}, {30, 6}}, 512, "22 00 0c 01 02 03 04 05 06 00"},
      {148, {{18, 2}, {17, 3}, {16, 9}}, 0, "22 00 94 02 03 00 00 00 00 00"},
      {148, {{22, 5}, {17, 7}, {16, 8}}, 0, "22 00 94 07 08 05 00 00 00 00"},
      {161, {{16, 1}}, 128, "20 00 d4 00 00 00 00 00 80 00"},
  };
  for (const auto &c : cases) {
    uint8_t command[64] = {};
    for (auto [at, value] : c.mailbox) command[at] = value;
    // One spare byte keeps data() from being null when the length is 0.
    std::vector<uint8_t> data(size_t(c.length) + 1);
    size_t before = journalSize();
    uint32_t got;
    psSendCmd(command, data.data(), c.length, 1, c.length ? 1 : 0, c.sub, &got);
    auto sent = journalSince(before);
    ASSERT_EQ(sent.size(), 1u) << int(c.sub);
    EXPECT_EQ(sent[0], c.cdb) << int(c.sub);
  }
  // Internal: data to the controller clears the control bits.
  uint8_t command[64] = {};
  uint8_t data[16] = {};
  size_t before = journalSize();
  uint32_t got;
  psSendCmd(command, data, sizeof data, 0, 2, 209, &got);
  auto sent = journalSince(before);
  ASSERT_EQ(sent.size(), 1u);
  // A journal byte takes three characters, so 24 characters are the first eight bytes. Bytes 4 to
  // 7 hold the data length of 16, low byte first, and byte 21 holds the sub-opcode, 209 or d1.
  EXPECT_EQ(sent[0].substr(0, 24), "00 00 20 00 10 00 00 00 ");
  EXPECT_EQ(sent[0].substr(21 * 3, 2), "d1");
}

// With two controllers, 2 is the first number out of range. A refused command zeroes the received
// count and sends nothing, so the journal does not grow; the query functions leave their outputs
// as they were, which the -7 shows.
TEST_F(DeviceIo, BoundsOfTheRawTables) {
  size_t before = journalSize();
  uint8_t command[64] = {};
  uint32_t got = 5;
  EXPECT_EQ(psSendCmd(command, nullptr, 0, 2, 0, 1, &got), PS_BAD_ARGUMENT);
  EXPECT_EQ(psSendCmd(command, nullptr, 0, -1, 0, 1, &got), PS_BAD_ARGUMENT);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(journalSize(), before);
  int path = -7;
  EXPECT_EQ(psGetTransferPath(2, &path), PS_BAD_ARGUMENT);
  EXPECT_EQ(path, -7);
  EXPECT_EQ(psGetTransferPath(1, &path), 0u);
  EXPECT_EQ(path, TRANSFERPATH_ULMAR_FIBRE);
  int hostNo = -7;
  EXPECT_EQ(psGetControllerLocation(2, &hostNo, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(hostNo, -7);
  uint8_t record[12] = {};
  EXPECT_EQ(psVqrcIoctl(1, host::kIoctlControllerInfo, record, sizeof record), -1);  // the internal count is 1
  EXPECT_EQ(psVqrcIoctl(0, host::kIoctlControllerInfo, record, sizeof record), 0);
  EXPECT_EQ(psVqrcIoctl(8, host::kIoctlControllerInfo, record, sizeof record), -1);
}

TEST_F(DeviceIo, KernelDriverRequests) {
  uint8_t version[16];
  // The filler makes sure that the bytes compared below were written by the call.
  std::memset(version, 0xEE, sizeof version);
  EXPECT_EQ(psSendPciIocCmd(nullptr, nullptr, VQRCIOC_GETDRIVERVERSION, version, 16, nullptr), 0u);
  const uint8_t expected[] = {2, 0, 0, 0, 1, 1, 20, 1, 1, 0, 17};
  EXPECT_EQ(std::memcmp(version + 4, expected, sizeof expected), 0);

  std::vector<uint8_t> record(304);
  EXPECT_EQ(psSendPciIocCmd(nullptr, nullptr, VQRCIOC_GETCONTROLLERINFO, record.data(), 304, nullptr), 0u);
  EXPECT_EQ(proto::get_u32le(&record[0]), 0u);
  EXPECT_EQ(proto::get_u32le(&record[4]), 1024u);
  EXPECT_TRUE(record[5] & 0x04);
  // Bus 3, device 5, function 1 gives 768 + 40 + 1 = 809, or 0x329. Byte 21 repeats the low part,
  // 0x29, and byte 18 the bus.
  uint32_t pci = 3 << 8 | 5 << 3 | 1;
  EXPECT_EQ(proto::get_u32le(&record[120]), pci);
  EXPECT_EQ(record[42], 10);
  EXPECT_EQ(record[18], 3);
  EXPECT_EQ(record[21], uint8_t(pci));
  EXPECT_EQ(record[32], 2);

  std::vector<uint8_t> past(304);
  past[17] = 1;
  // The call itself succeeds here; the refusal stands in the first word of the record. A caller
  // therefore has to check both.
  EXPECT_EQ(psSendPciIocCmd(nullptr, nullptr, VQRCIOC_GETCONTROLLERINFO, past.data(), 304, nullptr), 0u);
  EXPECT_EQ(proto::get_u32le(&past[0]), 0xFFFFFFFFu);
  EXPECT_EQ(psSendPciIocCmd(nullptr, nullptr, 0x1234, record.data(), 304, nullptr), PS_BAD_ARGUMENT);
  EXPECT_EQ(psSendPciIocCmd(nullptr, nullptr, VQRCIOC_GETDRIVERVERSION, nullptr, 16, nullptr), PS_BAD_ARGUMENT);
}

// Commands from both threads go to one device at the same time. Checking byte 2 as well as the
// status would show a reply that reached the wrong caller. The counter is atomic because both
// threads may raise it.
TEST_F(DeviceIo, TwoThreadsOnOneExternalController) {
  std::atomic<int> failures{0};
  auto worker = [&] {
    for (int i = 0; i < 200; ++i) {
      std::vector<uint8_t> data;
      if (info(1, data) != 0 || data[2] != 100) ++failures;
    }
  };
  std::thread a(worker), b(worker);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
}

} // namespace
