// kivserv's command handlers. Each reads its request in the connection's
// buffer, sends its driver requests, builds the reply in place, sets
// kh_Status and returns the reply length (16 for a bare status reply).
// The command table (command_table.cpp) ties them to their codes and rights.
//
// General rules: a driver status other than 0 becomes kh_Status with a
// bare 16-byte reply; bytes a reply does not name keep what the client
// sent (zero beyond the request).
#pragma once

#include <cstdint>
#include <span>

#include "server/connection.h"

namespace kivserv {

// A successful reply: kh_Status 0, the given length.
uint32_t ok_reply(Connection &conn, uint32_t length);

// The whole message buffer, request and room for the reply.
inline std::span<uint8_t> message(Connection &conn) { return {conn.msg(), kMessageBufferSize}; }

// ---- Information (info_handlers.cpp).
uint32_t h_controller_list(Connection &conn);        // 1
uint32_t h_controller_info(Connection &conn);        // 2
uint32_t h_physdev_info(Connection &conn);           // 3
uint32_t h_logdev_info(Connection &conn);            // 4
uint32_t h_physdev_stats(Connection &conn);          // 5
uint32_t h_logdev_stats(Connection &conn);           // 6
uint32_t h_driver_version(Connection &conn);         // 22
uint32_t h_ctl_sysdev_stats(Connection &conn);       // 34
uint32_t h_ctl_physdev_stats(Connection &conn);      // 35
uint32_t h_chan_physdev_stats(Connection &conn);     // 36
uint32_t h_controller_info_new(Connection &conn);    // 47
uint32_t h_server_info(Connection &conn);            // 49

// ---- Device commands (device_handlers.cpp).
uint32_t h_set_device_state(Connection &conn);       // 7-11
uint32_t h_consistency_check(Connection &conn);      // 14
uint32_t h_cancel_consistency_check(Connection &conn); // 15
uint32_t h_rebuild(Connection &conn);                // 16
uint32_t h_cancel_rebuild(Connection &conn);         // 17

// ---- Long operations: progress, rebuild rate, initialisation (longop_handlers.cpp).
uint32_t h_rebuild_status(Connection &conn);         // 13
uint32_t h_get_rebuild_rate(Connection &conn);       // 18
uint32_t h_set_rebuild_rate(Connection &conn);       // 19
uint32_t h_init_start(Connection &conn);             // 37
uint32_t h_init_stop(Connection &conn);              // 38
uint32_t h_init_status(Connection &conn);            // 39

// ---- Scans and statistics resets (reset_handlers.cpp).
uint32_t h_scan_devices(Connection &conn);           // 12
uint32_t h_reset_physdev_errors(Connection &conn);   // 26
uint32_t h_reset_all_physdev_errors(Connection &conn); // 27
uint32_t h_reset_physdev_stats(Connection &conn);    // 28
uint32_t h_reset_all_physdev_stats(Connection &conn); // 29
uint32_t h_reset_sysdev_errors(Connection &conn);    // 30
uint32_t h_reset_all_sysdev_errors(Connection &conn); // 31
uint32_t h_reset_sysdev_stats(Connection &conn);     // 32
uint32_t h_reset_all_sysdev_stats(Connection &conn); // 33
uint32_t h_scan_sysdevs(Connection &conn);           // 40

// ---- Event, bad-block and request-sense rings (ring_handlers.cpp).
uint32_t h_event_count(Connection &conn);            // 24
uint32_t h_event_info(Connection &conn);             // 25
uint32_t h_badblock_count(Connection &conn);         // 42
uint32_t h_badblock_info(Connection &conn);          // 43
uint32_t h_reqsense_count(Connection &conn);         // 44
uint32_t h_reqsense_info(Connection &conn);          // 45

// ---- Pass-through (remote_ioctl.cpp, passthru_handlers.cpp).
uint32_t remoteioctl(Connection &conn);              // 46
uint32_t kiv_qrc_ncmd(Connection &conn);             // 48
uint32_t kiv_ioctl(Connection &conn);                // 21
uint32_t kiv_qrc_cdb(Connection &conn);              // 20
uint32_t kiv_hba_cmd(Connection &conn);              // 41

} // namespace kivserv
