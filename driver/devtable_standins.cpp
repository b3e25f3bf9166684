// Stand-ins for the device-table steps of devtable_seam.h, until the
// device-table module replaces this file.
#include "driver/ctl_scan.h"
#include "driver/dbg_log.h"
#include "driver/devtable_seam.h"

namespace kiv {

void kiv_updatelogdrives(CtlEntry &, std::span<const uint8_t>) {}
void kiv_updatephysicaldrives(CtlEntry &, std::span<const uint8_t>) {}

std::vector<uint16_t> logdev_numbers(const CtlEntry &) { return {}; }
void logdev_mark_gone(const CtlEntry &, uint16_t) {}
std::vector<DevAddr> physdev_addresses(const CtlEntry &) { return {}; }
void physdev_mark_gone(const CtlEntry &, DevAddr) {}

void kiv_device_scan(CmdDesc &scan, bool state_only) {
  dbg_pr(DBG_SCAN, "device %s scan: no device tables", state_only ? "state" : "");
  kiv_scan_cleanup(scan);
}

void kiv_device_recount() {}

} // namespace kiv
