// The driver requests kivserv's handlers send, over the connection's driver
// link: the records they read (controller, physical and logical device),
// and the two ways of sending a controller command (old interface through
// QRCIOC_USER_CMD, new interface through QRCIOC_USER_NCMD).
//
// Offsets named here are byte offsets of the driver argument records
// (little-endian; word 0 is the status the daemon writes back).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "protocol/qrc_codes.h"
#include "server/connection.h"

namespace kivserv {

template <uint32_t Code> using RecordOf = std::array<uint8_t, proto::qrc_record_size(Code)>;
using ControllerInfoRecord = RecordOf<proto::QRCIOC_GET_CONTROLLER_INFO>; // qrc_controller_info_s, 260
using PhysDevRecord = RecordOf<proto::QRCIOC_GETPHYSDEVSTAT>;            // qrc_physdev_stat_s, 256
using LogDevRecord = RecordOf<proto::QRCIOC_GETLOGDEVSTAT>;              // qrc_logdev_stat_s, 128
using CtlStatRecord = RecordOf<proto::QRCIOC_GETCTLPHYSDEVSTAT>;         // qrc_ctl_stat_s, 64
using RingRecord = RecordOf<proto::QRCIOC_GETEVENT>;                      // the three ring records, 32

// qrc_controller_info_s.
inline constexpr size_t kInfoNumber = 4;
inline constexpr size_t kInfoOpStatus = 69;  // entry byte: the running operation
inline constexpr size_t kInfoTypeCode = 74;
inline constexpr size_t kInfoStateWord = 80;
inline constexpr uint8_t kTypeHostAdapter = 0x80; // type code bit 7
inline constexpr uint8_t kTypeExternalFirst = 98, kTypeExternalLast = 109;

// qrc_physdev_stat_s.
inline constexpr size_t kPdsIndex = 4;
inline constexpr size_t kPdsAddress = 8;      // controller, channel, target, LUN
inline constexpr size_t kPdsPresent = 23;     // bit 0: present and configured
inline constexpr size_t kPdsValid = 68;

// qrc_logdev_stat_s.
inline constexpr size_t kLdsIndex = 4;
inline constexpr size_t kLdsController = 8;
inline constexpr size_t kLdsDrive = 9;
inline constexpr size_t kLdsStatus = 32;      // non-zero while the logical drive exists

// A physical device address as the header carries it (bytes 8-11).
struct DeviceAddress {
  uint8_t controller = 0, channel = 0, target = 0, lun = 0;
};
DeviceAddress header_address(const Connection &conn);

// Whether the request addresses its controller through the new interface
// (header byte 5 bit 0).
bool new_interface(const Connection &conn);

// One driver request with its record (and data buffer for the data-carrying
// codes). Returns 0, the daemon's status word, or a transport status of the
// exchange.
uint32_t driver_request(Connection &conn, uint32_t code, std::span<uint8_t> record, std::span<uint8_t> data = {});

// QRCIOC_GET_CONTROLLER_INFO for controller; the request's status.
uint32_t read_controller_info(Connection &conn, uint8_t controller, ControllerInfoRecord &info);
// A physical-device request by address (QRCIOC_GETPHYSDEVSTAT,
// QRCIOC_RESETPHYSDEVSTAT); the request's status.
uint32_t physdev_request(Connection &conn, uint32_t code, DeviceAddress addr, PhysDevRecord &rec);
// A logical-device request by controller and drive (QRCIOC_GETLOGDEVSTAT,
// QRCIOC_RESETLOGDEVSTAT); the request's status.
uint32_t logdev_request(Connection &conn, uint32_t code, uint8_t controller, uint8_t drive, LogDevRecord &rec);

// How a controller command ended: the driver's status (non-zero: the
// command's own status means nothing), and the controller's command status
// with bit 15 masked off (new-interface refusals keep it), so it compares
// with the plain codes: 0 done, 2 busy, 4, 0x105, 0x106 ...
struct CommandOutcome {
  uint32_t driver = 0;
  uint16_t command = 0;
  bool done() const { return driver == 0 && command == 0; }
};
inline constexpr uint16_t kCmdStatusMask = 0x7FFF;
inline constexpr uint16_t kCmdBusy = 2;

// An old-interface command: opcode and command bytes 2-7 (byte 12 is not
// used by the handlers that send these).
struct OldCommand {
  uint8_t opcode = 0;
  std::array<uint8_t, 6> bytes2to7{};
  uint8_t &byte(size_t n) { return bytes2to7[n - 2]; }
};
// QRCIOC_USER_CMD to controller; data moves in `direction` (none when empty).
CommandOutcome send_old_command(Connection &conn, uint8_t controller, const OldCommand &cmd,
                                std::span<uint8_t> data = {}, uint8_t direction = 0);

// A new-interface controller request (block byte 2 = 32): sub-opcode, the
// device or logical-drive number (block bytes 16-17) and the parameter
// (block byte 22).
struct NewCommand {
  uint8_t sub_opcode = 0;
  uint16_t number = 0;
  uint8_t parameter = 0;
};
// QRCIOC_USER_NCMD to controller; data moves in `direction` (none when empty).
CommandOutcome send_new_command(Connection &conn, uint8_t controller, const NewCommand &cmd,
                                std::span<uint8_t> data = {}, uint8_t direction = 0);

// A driver time stamp as the client's host time (vxl_drvtime).
uint32_t client_time(uint32_t driver_time);

// vxl_ndcmd through the link: the new-interface device number of the
// physical device at addr, or -1.
int32_t device_number(Connection &conn, DeviceAddress addr);

} // namespace kivserv
