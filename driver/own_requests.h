// Handlers of the requests the dispatcher answers from the daemon's own
// state: version, time, system information, event and ring counts, trace
// interval, OS parameters, controller information, initialisation status
// and the host-adapter request. Each returns its status (see dispatcher.h).
#pragma once

#include <cstdint>

#include "driver/dispatcher.h"

namespace kiv {

uint32_t h_get_driver_version(Request &req);  // 0
uint32_t h_get_systime(Request &req);         // 0 (also QRCIOC_STARTHWCLK)
uint32_t h_get_sysinfo(Request &req);         // 0
uint32_t h_get_event_count(Request &req);     // 0
uint32_t h_get_badblock_count(Request &req);  // 0
uint32_t h_get_reqsense_count(Request &req);  // 0
uint32_t h_set_trace_interval(Request &req);  // 0, 0xF27B (0), 0xF25A (256 or more)
uint32_t h_config_osi_param(Request &req);    // 0
uint32_t h_get_controller_info(Request &req); // 0, 0xF11C (both forms)
uint32_t h_sysdev_init_status(Request &req);  // 0, 0xF11B, 0xF23A
uint32_t h_hba_ioctl(Request &req);           // 0xF22B

// The device-state translation of new-interface physical devices:
// 0x00->0x00, 0x02->0x00, 0x82->0x03, 0x03->0x82, 0x10->0x01, else 0x21.
uint8_t devstate_translate(uint8_t state);

} // namespace kiv
