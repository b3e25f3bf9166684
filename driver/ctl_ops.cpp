/*
 * Carries commands to controllers through the three operation slots of an entry. The send
 * functions route the descriptor and call a slot with its data area; the installed slot then
 * refuses, sends a new-interface command, or relays. A relay saves the routing, wraps the command
 * in a CDB addressed to the controller itself and hands it to kiv_osi_scdb, whose completion call
 * puts the saved routing back before the original completion routine runs. Results travel two
 * ways: the return value tells whether the send worked, the descriptor's status how the command
 * ended.
 */
#include "driver/ctl_ops.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "driver/cdb_forms.h"
#include "driver/dbg_log.h"
#include "driver/locks.h"
#include "platform/command_route.h"
#include "platform/device_io.h"
#include "platform/status.h"
#include "driver/tka.h"
#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"
#include "protocol/status.h"

namespace kiv {

namespace st = proto::status;

namespace {

constexpr size_t kMbOpcode = 2, kMbControl = 3, kMbSize = 4, kMbSizeCopy = 40, kMbSubCode = 21;
constexpr uint8_t kControlFromController = 0x10;
constexpr uint8_t kSenseLength = 64;

// A top byte of 0xFF marks a platform status; anything lower is a packed command status, such as
// 0x02052400.
bool platform_failure(uint32_t r) { return r >= 0xFF000000u; }

// The descriptor's state after a new-interface command completed: the
// status keeps the low 16 bits of the packed status unmasked, and is never
// 0 for a failed command (platform/status.h).
uint32_t finish_ncmd(CmdDesc &d, uint32_t r, uint32_t moved, const uint8_t *sense, bool run_completion) {
  d.busy = 0;
  // On a platform failure the status reads 0 and no completion routine runs, so callers have to
  // check the return value before they trust the status.
  if (platform_failure(r)) {
    d.status = 0;
    dbg_pr(DBG_REQUEST, "ndcmd: platform failure 0x%x", r);
    return r;
  }
  d.status = psCommandStatus(r);
  d.sense_word = residue_from_sense(sense);
  d.moved = moved;
  dbg_pr(DBG_REQUEST, "ndcmd: ctl %u sub-code %u status 0x%x moved %u", unsigned(d.route.ctl_number),
         unsigned(d.mailbox[kMbSubCode]), unsigned(d.status), moved);
  if (run_completion && d.route.done) d.route.done(d);
  if (d.poll) kiv_pollwake(d);
  return 0;
}

// Completion of a relayed command: the controller's status from the
// sense, then the routing and completion routine put back.
void relay_done(CmdDesc &d) {
  d.status = status_from_sense(d.block.sense.data(), d.status);
  // The saved routine is called last, after the routing is back, so it sees the descriptor as its
  // sender routed it.
  Completion saved = d.saved.done;
  d.route = d.saved;
  if (saved) saved(d);
}

void relay_scsi_done(CmdDesc &d) {
  // The inner CDB goes back first, because relay_done ends by calling the sender's completion
  // routine.
  d.block.cdb = d.saved_cdb;
  d.block.cdb_len = d.saved_cdb_len;
  relay_done(d);
}

// The relays address the controller itself on its SCSI generic path.
void route_to_controller(CmdDesc &d, Completion done) {
  // There is one save slot, so a relay must finish before another starts on the same descriptor.
  // Channel 0 is also what kiv_osi_scdb insists on.
  d.saved = d.route;
  d.route.channel = d.route.target = d.route.lun = 0;
  d.route.done = done;
}

// Fixed-format sense (SPC) for a failure whose sense buffer came back empty:
// key, ASC and ASCQ from the packed status.
void sense_from_packed(uint32_t r, uint8_t *sense) {
  // Sense that the device did return is kept. Otherwise 0x02052400 becomes key 5, ASC 0x24 and
  // ASCQ 0; the additional length of 10 makes the sense 18 bytes long.
  if (sense[0]) return;
  sense[0] = 0x70;
  sense[2] = uint8_t(r >> 16);
  sense[7] = 10;
  sense[12] = uint8_t(r >> 8);
  sense[13] = uint8_t(r);
}

} // namespace

void ctl_install_internal_slots(CtlEntry &e, bool fsi) {
  e.old_cmd = kiv_qrc_dcmd;
  e.scsi_cmd = kiv_qrc_scdb;
  // Without fsi the new-interface slot gets the refusing function, so it can still be called
  // without a null test.
  e.ncmd = fsi ? kiv_qrc_ndcmd : kiv_qrc_dcmd;
}

void ctl_install_external_slots(CtlEntry &e) {
  e.old_cmd = kiv_s2s_dcmd;
  e.scsi_cmd = kiv_s2s_scdb;
  e.ncmd = kiv_s2s_ndcmd;
}

uint32_t kiv_qrc_dcmd(CmdDesc &, uint8_t *, uint32_t) {
  dbg_pr(DBG_REQUEST, "kiv_qrc_dcmd called");
  return st::kQrcOldCmdNotSupported;
}

uint32_t kiv_qrc_scdb(CmdDesc &, uint8_t *, uint32_t) {
  dbg_pr(DBG_REQUEST, "kiv_qrc_scdb called");
  return st::kQrcScsiNotSupported;
}

uint32_t kiv_spare_cmd(CmdDesc &, uint8_t *, uint32_t) { return st::kSpareSlotNotImpl; }

uint32_t kiv_qrc_ndcmd(CmdDesc &d, uint8_t *data, uint32_t length) {
  auto &mb = d.mailbox;
  proto::put_u32le(&mb[kMbSize], length);
  proto::put_u32le(&mb[kMbSizeCopy], length);
  // Marks the command as pending; finish_ncmd replaces both values once the send returns.
  d.status = 1;
  d.busy = 1;
  const int dir = mb[kMbControl] == kControlFromController ? QRC_XFER_FROM_DEVICE : QRC_XFER_TO_DEVICE;
  uint8_t sense[kSenseBufferSize] = {};
  uint32_t moved = 0;
  uint32_t r = (mb[kMbOpcode] != 0 && mb[kMbOpcode] != 0x20)
                   ? psSendCmdKeepOpcode(mb.data(), data, int(length), d.route.raw, dir, mb[kMbSubCode], &moved, sense)
                   : psSendCmd(mb.data(), data, int(length), d.route.raw, dir, mb[kMbSubCode], &moved, sense);
  return finish_ncmd(d, r, moved, sense, true);
}

uint32_t kiv_s2s_ndcmd(CmdDesc &d, uint8_t *data, uint32_t length) {
  auto &mb = d.mailbox;
  adjust_external_ncmd(mb);
  d.status = 1;
  d.busy = 1;
  const int dir = mb[kMbControl] == kControlFromController ? QRC_XFER_FROM_DEVICE : QRC_XFER_TO_DEVICE;
  uint8_t sense[kSenseBufferSize] = {};
  uint32_t moved = 0;
  uint32_t r = psSendCmd(mb.data(), data, int(length), d.route.raw, dir, mb[kMbSubCode], &moved, sense);
  // The completion routine is not run on this path, though a set poll flag is still cleared when
  // the command completes.
  return finish_ncmd(d, r, moved, sense, false);
}

uint32_t kiv_s2s_dcmd(CmdDesc &d, uint8_t *data, uint32_t length) {
  // Refused before anything is saved or rewritten, so the descriptor stays unchanged.
  if (d.old_opcode == 0x10) return st::kOldOpcodeRefused;
  route_to_controller(d, relay_done);
  // The form takes byte 1 of the current CDB, so it has to be built before the CDB is cleared.
  OldCdb form = old_command_cdb(d.old_cmd, length, d.block.cdb[1]);
  d.block.cdb = {};
  std::copy(form.cdb.begin(), form.cdb.end(), d.block.cdb.begin());
  d.block.cdb_len = kWrappedCdbLength;
  d.block.flags = form.flags;
  // The block's length field has 16 bits, so a transfer of 70000 bytes is capped at 65535 instead
  // of wrapping to 4464.
  d.block.transfer_len = uint16_t(std::min<uint32_t>(form.transfer_length, 0xFFFF));
  d.block.chn_tgt = 0;
  // A nonzero return means the completion routine never ran, so the routing is put back here; on
  // success relay_done has already done it.
  if (kiv_osi_scdb(d, data, length) != 0) {
    d.route = d.saved;
    return st::kOldCmdSendFailed;
  }
  return 0;
}

uint32_t kiv_s2s_scdb(CmdDesc &d, uint8_t *data, uint32_t length) {
  d.saved_cdb = d.block.cdb;
  d.saved_cdb_len = d.block.cdb_len;
  route_to_controller(d, relay_scsi_done);
  // The routing now points at the controller, so the device's own address reaches the wrapper
  // through chn_tgt.
  auto wrapped = scsi_relay_cdb(d.saved_cdb, d.block.chn_tgt);
  d.block.cdb = {};
  std::copy(wrapped.begin(), wrapped.end(), d.block.cdb.begin());
  d.block.cdb_len = kWrappedCdbLength;
  if (kiv_osi_scdb(d, data, length) != 0) {
    d.route = d.saved;
    d.block.cdb = d.saved_cdb;
    d.block.cdb_len = d.saved_cdb_len;
    return st::kScsiRelaySendFailed;
  }
  return 0;
}

uint32_t kiv_osi_scdb(CmdDesc &d, uint8_t *data, uint32_t length) {
  const CtlEntry *ctl = d.route.ctl;
  if (!ctl || d.route.ctl_number > tka().tka_Controllers.load() || d.route.channel != 0 || !ctl->external) {
    dbg_pr(DBG_REQUEST, "kiv_osi_scdb: bad controller #: %d, chn# %d", int(d.route.ctl_number),
           int(d.route.channel));
    return st::kOsiBadController;
  }
  // The direction is read from the flags the caller set, before the next statement rewrites those
  // bits according to the old opcode.
  const int dir = (d.block.flags & proto::DirectCdb::kDirMask) == 1 ? QRC_XFER_FROM_DEVICE : QRC_XFER_TO_DEVICE;
  d.block.flags = uint8_t((d.block.flags & ~proto::DirectCdb::kDirMask) | (old_opcode_sends_data(d.old_opcode) ? 2 : 1));
  if (d.block.cdb_len == 0 || d.block.cdb_len > d.block.cdb.size()) return PS_BAD_ARGUMENT; // nothing sent
  // The transfer never passes the data area the caller handed over.
  const uint32_t bound = data == d.area ? d.area_size : length;
  // A transfer length of 65535 with the 6904-byte data area asks for 6904 bytes.
  const uint32_t want = std::min<uint32_t>(d.block.transfer_len, bound);
  uint8_t sense[kSenseBufferSize] = {};
  uint32_t moved = 0, r;
  {
    // The lock covers only the send, so the completion routine below runs without it.
    std::lock_guard<std::mutex> hold(passthru_lock());
    r = psSendCdb(d.route.raw, d.block.cdb.data(), d.block.cdb_len, dir, data, want, &moved, sense);
  }
  if (platform_failure(r)) {
    dbg_pr(DBG_REQUEST, "kiv_osi_scdb: send to ctl %d failed 0x%x", int(d.route.ctl_number), r);
    return r;
  }
  if (r != 0) sense_from_packed(r, sense);
  d.block.scsi_status = uint8_t(r >> 24);
  std::copy_n(sense, d.block.sense.size(), d.block.sense.begin());
  // For reads the length becomes the bytes that actually arrived, so it must be set again before
  // the block is reused.
  d.block.transfer_len = uint16_t(dir == QRC_XFER_FROM_DEVICE ? moved : want);
  d.status = d.block.scsi_status;
  d.moved = moved;
  d.sense_word = residue_from_sense(sense);
  dbg_pr(DBG_REQUEST, "kiv_osi_scdb: ctl %d cdb 0x%02x status 0x%x", int(d.route.ctl_number), d.block.cdb[0], r);
  if (d.route.done) d.route.done(d);
  return 0;
}

uint32_t kiv_ndcmd(CtlEntry &ctl, CmdDesc &d) {
  desc_route(d, ctl);
  return ctl.ncmd(d, d.area, d.area_size);
}

void ndcmd_block(CmdDesc &d, uint8_t sub_code, uint8_t lun, uint8_t target, uint8_t channel_byte) {
  // Clearing the whole mailbox keeps bytes of an earlier command out of this one.
  d.mailbox = {};
  d.mailbox[kMbOpcode] = 0x20;
  d.mailbox[kMbControl] = kControlFromController;
  d.mailbox[16] = lun;
  d.mailbox[17] = target;
  d.mailbox[18] = channel_byte;
  d.mailbox[kMbSubCode] = sub_code;
}

uint32_t kiv_ndcmd_device(CtlEntry &ctl, CmdDesc &d, uint8_t sub_code, uint8_t lun, uint8_t target,
                          uint8_t channel_byte) {
  desc_clear_area(d);
  ndcmd_block(d, sub_code, lun, target, channel_byte);
  // finish_ncmd leaves the sense word alone on a platform failure, so it is cleared here to keep
  // an old residue from showing.
  d.status = 0;
  d.sense_word = 0;
  return kiv_ndcmd(ctl, d);
}

uint32_t kiv_send_dcmd(CtlEntry &ctl, CmdDesc &d) {
  desc_route(d, ctl);
  return ctl.old_cmd(d, d.area, d.area_size);
}

uint32_t kiv_send_scdb(CtlEntry &ctl, CmdDesc &d) {
  desc_route(d, ctl);
  d.block.flags = kFlagsFromDevice;
  // Channel 2 and target 5 give 0x25. Routing does not set these two, so the caller fills them in
  // beforehand.
  d.block.chn_tgt = uint8_t(d.route.channel << 4 | (d.route.target & 0x0F));
  d.block.sense_len = kSenseLength;
  return ctl.scsi_cmd(d, d.area, d.area_size);
}

uint32_t kiv_vqrc_dcmd(uint32_t code, std::span<uint8_t> record) {
  uint8_t cmd[64] = {};
  cmd[kMbOpcode] = 0x26;
  cmd[kMbControl] = kControlFromController;
  if (code == proto::VQRCIOC_GETCONTROLLERINFO) {
    cmd[kMbSubCode] = 1;
  } else if (code == proto::VQRCIOC_GETDRIVERVERSION) {
    cmd[kMbSubCode] = 10;
  } else {
    dbg_pr(DBG_REQUEST, "kiv_vqrc_dcmd: code 0x%x", code);
    return st::kQrcOldCmdNotSupported;
  }
  // The span may be larger than the record, but only the record size for this code is passed on.
  if (record.size() < proto::qrc_record_size(code)) return PS_BAD_ARGUMENT;
  return psSendPciIocCmd(nullptr, cmd, code, record.data(), uint32_t(proto::qrc_record_size(code)), nullptr);
}

} // namespace kiv
