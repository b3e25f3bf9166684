// Where the controller scans hand over to the device tables (physical and
// logical device records, the device scans and the device recount). Until
// the device-table module exists, devtable_standins.cpp answers each step:
// the walks' pages are kept nowhere, the tables are empty, the device scan
// goes straight to the scan clean-up and the recount does nothing. The
// device-table module defines these functions in its own files and removes
// devtable_standins.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "driver/cmd_desc.h"
#include "driver/ctl_entry.h"

namespace kiv {

struct DevAddr {
  uint8_t channel = 0, target = 0, lun = 0;
  auto operator<=>(const DevAddr &) const = default;
};

// `kiv_updatelogdrives`: one page of the logical-drive walk (new-interface
// sub-opcode 3, the drive's number at page byte 12). The page is the
// descriptor's data area: the bytes the reply did not fill read 0.
void kiv_updatelogdrives(CtlEntry &ctl, std::span<const uint8_t> page);
// `kiv_updatephysicaldrives`: one page of the physical-device walk
// (sub-opcode 5, the device's channel, target and LUN at page bytes 1-3).
void kiv_updatephysicaldrives(CtlEntry &ctl, std::span<const uint8_t> page);

// The logical-drive check: the numbers of the controller's logical device
// records, and the step that marks one gone (its ld_Status set to 0).
std::vector<uint16_t> logdev_numbers(const CtlEntry &ctl);
void logdev_mark_gone(const CtlEntry &ctl, uint16_t number);
// The physical-device check: the addresses of the controller's physical
// device records, and the step that marks one absent (present = 0).
std::vector<DevAddr> physdev_addresses(const CtlEntry &ctl);
void physdev_mark_gone(const CtlEntry &ctl, DevAddr address);

// What the controller scan continues with once every controller was
// scanned (`kiv_ctlscandone`): the physical-device scan, or the
// physical-device state scan when state_only. The chain ends by calling
// kiv_scan_cleanup (ctl_scan.h) with the same descriptor.
void kiv_device_scan(CmdDesc &scan, bool state_only);

// The device recount the scan clean-up runs: refreshes each entry's device
// counts (physdevs ... enclosures) under the driver lock.
void kiv_device_recount();

} // namespace kiv
