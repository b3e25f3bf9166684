/*
 * Turns handler calls into driver argument records and passes them to the connection's exchange
 * function. The record helpers clear the caller's record, write the address at fixed offsets and
 * go through driver_request, after which the same record holds the driver's answer. The two
 * command senders build their record locally and return a CommandOutcome, which pairs the
 * request's status with the controller's. Callers should use a record's contents only when the
 * returned status is 0.
 */
#include "server/driver_calls.h"

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "vxllib/vxl_events.h"

namespace kivserv {

namespace {

using namespace proto;

// qrc_user_cmd_s (QRCIOC_USER_CMD).
constexpr size_t kUcmdDataLength = 4;
constexpr size_t kUcmdController = 12;
constexpr size_t kUcmdDirection = 13;
constexpr size_t kUcmdCmdStatus = 14;
constexpr size_t kUcmdOpcode = 16;
constexpr size_t kUcmdBytes2to7 = 18;

// qrc_user_ncmd_s (QRCIOC_USER_NCMD).
constexpr size_t kUncmdDataLength = 4;
constexpr size_t kUncmdController = 8;
constexpr size_t kUncmdDirection = 13;
constexpr size_t kUncmdCmdStatus = 14;
constexpr size_t kUncmdBlock = 36;
constexpr uint8_t kControllerRequest = 32; // block byte 2

} // namespace

DeviceAddress header_address(const Connection &conn) {
  const uint8_t *m = conn.msg();
  return DeviceAddress{m[kKhCtl], m[kKhChn], m[kKhTgt], m[kKhLun]};
}

bool new_interface(const Connection &conn) { return conn.msg()[kKhFlags] & kKivsFlagNewInterface; }

uint32_t driver_request(Connection &conn, uint32_t code, std::span<uint8_t> record, std::span<uint8_t> data) {
  // Only the record's address is passed on, not its length, so the span must be as long as the
  // record the code calls for. Empty data goes as a null pointer with size 0.
  return conn.config.driver.exchange(conn.ipc_fd, code, record.data(), data.empty() ? nullptr : data.data(),
                                     data.size());
}

uint32_t read_controller_info(Connection &conn, uint8_t controller, ControllerInfoRecord &info) {
  // Callers may reuse one record for many controllers, as controller_words does; clearing it keeps
  // an earlier answer from showing through.
  info.fill(0);
  info[kInfoNumber] = controller;
  return driver_request(conn, QRCIOC_GET_CONTROLLER_INFO, info);
}

uint32_t physdev_request(Connection &conn, uint32_t code, DeviceAddress addr, PhysDevRecord &rec) {
  rec.fill(0);
  rec[kPdsAddress] = addr.controller;
  rec[kPdsAddress + 1] = addr.channel;
  rec[kPdsAddress + 2] = addr.target;
  rec[kPdsAddress + 3] = addr.lun;
  return driver_request(conn, code, rec);
}

uint32_t logdev_request(Connection &conn, uint32_t code, uint8_t controller, uint8_t drive, LogDevRecord &rec) {
  rec.fill(0);
  rec[kLdsController] = controller;
  rec[kLdsDrive] = drive;
  return driver_request(conn, code, rec);
}

CommandOutcome send_old_command(Connection &conn, uint8_t controller, const OldCommand &cmd,
                                std::span<uint8_t> data, uint8_t direction) {
  RecordOf<QRCIOC_USER_CMD> rec{};
  put_u32le(&rec[kUcmdDataLength], uint32_t(data.size()));
  rec[kUcmdController] = controller;
  rec[kUcmdDirection] = direction;
  rec[kUcmdOpcode] = cmd.opcode;
  // Command byte 2 lands at record byte 18 and byte 7 at record byte 23.
  for (size_t i = 0; i < cmd.bytes2to7.size(); ++i) rec[kUcmdBytes2to7 + i] = cmd.bytes2to7[i];
  CommandOutcome out;
  out.driver = driver_request(conn, QRCIOC_USER_CMD, rec, data);
  out.command = get_u16le(&rec[kUcmdCmdStatus]) & kCmdStatusMask;
  return out;
}

CommandOutcome send_new_command(Connection &conn, uint8_t controller, const NewCommand &cmd,
                                std::span<uint8_t> data, uint8_t direction) {
  RecordOf<QRCIOC_USER_NCMD> rec{};
  put_u32le(&rec[kUncmdDataLength], uint32_t(data.size()));
  rec[kUncmdController] = controller;
  rec[kUncmdDirection] = direction;
  // Block indexes count from record byte 36, so the sub-opcode at block[21] is record byte 57.
  uint8_t *block = &rec[kUncmdBlock];
  block[2] = kControllerRequest;
  put_u16le(&block[16], cmd.number);
  block[21] = cmd.sub_opcode;
  block[22] = cmd.parameter;
  CommandOutcome out;
  out.driver = driver_request(conn, QRCIOC_USER_NCMD, rec, data);
  // Without the mask a refusal sent as 0x8002 would not compare equal to kCmdBusy, and the busy
  // retries would not run.
  out.command = get_u16le(&rec[kUncmdCmdStatus]) & kCmdStatusMask;
  return out;
}

uint32_t client_time(uint32_t driver_time) { return vxl::vxl_drvtime(driver_time); }

int32_t device_number(Connection &conn, DeviceAddress addr) {
  // A link without an ndcmd function gives the same -1 as a failed lookup, so callers have one
  // negative case to test.
  if (!conn.config.driver.ndcmd) return -1;
  return conn.config.driver.ndcmd(conn.ipc_fd, addr.controller, addr.channel, addr.target, addr.lun);
}

} // namespace kivserv
