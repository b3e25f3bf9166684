/*
 * Carries callers' raw commands to a controller and brings the results back. Each descriptor-based
 * handler decodes the record, checks controller, size and data, takes a descriptor, copies
 * outgoing data in, sends, then writes the results into the record and gives the descriptor back.
 * The return value covers only the daemon's part: a command that was sent returns 0 even if it
 * failed, and its own status goes into the record. The old-command and SCSI paths wait with
 * kiv_pollwait, whereas the new-interface path sets sync instead.
 */
#include "driver/passthru.h"

#include <cstring>

#include "driver/cmd_desc.h"
#include "driver/ctl_ops.h"
#include "driver/ctl_table.h"
#include "driver/dbg_log.h"
#include "protocol/bytes.h"
#include "protocol/passthru_records.h"
#include "protocol/qrc_codes.h"
#include "protocol/status.h"

namespace kiv {

namespace st = proto::status;

namespace {

constexpr uint32_t kUserCmdLimit = 35840;
constexpr uint32_t kCdbLimit = 0x8000;
constexpr uint32_t kNcmdInternalLimit = 32768;
constexpr uint32_t kNcmdLimit = 40960;

bool moves_data(uint8_t dir) { return dir == proto::kDirFromDevice || dir == proto::kDirToDevice; }

// Whether the data that arrived can serve `length` bytes (the request step
// already refused a length beyond what arrived; no pointer: nothing arrived).
bool data_available(const Request &req, uint8_t dir, uint32_t length) {
  // req.data serves both directions, so data coming from the device also needs a large enough
  // buffer here; copy_in and copy_out rely on this check and make none.
  return !moves_data(dir) || length == 0 || req.data.size() >= length;
}

void copy_in(const Request &req, uint8_t dir, CmdDesc &d, uint32_t length) {
  if (dir == proto::kDirToDevice && length) std::memcpy(d.area, req.data.data(), length);
}

void copy_out(Request &req, uint8_t dir, const CmdDesc &d, uint32_t length) {
  if (dir == proto::kDirFromDevice && length) std::memcpy(req.data.data(), d.area, length);
}

// A slot's refusal is its own daemon status; anything else that is not 0
// gets the request's send-failure status.
uint32_t send_failure(uint32_t slot_result, uint16_t fallback) {
  // For example 0xF18B passes through, while 5 and 0xFF000005 are replaced by the fallback.
  return (slot_result >> 16) == 0 && slot_result >= 0xF000 ? slot_result : fallback;
}

// Stored as the completion hook before a send, to end the kiv_pollwait on the same descriptor.
void wake_done(CmdDesc &d) { kiv_pollwake(d); }

// The SCSI pass-throughs (QRCIOC_USER_CDB, QRCIOC_OSI_CDB) after their
// checks: status 0 with the record's outputs written; the no-descriptor
// status; or the send's nonzero result with send_failed set.
struct CdbOutcome {
  uint32_t status = 0;
  bool send_failed = false;
};

// The callers must already have limited data_len and checked the data buffer. os_path selects
// kiv_osi_scdb instead of the controller's own scsi_cmd; the rest is the same for both.
CdbOutcome run_cdb(Request &req, const proto::UserCdb &r, CtlEntry &ctl, bool os_path, uint16_t no_descriptor) {
  CmdDesc *d = desc_take_buffer(true);
  if (!d) return {no_descriptor, false};
  copy_in(req, r.direction, *d, r.data_len);
  desc_route(*d, ctl);
  d->route.channel = r.channel;
  d->route.target = r.target;
  d->route.lun = r.lun;
  // The caller's block is copied whole first, and the lines below then replace the fields the
  // daemon decides itself.
  d->block = r.block;
  // Both callers cap the length at 0x8000, so it fits in 16 bits.
  d->block.transfer_len = uint16_t(r.data_len);
  // Channel in the high half, the low four bits of the target in the low half: channel 1, target
  // 18 gives 0x12, while route.target keeps the full 18.
  d->block.chn_tgt = uint8_t(r.channel << 4 | (r.target & 0x0F));
  d->poll = 1;
  d->route.done = wake_done;
  d->block.flags = uint8_t((d->block.flags & ~proto::DirectCdb::kEarlyStatus) | proto::DirectCdb::kDisconnect);
  uint32_t sent = os_path ? kiv_osi_scdb(*d, d->area, r.data_len) : ctl.scsi_cmd(*d, d->area, r.data_len);
  // A refused send is not waited for; the descriptor goes back at once.
  if (sent) {
    desc_give(d);
    return {sent, true};
  }
  kiv_pollwait(*d);
  copy_out(req, r.direction, *d, r.data_len);
  uint8_t *rec = req.record.data();
  // Results go to fixed byte offsets in the record, and have to be read before desc_give returns
  // the descriptor.
  proto::put_u16le(rec + 22, d->block.transfer_len);
  rec[29] = d->block.sense_len;
  rec[106] = d->block.scsi_status;
  proto::put_u16le(rec + 18, d->status);
  // Without an error the record's sense bytes stay as the caller sent them.
  if (d->status) std::memcpy(rec + 42, d->block.sense.data(), d->block.sense.size());
  desc_give(d);
  return {};
}

} // namespace

uint32_t h_user_cmd(Request &req) {
  proto::UserCmd r;
  proto::decode_fields(std::span<const uint8_t>(req.record), r);
  CtlEntry *live = kiv_find_ctp_given_ctlnum(r.controller);
  if (!live) return st::kUserCmdNoController;
  // The checks use this copy, while routing and sending use the live entry.
  const CtlEntry ctl = ctl_copy(*live);
  // External controllers are exempt and may take old commands even when flagged as new-interface.
  if (!is_external_type(ctl.type_code) && (ctl.flags & kCtlNewInterface)) return st::kOldCmdToNewInterface;
  if (ctl.type_code & kTypeHostAdapterBit) return st::kHostAdapterRefused;
  // The second limit is the room in the descriptor's area, which copy_in does not check itself.
  if (r.data_len > kUserCmdLimit || r.data_len > kOldCmdDataSize) return st::kUserCmdTooBig;
  if (!data_available(req, r.direction, r.data_len))
    return r.direction == proto::kDirToDevice ? st::kUserCmdCopyIn : st::kUserCmdCopyOut;

  CmdDesc *d = desc_take_buffer(false);
  if (!d) return st::kNoDescriptorUserCmd;
  copy_in(req, r.direction, *d, r.data_len);
  desc_route(*d, *live);
  d->old_opcode = r.command[0];
  d->old_cmd = r.command;
  d->poll = 1;
  // The hook and poll mark are set before the send, because completion may come before
  // kiv_pollwait is reached.
  d->route.done = wake_done;
  d->block.flags = uint8_t(r.direction | 0x90);
  dbg_pr(DBG_REQUEST, "kiv_user_dcmd: ctl %u opcode 0x%02x len %u", unsigned(r.controller), r.command[0], r.data_len);
  if (uint32_t sent = live->old_cmd(*d, d->area, r.data_len)) {
    desc_give(d);
    return send_failure(sent, st::kUserCmdSendFailed);
  }
  kiv_pollwait(*d);
  proto::put_u16le(req.record.data() + 14, d->status);
  copy_out(req, r.direction, *d, r.data_len);
  desc_give(d);
  return st::kOk;
}

uint32_t h_user_cdb(Request &req) {
  proto::UserCdb r;
  proto::decode_fields(std::span<const uint8_t>(req.record), r);
  CtlEntry *live = kiv_find_ctp_given_ctlnum(r.controller);
  if (!live) return st::kCdbNoController;
  const CtlEntry ctl = ctl_copy(*live);
  // The controller's values are counts, so a channel, target or LUN equal to its count is already
  // out of range.
  if (r.channel >= ctl.phys_channels) return st::kCdbBadChannel;
  if (r.target >= ctl.max_targets) return st::kCdbBadTarget;
  if (r.lun >= ctl.luns) return st::kCdbBadLun;
  if (r.data_len > kCdbLimit || r.data_len > kScsiDataSize) return st::kUserCdbTooBig;
  if (!data_available(req, r.direction, r.data_len))
    return r.direction == proto::kDirToDevice ? st::kUserCdbCopyIn : st::kUserCdbCopyOut;
  CdbOutcome o = run_cdb(req, r, *live, false, st::kNoDescriptorUserCdb);
  // Only a failed send is translated; the no-descriptor status and 0 pass unchanged.
  return o.send_failed ? send_failure(o.status, st::kUserCdbSendFailed) : o.status;
}

uint32_t h_osi_cdb(Request &req) {
  proto::UserCdb r;
  proto::decode_fields(std::span<const uint8_t>(req.record), r);
  // Size and data are checked before the controller is looked up, so an oversized request for an
  // unknown controller reports the size.
  if (r.data_len > kCdbLimit || r.data_len > kScsiDataSize) return st::kOsiCdbTooBig;
  if (!data_available(req, r.direction, r.data_len))
    return r.direction == proto::kDirToDevice ? st::kOsiCdbCopyIn : st::kOsiCdbCopyOut;
  CtlEntry *live = kiv_find_ctp_given_ctlnum(r.controller);
  if (!live) return st::kOsiBadController;
  CdbOutcome o = run_cdb(req, r, *live, true, st::kNoDescriptorOsiCdb);
  if (o.send_failed) dbg_pr(DBG_REQUEST, "kiv_user_osicdb: send failed 0x%x", o.status);
  // Whatever the cause, the caller gets one send-failure status; the actual result is only in the
  // debug log.
  return o.send_failed ? uint32_t(st::kOsiCdbSendFailed) : o.status;
}

uint32_t h_user_ncmd(Request &req) {
  proto::UserNcmd r;
  proto::decode_fields(std::span<const uint8_t>(req.record), r);
  CtlEntry *live = kiv_find_ctp_given_ctlnum(r.uncmd_ControllerNo);
  if (!live) return st::kNcmdNoController;
  const CtlEntry ctl = ctl_copy(*live);
  if (!(ctl.flags & kCtlNewInterface)) return st::kNotNewInterface;
  const bool external = is_external_type(ctl.type_code);
  const uint32_t size = r.uncmd_DataSize;
  // Tested before the general limit, so an internal controller gets its own status above 32768
  // bytes, while an external one may go on to 40960 if its buffer allows.
  if (size > kNcmdInternalLimit && !external) return st::kNcmdTooBigInternal;
  if (size > kNcmdLimit || size > (external ? kNcmdExternalDataSize : kNcmdInternalDataSize)) return st::kNcmdTooBig;
  const uint8_t dir = r.uncmd_Direction;
  if (!data_available(req, dir, size)) return dir == proto::kDirToDevice ? st::kNcmdCopyIn : st::kNcmdCopyOut;

  CmdDesc *d = desc_take_passthru(external);
  if (!d) return st::kNoPassthruBlock;
  copy_in(req, dir, *d, size);
  d->mailbox = r.uncmd_Mailbox;
  // Follows the mailbox copy, so the checked size and the direction byte replace whatever the
  // caller put in bytes 3 to 7.
  proto::put_u32le(&d->mailbox[4], size);
  // Every direction other than to-device gets 0x10, including requests that move no data.
  d->mailbox[3] = dir == proto::kDirToDevice ? 0 : 0x10;
  // Set before ncmd, as status and sense are read straight after it returns, with no separate
  // wait.
  d->sync = true;
  desc_route(*d, *live);
  dbg_pr(DBG_REQUEST, "kiv_user_ndcmd: ctl %u sub-code %u size %u dir %u", unsigned(r.uncmd_ControllerNo),
         unsigned(d->mailbox[21]), size, unsigned(dir));
  uint32_t sent = live->ncmd(*d, d->area, size);
  if (sent) {
    desc_give(d);
    // Folds a result with top byte 0xFF into the 0xD000 range by its low 12 bits: 0xFF000123
    // becomes 0xD123. Other results pass unchanged.
    return (sent >> 24) == 0xFF ? 0xD000 + (sent & 0xFFF) : sent;
  }
  proto::put_u16le(req.record.data() + 14, d->status);
  proto::put_u32le(req.record.data() + 16, d->sense_word);
  copy_out(req, dir, *d, size);
  desc_give(d);
  return st::kOk;
}

// The two requests below take no descriptor here; kiv_vqrc_dcmd works on the record directly and
// its result is the status.
uint32_t h_vqrc_get_controller_info(Request &req) {
  return kiv_vqrc_dcmd(proto::VQRCIOC_GETCONTROLLERINFO, req.record);
}

uint32_t h_vqrc_get_driver_version(Request &req) { return kiv_vqrc_dcmd(proto::VQRCIOC_GETDRIVERVERSION, req.record); }

} // namespace kiv
