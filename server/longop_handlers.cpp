// Long operations: the progress of a rebuild, check or expansion, the
// rebuild rate, and logical-drive initialisation.
#include <array>
#include <cstring>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"
#include "protocol/kivs_status.h"
#include "server/command_table.h"
#include "server/driver_calls.h"
#include "server/handlers.h"
#include "server/longop_search.h"

namespace kivserv {

namespace {

using namespace proto;
namespace st = proto::status;

// 16 header bytes plus the 16 bytes that the handlers fill from offset 16.
constexpr uint32_t kLongOpReply = 32;
// Drops the top bit of the request's drive byte: 0x83 addresses drive 3.
constexpr uint8_t kDriveMask = 0x7F;

// Old-interface opcodes.
constexpr uint8_t kOpLongOpStatus = 0x0C;  // 12 bytes back
constexpr uint8_t kOpGetRebuildRate = 0x1C; // 128 bytes back
constexpr uint8_t kOpControl = 0x1F;       // byte 4: the new rebuild rate, one byte back
constexpr size_t kLongOpStatusSize = 12, kOldRateDataSize = 128, kOldRateAt = 84;
// New-interface sub-opcodes.
constexpr uint8_t kSubGetControllerInfo = 1;  // VQRCIOCTL_GETCONTROLLERINFO, 1024 bytes back
constexpr uint8_t kSubGetLogDevInfo = 3;      // VQRCIOCTL_GETLOGDEVINFOVALID, 256 bytes back
constexpr uint8_t kSubInitStart = 134;        // VQRCIOCTL_INITRAIDDEVSTART
constexpr uint8_t kSubInitStop = 135;         // VQRCIOCTL_INITRAIDDEVSTOP
constexpr size_t kControllerPageSize = 1024, kNewRateAt = 448;

// Logical-device page fields of the initialisation status.
constexpr size_t kPageFlags = 9, kPageDrive = 12, kPageBlockSize = 34, kPageSize = 40, kPageInitDone = 168;
// The search behind h_rebuild_status does not test this bit, so on the new interface a drive that
// is only initialising shows up in h_init_status alone.
constexpr uint8_t kFlagInitialising = 0x08;

// The record of QRCIOC_SYSDEVINITSTART, -STOP and -STATUS (32 bytes).
constexpr size_t kInitController = 4, kInitDrive = 5;

// Both interfaces end here, so a client sees one layout. The drive goes back in kh_Lun because the
// operation may run on another drive than the one the request named.
uint32_t long_op_reply(Connection &conn, uint8_t drive, uint8_t operation, uint32_t size, uint32_t remaining) {
  uint8_t *m = conn.msg();
  m[kKhLun] = drive;
  put_u32le(m + 16, size);
  put_u32le(m + 20, remaining);
  m[24] = operation;
  // The reply is built over the request, so bytes 25 to 31 are cleared to keep old request bytes
  // out of it.
  std::memset(m + 25, 0, 7);
  return ok_reply(conn, kLongOpReply);
}

// The controller's 12 bytes hold the drive at 0, the operation at 1, the size at 4 and the
// remainder at 8. A driver failure keeps its own status, cut to 16 bits, while a command the
// controller refuses is answered as no operation active.
uint32_t rebuild_status_old(Connection &conn, uint8_t ctl) {
  std::array<uint8_t, kLongOpStatusSize> d{};
  CommandOutcome out = send_old_command(conn, ctl, OldCommand{kOpLongOpStatus}, d, kPassDirIn);
  if (out.driver) return status_reply(conn, uint16_t(out.driver));
  if (out.command) return status_reply(conn, st::kNoOperationActive);
  uint8_t operation = d[1];
  if (operation == 0) {
    // No operation byte: the controller entry's own idea of what runs.
    ControllerInfoRecord info;
    // When this read fails too, the operation stays 0 and the reply still goes out with the drive
    // and sizes.
    if (read_controller_info(conn, ctl, info) == 0) operation = info[kInfoOpStatus];
  }
  return long_op_reply(conn, d[0], operation, get_u32le(&d[4]), get_u32le(&d[8]));
}

// The search sees a failed request only as false, so driver failures and refused commands both end
// as no operation active, unlike on the old interface.
uint32_t rebuild_status_new(Connection &conn, uint8_t ctl) {
  auto ask = [&](uint16_t number, LogDevPage &page) {
    return send_new_command(conn, ctl, NewCommand{kSubGetLogDevInfo, number}, page, kPassDirIn).done();
  };
  auto op = find_long_operation(conn.msg()[kKhLun] & kDriveMask, ask);
  if (!op) return status_reply(conn, st::kNoOperationActive);
  // The search accepts only drive numbers below 32, so narrowing the drive to one byte loses
  // nothing.
  return long_op_reply(conn, uint8_t(op->drive), op->operation, op->size, op->remaining);
}

// QRCIOC_SYSDEVINITSTART, -STOP or -STATUS; reply bytes 16, 20 and 24 from
// the record's words at 8, 16 and 24.
uint32_t init_request_old(Connection &conn, uint32_t code) {
  // One record type serves all three codes, since they share the 32-byte layout.
  RecordOf<QRCIOC_SYSDEVINITSTATUS> rec{};
  rec[kInitController] = conn.msg()[kKhCtl];
  rec[kInitDrive] = conn.msg()[kKhLun];
  if (uint32_t s = driver_request(conn, code, rec)) return status_reply(conn, uint16_t(s));
  uint8_t *m = conn.msg();
  // The words are copied as raw bytes, so they reach the client in the byte order the record has.
  std::memcpy(m + 16, &rec[8], 4);
  std::memcpy(m + 20, &rec[16], 4);
  std::memcpy(m + 24, &rec[24], 4);
  std::memset(m + 28, 0, 4);
  return ok_reply(conn, kLongOpReply);
}

// Shared by start and stop; the caller must pass an ioctl code and a sub-opcode that mean the same
// action, as the interface decides which one is used. The new command returns no progress, so its
// reply carries zeros where the old one carries the record's words.
uint32_t init_start_stop(Connection &conn, uint32_t old_code, uint8_t sub_opcode) {
  if (!new_interface(conn)) return init_request_old(conn, old_code);
  const uint8_t drive = conn.msg()[kKhLun] & kDriveMask;
  CommandOutcome out = send_new_command(conn, conn.msg()[kKhCtl], NewCommand{sub_opcode, drive});
  if (out.driver) return status_reply(conn, uint16_t(out.driver));
  if (out.command) return status_reply(conn, st::kInitStartStopFailed);
  std::memset(conn.msg() + 16, 0, 16);
  return ok_reply(conn, kLongOpReply);
}

} // namespace

uint32_t h_rebuild_status(Connection &conn) {
  const uint8_t ctl = conn.msg()[kKhCtl];
  return new_interface(conn) ? rebuild_status_new(conn, ctl) : rebuild_status_old(conn, ctl);
}

// The rate is a single byte at 448 of the new controller page or at 84 of the old data, and goes
// to reply byte 16. The new path folds both kinds of failure into one status; the old path passes
// the driver's own status on.
uint32_t h_get_rebuild_rate(Connection &conn) {
  const uint8_t ctl = conn.msg()[kKhCtl];
  uint8_t rate = 0;
  if (new_interface(conn)) {
    std::array<uint8_t, kControllerPageSize> page{};
    if (!send_new_command(conn, ctl, NewCommand{kSubGetControllerInfo}, page, kPassDirIn).done())
      return status_reply(conn, st::kGetRateFailed);
    rate = page[kNewRateAt];
  } else {
    std::array<uint8_t, kOldRateDataSize> data{};
    CommandOutcome out = send_old_command(conn, ctl, OldCommand{kOpGetRebuildRate}, data, kPassDirIn);
    if (out.driver) return status_reply(conn, uint16_t(out.driver));
    // A refused read must not pass for a rate of 0.
    if (out.command) return status_reply(conn, st::kRateNotOfferedOld);
    rate = data[kOldRateAt];
  }
  conn.msg()[16] = rate;
  return ok_reply(conn, kLongOpReply);
}

uint32_t h_set_rebuild_rate(Connection &conn) {
  // The new interface is refused before anything is sent, so the controller's rate stays as it
  // was.
  if (new_interface(conn)) return status_reply(conn, st::kSetRateNewIface);
  uint8_t *m = conn.msg();
  OldCommand c{kOpControl};
  // The new rate must be in the command before the exchange, because the answer overwrites the
  // byte it is read from.
  c.byte(4) = m[16];
  // The controller answers one byte, which lands on request byte 16.
  CommandOutcome out = send_old_command(conn, m[kKhCtl], c, std::span<uint8_t>(m + 16, 1), kPassDirIn);
  if (out.driver) return status_reply(conn, uint16_t(out.driver));
  // A refused change must not pass for a done one.
  if (out.command) return status_reply(conn, st::kRateNotOfferedOld);
  return ok_reply(conn, kLongOpReply);
}

uint32_t h_init_start(Connection &conn) { return init_start_stop(conn, QRCIOC_SYSDEVINITSTART, kSubInitStart); }
uint32_t h_init_stop(Connection &conn) { return init_start_stop(conn, QRCIOC_SYSDEVINITSTOP, kSubInitStop); }

// On the new interface progress comes from the drive's logical-device page, and the checks run in
// order: driver, command, drive number, then flag. The flag says something about the requested
// drive only once the number has matched.
uint32_t h_init_status(Connection &conn) {
  if (!new_interface(conn)) return init_request_old(conn, QRCIOC_SYSDEVINITSTATUS);
  uint8_t *m = conn.msg();
  const uint8_t drive = m[kKhLun];
  LogDevPage page{};
  CommandOutcome out = send_new_command(conn, m[kKhCtl], NewCommand{kSubGetLogDevInfo, drive}, page, kPassDirIn);
  if (out.driver) return status_reply(conn, uint16_t(out.driver));
  if (out.command) return status_reply(conn, st::kInitStatusFailed);
  // The controller answers with the first drive at or after the number asked for. If drive 2 is
  // missing, the page may describe drive 3, whose progress must not be reported as that of drive
  // 2.
  if (get_u16le(&page[kPageDrive]) != drive) return status_reply(conn, st::kInitOtherDrive);
  if (!(page[kPageFlags] & kFlagInitialising)) return status_reply(conn, st::kInitNotRunningNew);
  // Sizes in 512-byte blocks become KB.
  put_u32le(m + 16, get_u16le(&page[kPageBlockSize]));
  // Two blocks make one KB and an odd block is dropped: 2049 blocks give 1024.
  put_u32le(m + 20, get_u32le(&page[kPageSize]) / 2);
  put_u32le(m + 24, get_u32le(&page[kPageInitDone]) / 2);
  std::memset(m + 28, 0, 4);
  return ok_reply(conn, kLongOpReply);
}

} // namespace kivserv
