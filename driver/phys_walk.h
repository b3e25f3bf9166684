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

// Controllers that take targets beyond 15 on a channel.
bool wide_targets(uint8_t type);

// The channel byte of a device command: the controller's number * 8 plus
// the channel (0-7).
uint8_t device_channel_byte(const CtlEntry &ctl, uint8_t channel);

// The device a reply page names (page bytes 1-3: channel, target, LUN).
DevAddr page_address(const CmdDesc &d);

// The address after got: its next LUN while got names a LUN, else the next
// target, and on a narrow controller the next channel after target 15.
// False where the walk ends; end then says where ("LUN 255",
// "target 255", "channel 7") and next is left as it was.
bool next_walk_address(DevAddr got, bool wide, DevAddr &next, const char *&end);

} // namespace kiv
