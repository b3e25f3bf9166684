// Device commands: device-state changes with busy retries, rebuild and
// consistency check with their cancels. Each sends an old-interface command
// or, when the request carries the new-interface flag, a new-interface one.
#include <chrono>
#include <span>
#include <thread>

#include "protocol/kivs_hdr.h"
#include "protocol/kivs_status.h"
#include "server/command_table.h"
#include "server/driver_calls.h"
#include "server/handlers.h"

namespace kivserv {

namespace {

using namespace proto;
namespace st = proto::status;

// Old-interface opcodes.
constexpr uint8_t kOpSetDeviceState = 0x10;
constexpr uint8_t kOpRebuild = 0x16;
constexpr uint8_t kOpCheck = 0x1E;
constexpr uint8_t kOpControl = 0x1F; // rebuild and check control, rebuild rate
// Both cancels put this in command byte 4 of kOpControl. The rebuild cancel adds channel and
// target in bytes 2-3, the check cancel the drive in byte 7.
constexpr uint8_t kStopOperation = 0xFF;
// New-interface sub-opcodes.
constexpr uint8_t kSubSetDeviceState = 130;   // VQRCIOCTL_SETRAIDDEVSTATE
constexpr uint8_t kSubRebuildStart = 136;     // VQRCIOCTL_REBUILDRAIDDEVSTART
constexpr uint8_t kSubRebuildStop = 137;      // VQRCIOCTL_REBUILDRAIDDEVSTOP
constexpr uint8_t kSubCheckStart = 140;       // VQRCIOCTL_CONSISTENCYCHECKSTART
constexpr uint8_t kSubCheckStop = 141;        // VQRCIOCTL_CONSISTENCYCHECKSTOP

constexpr uint8_t kRestoreBit = 0x80;         // header byte 11 of 14: restore
constexpr uint8_t kPresentBit = 0x01;

// Device-state changes: the state byte each interface takes.
struct StateRow {
  uint8_t cmd, old_state, new_state;
};
// Looked up by the request's command code; a code without a row is answered with the
// kSpareNotOffered status of the interface in use. A hot-spare request, for example, sends 0x10
// through the old interface and 0x21 through the new.
constexpr StateRow kStates[] = {
    {KIVS_MAKE_PHYS_DEV_OFFLINE, 0x00, 0x08},
    {KIVS_MAKE_PHYS_DEV_ONLINE, 0x03, 0x01},
    {KIVS_MAKE_PHYS_DEV_HOTSPARE, 0x10, 0x21},
};
// A busy answer is followed by a wait even on the seventh try, so a controller that stays busy
// holds the request for about 14 seconds before the client gets its reply.
constexpr int kStateAttempts = 7;
constexpr unsigned kBusyWaitSeconds = 2;

// A controller's command status and what the client is told.
struct StatusRow {
  uint16_t command, old_iface, new_iface;
};
// Rows are searched from the first; a refusal code without a row falls to other_old or other_new,
// so an unlisted code still gets an error reply.
struct StatusMap {
  std::span<const StatusRow> rows;
  uint16_t other_old, other_new;
};
constexpr StatusRow kRebuildRows[] = {
    {kCmdBusy, st::kRebuildBusyOld, st::kRebuildBusyNew},
    {4, st::kNewDeviceFailed, st::kNewDeviceFailed},
    {0x105, st::kRebuildBadDeviceOld, st::kRebuildBadDeviceNew},
    {0x106, st::kDeviceBusy, st::kDeviceBusy},
};
constexpr StatusMap kRebuildMap{kRebuildRows, st::kRebuildRefusedOld, st::kRebuildRefusedNew};
constexpr StatusRow kCheckRows[] = {
    {kCmdBusy, st::kCheckBusyOld, st::kCheckBusyNew},
    {0x105, st::kCheckIllegalOld, st::kCheckIllegalNew},
    {0x106, st::kDeviceBusy, st::kDeviceBusy},
};
constexpr StatusMap kCheckMap{kCheckRows, st::kCheckRefusedOld, st::kCheckRefusedNew};

// The reply for a command's outcome: the driver status, success, or the
// map's status for the controller's refusal.
uint32_t outcome_reply(Connection &conn, const CommandOutcome &out, const StatusMap &map, bool new_iface) {
  // Tested before the command status: the record starts zeroed, so a request that failed before
  // the driver wrote to it can leave a command status of 0, which the next line would take for
  // success.
  if (out.driver) return status_reply(conn, uint16_t(out.driver));
  if (out.command == 0) return ok_reply(conn, kKivsHdrSize);
  // With kRebuildMap and new_iface set, 0x105 gives kRebuildBadDeviceNew, while 3, which has no
  // row, drops out of the loop to kRebuildRefusedNew.
  for (const StatusRow &r : map.rows)
    if (r.command == out.command) return status_reply(conn, new_iface ? r.new_iface : r.old_iface);
  return status_reply(conn, new_iface ? map.other_new : map.other_old);
}

// The header's device, which must be present: 0, the driver's status, or
// 0xF095.
uint32_t present_device(Connection &conn, DeviceAddress addr) {
  PhysDevRecord rec;
  if (uint32_t s = physdev_request(conn, QRCIOC_GETPHYSDEVSTAT, addr, rec)) return s;
  // An answered request does not prove that a device is there: bit 0 of the present byte decides,
  // and a clear bit turns a driver success into kNotConfigured.
  return (rec[kPdsPresent] & kPresentBit) ? 0 : st::kNotConfigured;
}

void wait_seconds(Connection &conn, unsigned seconds) {
  // A sleep function in the config replaces the real wait; without one the calling thread blocks.
  if (conn.config.sleep) conn.config.sleep(seconds);
  else std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

// byte(n) takes the command's own byte numbers and indexes n - 2, so only 2 to 7 are valid. Bytes
// not set here stay 0, and callers add what their opcode needs.
OldCommand device_command(uint8_t opcode, DeviceAddress addr) {
  OldCommand c;
  c.opcode = opcode;
  c.byte(2) = addr.channel;
  c.byte(3) = addr.target;
  return c;
}

// The controller's logical drive of header byte 11 (as sent, or without the
// restore bit), which must exist: 0 or the driver's status.
uint32_t existing_drive(Connection &conn, uint8_t drive) {
  // The record only gives the driver a place for its answer; the request's status is the whole
  // result and the record is dropped.
  LogDevRecord rec;
  return logdev_request(conn, QRCIOC_GETLOGDEVSTAT, conn.msg()[kKhCtl], drive, rec);
}

} // namespace

// Presence is checked before the command code, so an absent device is reported ahead of an
// unsupported change. The state command is built once, after the checks, and the loop resends it
// unchanged.
uint32_t h_set_device_state(Connection &conn) {
  const uint8_t cmd = conn.msg()[kKhCmd];
  const DeviceAddress addr = header_address(conn);
  const bool new_iface = new_interface(conn);
  if (uint32_t s = present_device(conn, addr)) return status_reply(conn, uint16_t(s));

  const StateRow *state = nullptr;
  for (const StateRow &r : kStates)
    if (r.cmd == cmd) state = &r;
  if (!state) return status_reply(conn, new_iface ? st::kSpareNotOfferedNew : st::kSpareNotOfferedOld);

  NewCommand ncmd;
  OldCommand ocmd = device_command(kOpSetDeviceState, addr);
  if (new_iface) {
    int32_t number = device_number(conn, addr);
    // The sign must be tested before the cast below: -1 would otherwise go out as device number
    // 65535.
    if (number < 0) return status_reply(conn, st::kStateNoDevNumber);
    ncmd = NewCommand{kSubSetDeviceState, uint16_t(number), state->new_state};
  } else {
    // Bytes 2 and 3 already name the device by channel and target, so only the state is still to
    // be filled in.
    ocmd.byte(4) = state->old_state;
  }
  for (int attempt = 0; attempt < kStateAttempts; ++attempt) {
    CommandOutcome out = new_iface ? send_new_command(conn, addr.controller, ncmd)
                                   : send_old_command(conn, addr.controller, ocmd);
    if (out.driver) return status_reply(conn, uint16_t(out.driver));
    if (out.command == 0) return ok_reply(conn, kKivsHdrSize);
    // Busy is the only refusal that is tried again; any other ends the loop at once.
    if (out.command != kCmdBusy) return status_reply(conn, new_iface ? st::kStateRefusedNew : st::kStateRefusedOld);
    wait_seconds(conn, kBusyWaitSeconds);
  }
  return status_reply(conn, new_iface ? st::kStateBusyNew : st::kStateBusyOld);
}

// Sends once, without retries: busy goes back to the client through kRebuildMap instead of being
// waited out as in h_set_device_state. Only the new interface needs a device number, so only that
// path can end in kRebuildNoDevNumber.
uint32_t h_rebuild(Connection &conn) {
  const DeviceAddress addr = header_address(conn);
  const bool new_iface = new_interface(conn);
  if (uint32_t s = present_device(conn, addr)) return status_reply(conn, uint16_t(s));
  if (!new_iface) return outcome_reply(conn, send_old_command(conn, addr.controller, device_command(kOpRebuild, addr)),
                                       kRebuildMap, false);
  int32_t number = device_number(conn, addr);
  if (number < 0) return status_reply(conn, st::kRebuildNoDevNumber);
  return outcome_reply(conn, send_new_command(conn, addr.controller, NewCommand{kSubRebuildStart, uint16_t(number)}),
                       kRebuildMap, true);
}

uint32_t h_cancel_rebuild(Connection &conn) {
  const DeviceAddress addr = header_address(conn);
  if (uint32_t s = present_device(conn, addr)) return status_reply(conn, uint16_t(s));
  CommandOutcome out;
  if (new_interface(conn)) {
    int32_t number = device_number(conn, addr);
    if (number < 0) return status_reply(conn, st::kCancelRebuildNoDevNumber);
    out = send_new_command(conn, addr.controller, NewCommand{kSubRebuildStop, uint16_t(number)});
  } else {
    OldCommand c = device_command(kOpControl, addr);
    c.byte(4) = kStopOperation;
    out = send_old_command(conn, addr.controller, c);
  }
  // Only the driver's status counts; the controller's is not looked at.
  return out.driver ? status_reply(conn, uint16_t(out.driver)) : ok_reply(conn, kKivsHdrSize);
}

uint32_t h_consistency_check(Connection &conn) {
  const uint8_t ctl = conn.msg()[kKhCtl];
  const uint8_t sent = conn.msg()[kKhLun];
  // Header byte 11 carries the drive and the restore request together: 0x85 means drive 5 with
  // restore. The existence query gets the plain number.
  const uint8_t drive = sent & uint8_t(~kRestoreBit);
  const bool new_iface = new_interface(conn);
  if (uint32_t s = existing_drive(conn, drive)) return status_reply(conn, uint16_t(s));
  CommandOutcome out;
  if (new_iface) {
    // The new interface has separate places for the two parts, so 0x85 goes out as number 5 with
    // parameter 1.
    out = send_new_command(conn, ctl, NewCommand{kSubCheckStart, drive, uint8_t((sent & kRestoreBit) ? 1 : 0)});
  } else {
    OldCommand c;
    c.opcode = kOpCheck;
    c.byte(7) = sent; // bit 7 asks for restore
    out = send_old_command(conn, ctl, c);
  }
  return outcome_reply(conn, out, kCheckMap, new_iface);
}

uint32_t h_cancel_consistency_check(Connection &conn) {
  const uint8_t ctl = conn.msg()[kKhCtl];
  const uint8_t sent = conn.msg()[kKhLun];
  if (uint32_t s = existing_drive(conn, sent)) return status_reply(conn, uint16_t(s));
  CommandOutcome out;
  if (new_interface(conn)) {
    out = send_new_command(conn, ctl, NewCommand{kSubCheckStop, uint8_t(sent & ~kRestoreBit)});
  } else {
    OldCommand c;
    c.opcode = kOpControl;
    c.byte(4) = kStopOperation;
    c.byte(7) = sent;
    out = send_old_command(conn, ctl, c);
  }
  // As in h_cancel_rebuild, a refusal by the controller still gives a success reply; only a failed
  // driver request reaches the client.
  return out.driver ? status_reply(conn, uint16_t(out.driver)) : ok_reply(conn, kKivsHdrSize);
}

} // namespace kivserv
