// The steps of the walk over a controller's physical devices (new-interface
// sub-opcode 5), shared by the controller scan and the device-state scan:
// the address each command names and each reply page names, and the
// address the walk goes on with.
#pragma once

#include <cstdint>

#include "driver/cmd_desc.h"
#include "driver/ctl_entry.h"
#include "driver/devtable_seam.h"

namespace kiv {

// How a controller's walk moves on.
struct WalkRules {
  bool wide = false; // targets beyond 15 on a channel (types 29, 36, 98-109)
  bool luns = false; // the command reaches the controller with its LUN (the
                     // kernel path carries the whole block; the SCSI form of
                     // sub-opcode 5 carries only channel and target)
};
WalkRules walk_rules(const CtlEntry &ctl);

// The channel byte of a device command: the controller's number * 8 plus
// the channel (0-7).
uint8_t device_channel_byte(const CtlEntry &ctl, uint8_t channel);

// The device a reply page names (page bytes 1-3: channel, target, LUN).
DevAddr page_address(const CmdDesc &d);

// The address after got: where the LUN reaches the controller, got's next
// LUN (the controller answers with the next device at or after it, on a
// later target once the LUNs of got's target are done) up to LUN 255; else
// the next target, and on a narrow controller the next channel after
// target 15. False where the walk ends; end then says where ("target 255",
// "channel 7") and next is left as it was.
bool next_walk_address(DevAddr got, WalkRules rules, DevAddr &next, const char *&end);

// True for the one failure that ends a device walk as complete: the
// controller's answer that no device lies at or after the address asked
// (the command's status masked, as new-interface statuses keep bit 15).
// Any other failure leaves the walk incomplete.
bool walk_end_status(uint16_t status);

} // namespace kiv
