// The controller pass-through requests: an old-interface command
// (QRCIOC_USER_CMD), a SCSI command through the controller
// (QRCIOC_USER_CDB) or on the OS path (QRCIOC_OSI_CDB), and a
// new-interface command (QRCIOC_USER_NCMD); and the two requests passed to
// the kernel array driver.
//
// Every length is checked against the request's data area and against the
// data that arrived before anything is copied or sent; a refusal sends no
// command and keeps no descriptor. Data moves only in direction 1 (back to
// the caller) or 2 (to the controller); a pointer field of 0 means no data
// arrived, so a length with it cannot be copied.
#pragma once

#include <cstdint>

#include "driver/dispatcher.h"

namespace kiv {

// `kiv_user_dcmd`. 0 (the command's status in byte 14); 0xF121 unknown
// controller; 0xF20F not an external controller; 0xF1AD host adapter;
// 0xF25E length above 35840 or the 6904-byte area; 0xF1B7 / 0xF1B9 data
// that cannot be copied in / out; 0xF186 no descriptor; the slot's refusal
// (0xF1AC opcode 0x10, 0xF0C2 send failed), or 0xF1B8 for another send
// failure.
uint32_t h_user_cmd(Request &req);

// `kiv_user_cdb`. 0 (status in bytes 18-19, the block's transfer length,
// sense length, sense and SCSI status filled); 0xF11D unknown controller;
// 0xF11E channel, 0xF11F target, 0xF120 LUN beyond the controller's;
// 0xF25B length above 0x8000 or the 4096-byte area; 0xF1B2 / 0xF1B4 copy
// in / out; 0xF184 no descriptor; the slot's refusal (0xF215 internal
// controller, 0xF0C3 send failed), or 0xF1B3.
uint32_t h_user_cdb(Request &req);

// `kiv_user_osicdb`. As h_user_cdb without the address checks: 0xF150
// unknown controller; 0xF25C length; 0xF1B5 / 0xF1B6 copy in / out; 0xF185
// no descriptor; 0xF0C4 when the OS path refused (a channel other than 0,
// an internal controller) or the send failed.
uint32_t h_osi_cdb(Request &req);

// `kiv_user_ndcmd`. 0 (uncmd_CmdStatus and uncmd_SenseWord filled, even
// when the command's own status is not 0); 0xF12A unknown controller;
// 0xF214 no new interface; 0xF25F above 32768 to a controller not external;
// 0xF260 above 40960 or the data area (12288 internal, 15096 external);
// 0xF1BA / 0xF1BC copy in / out; 0xF196 no pass-through block; the slot's
// refusal; 0xD000 + the low 12 bits of a platform failure.
uint32_t h_user_ncmd(Request &req);

// `kiv_vqrcioc_getcontrollerinfo`, `kiv_vqrcioc_getdriverversion`: the
// record goes to the kernel array driver through the platform layer, which
// leaves the kernel's result in word 0. The platform's status.
uint32_t h_vqrc_get_controller_info(Request &req);
uint32_t h_vqrc_get_driver_version(Request &req);

} // namespace kiv
