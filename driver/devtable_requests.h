// Handlers of the device-table requests: one physical or logical device by
// address, by index or at-or-after an address, the counter resets, the
// cabinet lookup, the per-controller and per-channel sums, and the
// logical-drive initialisation requests. A failure writes only its status.
#pragma once

#include <cstdint>

#include "driver/dispatcher.h"

namespace kiv {

// QRCIOC_GETPHYSDEVSTAT: 0xF10E no device in use at the address.
uint32_t h_get_physdev_stat(Request &req);
// QRCIOC_GETPHYSDEVSTATBYINX: 0xF10F index not below the count; 0xF110 none there.
uint32_t h_get_physdev_stat_by_index(Request &req);
// QRCIOC_RESETPHYSDEVSTAT: 0xF112 no device in use at the address.
uint32_t h_reset_physdev_stat(Request &req);
// QRCIOC_RESETALLPHYSDEVSTAT: 0.
uint32_t h_reset_all_physdev_stat(Request &req);
// QRCIOC_GETCABINETSTAT: 0xF11C no enclosure device with that address and byte 37.
uint32_t h_get_cabinet_stat(Request &req);
// QRCIOC_GETPHYSDEVINFOVALID: 0xF111 no device at or after the address.
uint32_t h_get_physdev_info_valid(Request &req);
// QRCIOC_GETLOGDEVSTAT: 0xF113.
uint32_t h_get_logdev_stat(Request &req);
// QRCIOC_GETLOGDEVSTATBYINX: 0xF114 index not below the count; 0xF115 none there.
uint32_t h_get_logdev_stat_by_index(Request &req);
// QRCIOC_RESETLOGDEVSTAT: 0xF116.
uint32_t h_reset_logdev_stat(Request &req);
// QRCIOC_RESETALLLOGDEVSTAT: 0.
uint32_t h_reset_all_logdev_stat(Request &req);
// QRCIOC_GETLOGDEVINFOVALID: 0xF11C no logical drive at or after the number.
uint32_t h_get_logdev_info_valid(Request &req);
// QRCIOC_GETCTLPHYSDEVSTAT, QRCIOC_GETCHANPHYSDEVSTAT: 0xF117 controller
// not below the count.
uint32_t h_get_ctl_physdev_stat(Request &req);
// QRCIOC_GETCTLSYSDEVSTAT: 0xF118.
uint32_t h_get_ctl_sysdev_stat(Request &req);
// QRCIOC_SYSDEVINITSTART: 0xF119 no such logical drive, 0xF124 no such
// controller, 0xF210 the controller initialises its drives itself.
uint32_t h_sysdev_init_start(Request &req);
// QRCIOC_SYSDEVINITSTOP: 0xF11A no such logical drive, 0xF211.
uint32_t h_sysdev_init_stop(Request &req);

} // namespace kiv
