// The device commands with a scripted driver: what they send, the busy
// retries, and how the controller's answers map to the client's statuses.
// (The simulated host's own answers are the program tests'.)
#include <gtest/gtest.h>

#include <memory>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_status.h"
#include "protocol/qrc_codes.h"
#include "server/handlers.h"
#include "tests/server/scripted_driver.h"

namespace kivserv::test {
namespace {

using namespace proto;
namespace st = proto::status;

// Answers a controller command with the next status of the list (the last
// one again once the list is used up), in record bytes 14-15.
ScriptedDriver::Answer command_statuses(std::vector<uint16_t> list) {
  auto next = std::make_shared<size_t>(0);
  return [list, next](std::span<uint8_t> rec, std::span<uint8_t>) -> uint32_t {
    uint16_t s = list[std::min(*next, list.size() - 1)];
    ++*next;
    put_u16le(&rec[14], s);
    return 0;
  };
}

Bytes present_device() {
  Bytes rec(256);
  rec[23] = 1;
  return rec;
}

Bytes device_request(uint8_t cmd, uint8_t flags = 0) {
  Bytes r = make_request(cmd);
  r[kKhFlags] = flags;
  r[kKhCtl] = 1, r[kKhChn] = 2, r[kKhTgt] = 3;
  return r;
}

// The block of a QRCIOC_USER_NCMD record.
const uint8_t *block(const ScriptedDriver::Call &c) { return &c.record[36]; }

TEST(DeviceCommands, StateChangesRetryWhileBusy) {
  struct Case {
    const char *what;
    uint8_t cmd, flags;
    std::vector<uint16_t> statuses;
    uint16_t want;
    size_t attempts;
  };
  // New-interface refusals keep bit 15 (0x8002 is busy).
  const Case cases[] = {
      {"offline, new", KIVS_MAKE_PHYS_DEV_OFFLINE, kNew, {0}, 0, 1},
      {"online, busy twice", KIVS_MAKE_PHYS_DEV_ONLINE, kNew, {0x8002, 0x8002, 0}, 0, 3},
      {"hot spare, seven busy", KIVS_MAKE_PHYS_DEV_HOTSPARE, kNew, {0x8002}, st::kStateBusyNew, 7},
      {"refused, new", KIVS_MAKE_PHYS_DEV_ONLINE, kNew, {0x8105}, st::kStateRefusedNew, 1},
      {"online, old", KIVS_MAKE_PHYS_DEV_ONLINE, 0, {0}, 0, 1},
      {"seven busy, old", KIVS_MAKE_PHYS_DEV_OFFLINE, 0, {2}, st::kStateBusyOld, 7},
      {"refused, old", KIVS_MAKE_PHYS_DEV_OFFLINE, 0, {0x0105}, st::kStateRefusedOld, 1},
  };
  for (const Case &c : cases) {
    HandlerBench b;
    b.driver.device_number = 0x0102;
    b.driver.on(QRCIOC_GETPHYSDEVSTAT, answer_with(present_device()));
    const uint32_t code = c.flags ? QRCIOC_USER_NCMD : QRCIOC_USER_CMD;
    b.driver.on(code, command_statuses(c.statuses));
    Bytes reply = b.run(h_set_device_state, device_request(c.cmd, c.flags));
    ASSERT_EQ(reply.size(), 16u) << c.what;
    EXPECT_EQ(get_u16le(&reply[kKhStatus]), c.want) << c.what;
    ASSERT_EQ(b.driver.count(code), c.attempts) << c.what;
    // A wait of two seconds follows every busy answer.
    size_t busy = 0;
    for (size_t i = 0; i < c.attempts; ++i) busy += (c.statuses[std::min(i, c.statuses.size() - 1)] & 0x7FFF) == 2;
    EXPECT_EQ(b.sleeps, std::vector<unsigned>(busy, 2u)) << c.what;
  }
}

TEST(DeviceCommands, StateChangesSendTheStateOfTheirInterface) {
  struct Case {
    uint8_t cmd, old_state, new_state;
  };
  for (const Case &c : {Case{7, 0x00, 0x08}, Case{8, 0x03, 0x01}, Case{9, 0x10, 0x21}}) {
    HandlerBench b;
    b.driver.device_number = 0x0102;
    b.driver.on(QRCIOC_GETPHYSDEVSTAT, answer_with(present_device()));
    b.driver.on(QRCIOC_USER_NCMD, command_statuses({0}));
    b.driver.on(QRCIOC_USER_CMD, command_statuses({0}));
    b.run(h_set_device_state, device_request(c.cmd, kNew));
    b.run(h_set_device_state, device_request(c.cmd, 0));
    auto n = b.driver.of(QRCIOC_USER_NCMD).at(0);
    EXPECT_EQ(n.record[8], 1);          // controller
    EXPECT_EQ(block(n)[2], 32);         // a controller request
    EXPECT_EQ(get_u16le(block(n) + 16), 0x0102); // device number
    EXPECT_EQ(block(n)[21], 130);       // VQRCIOCTL_SETRAIDDEVSTATE
    EXPECT_EQ(block(n)[22], c.new_state);
    auto o = b.driver.of(QRCIOC_USER_CMD).at(0);
    EXPECT_EQ(o.record[12], 1);         // controller
    EXPECT_EQ(o.record[16], 0x10);      // opcode
    EXPECT_EQ(o.record[18], 2);         // command byte 2: channel
    EXPECT_EQ(o.record[19], 3);         // command byte 3: target
    EXPECT_EQ(o.record[20], c.old_state);
  }
}

TEST(DeviceCommands, RefusedBeforeAnyControllerCommand) {
  struct Case {
    const char *what;
    Handler handler;
    uint8_t cmd, flags;
    Bytes device;   // the GETPHYSDEVSTAT record
    uint32_t device_status;
    int32_t device_number;
    uint16_t want;
  };
  Bytes absent(256);
  const Case cases[] = {
      {"not present", h_set_device_state, 8, kNew, absent, 0, 5, st::kNotConfigured},
      {"unknown address", h_rebuild, 16, 0, absent, 0xF10E, 5, 0xF10E},
      {"warm spare, old", h_set_device_state, 10, 0, present_device(), 0, 5, st::kSpareNotOfferedOld},
      {"active spare, new", h_set_device_state, 11, kNew, present_device(), 0, 5, st::kSpareNotOfferedNew},
      {"no device number, state", h_set_device_state, 7, kNew, present_device(), 0, -1, st::kStateNoDevNumber},
      {"no device number, rebuild", h_rebuild, 16, kNew, present_device(), 0, -1, st::kRebuildNoDevNumber},
      {"no device number, cancel", h_cancel_rebuild, 17, kNew, present_device(), 0, -1,
       st::kCancelRebuildNoDevNumber},
      {"cancel, not present", h_cancel_rebuild, 17, 0, absent, 0, 5, st::kNotConfigured},
  };
  for (const Case &c : cases) {
    HandlerBench b;
    b.driver.device_number = c.device_number;
    b.driver.on(QRCIOC_GETPHYSDEVSTAT, answer_with(c.device, c.device_status));
    Bytes reply = b.run(c.handler, device_request(c.cmd, c.flags));
    ASSERT_EQ(reply.size(), 16u) << c.what;
    EXPECT_EQ(get_u16le(&reply[kKhStatus]), c.want) << c.what;
    EXPECT_EQ(b.driver.count(QRCIOC_USER_CMD) + b.driver.count(QRCIOC_USER_NCMD), 0u) << c.what;
  }
}

TEST(DeviceCommands, RebuildAndCheckStatusesMap) {
  struct Case {
    uint16_t command;
    uint16_t rebuild_old, rebuild_new, check_old, check_new;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {2, st::kRebuildBusyOld, st::kRebuildBusyNew, st::kCheckBusyOld, st::kCheckBusyNew},
      {4, st::kNewDeviceFailed, st::kNewDeviceFailed, st::kCheckRefusedOld, st::kCheckRefusedNew},
      {0x105, st::kRebuildBadDeviceOld, st::kRebuildBadDeviceNew, st::kCheckIllegalOld, st::kCheckIllegalNew},
      {0x106, st::kDeviceBusy, st::kDeviceBusy, st::kDeviceBusy, st::kDeviceBusy},
      {0x10F, st::kRebuildRefusedOld, st::kRebuildRefusedNew, st::kCheckRefusedOld, st::kCheckRefusedNew},
  };
  for (const Case &c : cases) {
    for (bool new_iface : {false, true}) {
      HandlerBench b;
      b.driver.device_number = 9;
      b.driver.on(QRCIOC_GETPHYSDEVSTAT, answer_with(present_device()));
      b.driver.on(QRCIOC_GETLOGDEVSTAT, answer_with(Bytes(128)));
      // The new interface's refusals arrive with bit 15 set.
      uint16_t sent = new_iface && c.command ? uint16_t(c.command | 0x8000) : c.command;
      b.driver.on(new_iface ? QRCIOC_USER_NCMD : QRCIOC_USER_CMD, command_statuses({sent}));
      const uint8_t flags = new_iface ? kNew : 0;
      Bytes r = b.run(h_rebuild, device_request(KIVS_DO_REBUILD, flags));
      EXPECT_EQ(get_u16le(&r[kKhStatus]), new_iface ? c.rebuild_new : c.rebuild_old) << std::hex << c.command;
      r = b.run(h_consistency_check, device_request(KIVS_DO_CONSISTENCY_CHECK, flags));
      EXPECT_EQ(get_u16le(&r[kKhStatus]), new_iface ? c.check_new : c.check_old) << std::hex << c.command;
      // The cancels look at the driver's status only.
      r = b.run(h_cancel_rebuild, device_request(KIVS_CANCEL_REBUILD, flags));
      EXPECT_EQ(get_u16le(&r[kKhStatus]), 0);
      r = b.run(h_cancel_consistency_check, device_request(KIVS_CANCEL_CONSISTENCY_CHECK, flags));
      EXPECT_EQ(get_u16le(&r[kKhStatus]), 0);
    }
  }
}

TEST(DeviceCommands, WhatRebuildAndCheckSend) {
  HandlerBench b;
  b.driver.device_number = 0x0203;
  b.driver.on(QRCIOC_GETPHYSDEVSTAT, answer_with(present_device()));
  b.driver.on(QRCIOC_GETLOGDEVSTAT, answer_with(Bytes(128)));
  b.driver.on(QRCIOC_USER_NCMD, command_statuses({0}));
  b.driver.on(QRCIOC_USER_CMD, command_statuses({0}));
  Bytes check = device_request(KIVS_DO_CONSISTENCY_CHECK, kNew);
  check[kKhLun] = 0x85; // drive 5, restore
  b.run(h_consistency_check, check);
  check[kKhFlags] = 0;
  b.run(h_consistency_check, check);
  b.run(h_rebuild, device_request(KIVS_DO_REBUILD, kNew));
  b.run(h_rebuild, device_request(KIVS_DO_REBUILD, 0));
  b.run(h_cancel_rebuild, device_request(KIVS_CANCEL_REBUILD, kNew));
  b.run(h_cancel_rebuild, device_request(KIVS_CANCEL_REBUILD, 0));
  b.run(h_cancel_consistency_check, check);
  check[kKhFlags] = kNew;
  b.run(h_cancel_consistency_check, check);

  auto ncmds = b.driver.of(QRCIOC_USER_NCMD);
  auto cmds = b.driver.of(QRCIOC_USER_CMD);
  ASSERT_EQ(ncmds.size(), 4u);
  ASSERT_EQ(cmds.size(), 4u);
  // 14, new: check start for drive 5 with the restore parameter.
  EXPECT_EQ(block(ncmds[0])[21], 140);
  EXPECT_EQ(get_u16le(block(ncmds[0]) + 16), 5);
  EXPECT_EQ(block(ncmds[0])[22], 1);
  // 14, old: opcode 0x1E with command byte 7 as sent.
  EXPECT_EQ(cmds[0].record[16], 0x1E);
  EXPECT_EQ(cmds[0].record[23], 0x85);
  // The logical drive asked for first has the restore bit cleared.
  EXPECT_EQ(b.driver.of(QRCIOC_GETLOGDEVSTAT).at(0).record[9], 5);
  // 16: rebuild start by device number; old 0x16 with channel and target.
  EXPECT_EQ(block(ncmds[1])[21], 136);
  EXPECT_EQ(get_u16le(block(ncmds[1]) + 16), 0x0203);
  EXPECT_EQ(cmds[1].record[16], 0x16);
  EXPECT_EQ(cmds[1].record[18], 2);
  EXPECT_EQ(cmds[1].record[19], 3);
  // 17: rebuild stop; old 0x1F with 0xFF in command byte 4.
  EXPECT_EQ(block(ncmds[2])[21], 137);
  EXPECT_EQ(cmds[2].record[16], 0x1F);
  EXPECT_EQ(cmds[2].record[20], 0xFF);
  // 15, old: 0x1F, command byte 7 the drive as sent, byte 4 0xFF; its
  // logical drive is asked for as sent.
  EXPECT_EQ(cmds[3].record[16], 0x1F);
  EXPECT_EQ(cmds[3].record[23], 0x85);
  EXPECT_EQ(cmds[3].record[20], 0xFF);
  EXPECT_EQ(b.driver.of(QRCIOC_GETLOGDEVSTAT).at(2).record[9], 0x85);
  // 15, new: check stop for drive 5.
  EXPECT_EQ(block(ncmds[3])[21], 141);
  EXPECT_EQ(get_u16le(block(ncmds[3]) + 16), 5);
}

} // namespace
} // namespace kivserv::test
