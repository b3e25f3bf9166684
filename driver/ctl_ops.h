// The controllers' operation slots and the paths a command descriptor is
// sent on. Every slot routes by the entry's raw controller number.
//
//   slot            internal controller                   external controller
//   old command     kiv_qrc_dcmd: 0xF216                   kiv_s2s_dcmd: 0x20 form over SCSI
//   SCSI command    kiv_qrc_scdb: 0xF215                   kiv_s2s_scdb: 0x21 form over SCSI
//   new interface   kiv_qrc_ndcmd (FSI firmware),          kiv_s2s_ndcmd: the 0x22 form
//                   else the old-command stub
//
// Sends are synchronous: a slot returns once the command has completed.
// Result of a slot: 0 with the command's status in the descriptor; a
// daemon status when it refused (nothing sent); a platform status
// 0xFF0000xx when the send never reached the controller.
#pragma once

#include <cstdint>
#include <span>

#include "driver/cmd_desc.h"
#include "driver/ctl_entry.h"

namespace kiv {

// Installs the slots of an internal (fsi: takes new-interface commands) or
// an external entry.
void ctl_install_internal_slots(CtlEntry &e, bool fsi);
void ctl_install_external_slots(CtlEntry &e);

// Internal stubs: log "kiv_qrc_dcmd called" / "kiv_qrc_scdb called" and
// return 0xF216 / 0xF215.
uint32_t kiv_qrc_dcmd(CmdDesc &d, uint8_t *data, uint32_t length);
uint32_t kiv_qrc_scdb(CmdDesc &d, uint8_t *data, uint32_t length);
// The spare slot: 0xF225 (nothing installs it).
uint32_t kiv_spare_cmd(CmdDesc &d, uint8_t *data, uint32_t length);

// New-interface command to an internal controller through the kernel
// array driver. The descriptor's status is the low 16 bits of the packed
// completion status (0x8106 for a busy controller; 0x8105 for a failure
// whose packed status carries none), its sense word the residue.
uint32_t kiv_qrc_ndcmd(CmdDesc &d, uint8_t *data, uint32_t length);
// New-interface command to an external controller, parameters adjusted for
// the SCSI form; status as kiv_qrc_ndcmd.
uint32_t kiv_s2s_ndcmd(CmdDesc &d, uint8_t *data, uint32_t length);
// Old-interface command (descriptor's old_opcode, old_cmd) relayed to an
// external controller. 0xF1AC for opcode 0x10; 0xF0C2 when the send failed.
// The descriptor's status is the controller's status (bit 15 clear) for a
// refusal with sense key 9, else the SCSI status.
uint32_t kiv_s2s_dcmd(CmdDesc &d, uint8_t *data, uint32_t length);
// SCSI command (descriptor's block) relayed to a device behind an external
// controller. 0xF0C3 when the send failed; status as kiv_s2s_dcmd.
uint32_t kiv_s2s_scdb(CmdDesc &d, uint8_t *data, uint32_t length);

// Sends the descriptor's SCSI block on the OS path: the SCSI generic device
// of its controller, under the pass-through lock. The block gets the
// transfer length moved, the SCSI status and the sense; the descriptor's
// status is the SCSI status. 0; 0xF150 (logged "kiv_osi_scdb: bad
// controller #") for an unknown controller, a channel other than 0 or a
// controller without a SCSI generic path; 0xFF0000xx when the send failed.
uint32_t kiv_osi_scdb(CmdDesc &d, uint8_t *data, uint32_t length);

// `kiv_ndcmd`: routes the descriptor to the entry, marks it a new-interface
// command and sends it with the descriptor's data area (2808 bytes). The
// slot's result.
uint32_t kiv_ndcmd(CtlEntry &ctl, CmdDesc &d);

// A fresh new-interface block on the descriptor: opcode 0x20, control 0x10
// (data from the controller), the sub-opcode in byte 21 and the device
// address in bytes 16 (LUN), 17 (target) and 18 (channel byte); the rest 0.
void ndcmd_block(CmdDesc &d, uint8_t sub_code, uint8_t lun = 0, uint8_t target = 0, uint8_t channel_byte = 0);

// One device command of the scans: the data area cleared, a fresh block
// (ndcmd_block), status and sense word cleared, then kiv_ndcmd. The send's
// result (0: sent; the command's status is then in d.status).
uint32_t kiv_ndcmd_device(CtlEntry &ctl, CmdDesc &d, uint8_t sub_code, uint8_t lun, uint8_t target,
                          uint8_t channel_byte);

// Send old-interface command / Send SCSI command: route to the entry and
// call its slot with the data area (the SCSI send sets flags 0x91, the
// channel-and-target byte and sense length 64 first).
uint32_t kiv_send_dcmd(CtlEntry &ctl, CmdDesc &d);
uint32_t kiv_send_scdb(CtlEntry &ctl, CmdDesc &d);

// `kiv_vqrc_dcmd`: the kernel array driver's requests
// VQRCIOC_GETCONTROLLERINFO (304-byte record, controller in byte 17) and
// VQRCIOC_GETDRIVERVERSION (16 bytes), sent through the platform layer:
// its status (the kernel's own result lands in record word 0). 0xF216
// (logged "kiv_vqrc_dcmd") for any other code; 0xFF000001 for a record
// shorter than the code's.
uint32_t kiv_vqrc_dcmd(uint32_t code, std::span<uint8_t> record);

} // namespace kiv
