/*
 * Decides, for each client command code, which handler serves it and whether the connection may
 * run it now. The request must already be in the connection's buffer, because two entries are
 * judged by a byte of the request itself. The code goes through find_command, and the result, null
 * included, goes to check_rights, which weighs it against the connection's signed_on and admin
 * flags; the entry's handler may run only when that gives 0. Any other value is a status that
 * status_reply can write over the request as the whole answer.
 */
#include "server/command_table.h"

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"
#include "protocol/status.h"
#include "server/handlers.h"
#include "server/login.h"

namespace kivserv {

namespace {

using namespace proto;

// Old-interface command frame (21): the error-log read.
constexpr uint8_t kOpcodeReadErrorLog = 0xD4;

// Controller pass-through frame (48): sub-opcodes that set the controller to work.
constexpr uint8_t kSubOpStartDiscovery = 129; // VQRCIOCTL_STARTDISCOVERY
constexpr uint8_t kSubOpLocateDevice = 148;   // VQRCIOCTL_LOCATEDEVICE

// The buffer beyond the request is zero, so a request too short to hold
// the byte reads it as 0.
bool reads_error_log(const Connection &c) { return c.msg()[kQrcCmdOpcode] == kOpcodeReadErrorLog; }

// Before sign-on the controller may not be set to work.
bool sets_controller_to_work(const Connection &c) {
  // Read without a look at request_length, so this relies on the zero fill behind the request: a
  // short request gives 0, which is neither 129 nor 148. Without that fill, a byte left from an
  // earlier message could decide the right.
  uint8_t sub = c.msg()[kNcmdSubOpcode];
  return sub == kSubOpStartDiscovery || sub == kSubOpLocateDevice;
}
// Inverted because serves_unsigned answers true for "may run". Unlike reads_error_log, which
// admits one opcode, this holds back two and lets every other value past the check, so a further
// sub-opcode that needs sign-on must be added to sets_controller_to_work.
bool ncmd_serves_unsigned(const Connection &c) { return !sets_controller_to_work(c); }

// Short forms that keep the table's right column narrow. U is the right that the header's legend
// marks with '-'.
constexpr Right S = Right::kBeforeSignOn;
constexpr Right U = Right::kSignedOn;
constexpr Right A = Right::kAdmin;

// clang-format off
const CommandEntry kCommands[] = {
    {KIVS_GET_CONTROLLER_LIST,       "KIVS_GET_CONTROLLER_LIST",       S, nullptr, h_controller_list},
    {KIVS_GET_CONTROLLER_INFO,       "KIVS_GET_CONTROLLER_INFO",       S, nullptr, h_controller_info},
    {KIVS_GET_PHYS_DEVICE_INFO,      "KIVS_GET_PHYS_DEVICE_INFO",      U, nullptr, h_physdev_info},
    {KIVS_GET_LOG_DEVICE_INFO,       "KIVS_GET_LOG_DEVICE_INFO",       U, nullptr, h_logdev_info},
    {KIVS_GET_PHYS_DEVICE_STATS,     "KIVS_GET_PHYS_DEVICE_STATS",     U, nullptr, h_physdev_stats},
    {KIVS_GET_LOG_DEVICE_STATS,      "KIVS_GET_LOG_DEVICE_STATS",      U, nullptr, h_logdev_stats},
    {KIVS_MAKE_PHYS_DEV_OFFLINE,     "KIVS_MAKE_PHYS_DEV_OFFLINE",     A, nullptr, h_set_device_state},
    {KIVS_MAKE_PHYS_DEV_ONLINE,      "KIVS_MAKE_PHYS_DEV_ONLINE",      A, nullptr, h_set_device_state},
    {KIVS_MAKE_PHYS_DEV_HOTSPARE,    "KIVS_MAKE_PHYS_DEV_HOTSPARE",    A, nullptr, h_set_device_state},
    {KIVS_MAKE_PHYS_DEV_WARMSPARE,   "KIVS_MAKE_PHYS_DEV_WARMSPARE",   A, nullptr, h_set_device_state},
    {KIVS_MAKE_PHYS_DEV_ACTIVESPARE, "KIVS_MAKE_PHYS_DEV_ACTIVESPARE", A, nullptr, h_set_device_state},
    {KIVS_SCAN_DEVICES,              "KIVS_SCAN_DEVICES",              U, nullptr, h_scan_devices},
    {KIVS_GET_REBUILD_STATUS,        "KIVS_GET_REBUILD_STATUS",        U, nullptr, h_rebuild_status},
    {KIVS_DO_CONSISTENCY_CHECK,      "KIVS_DO_CONSISTENCY_CHECK",      A, nullptr, h_consistency_check},
    {KIVS_CANCEL_CONSISTENCY_CHECK,  "KIVS_CANCEL_CONSISTENCY_CHECK",  A, nullptr, h_cancel_consistency_check},
    {KIVS_DO_REBUILD,                "KIVS_DO_REBUILD",                A, nullptr, h_rebuild},
    {KIVS_CANCEL_REBUILD,            "KIVS_CANCEL_REBUILD",            A, nullptr, h_cancel_rebuild},
    {KIVS_GET_REBUILD_RATE,          "KIVS_GET_REBUILD_RATE",          U, nullptr, h_get_rebuild_rate},
    {KIVS_SET_REBUILD_RATE,          "KIVS_SET_REBUILD_RATE",          A, nullptr, h_set_rebuild_rate},
    // 20, 41 and 46: the administrator right is needed only for some
    // requests; their handlers decide.
    {KIVS_QRC_CDB,                   "KIVS_QRC_CDB",                   U, nullptr, kiv_qrc_cdb},
    {KIVS_QRC_CMD,                   "KIVS_QRC_CMD",                   S, reads_error_log, kiv_ioctl},
    {KIVS_GET_DRIVER_VERSION,        "KIVS_GET_DRIVER_VERSION",        U, nullptr, h_driver_version},
    {KIVS_LOGIN_PASSWD,              "KIVS_LOGIN_PASSWD",              S, nullptr, handle_login},
    {KIVS_EVENT_COUNT,               "KIVS_EVENT_COUNT",               U, nullptr, h_event_count},
    {KIVS_EVENT_INFO,                "KIVS_EVENT_INFO",                U, nullptr, h_event_info},
    {KIVS_RESET_PHYSDEV_ERRORS,      "KIVS_RESET_PHYSDEV_ERRORS",      U, nullptr, h_reset_physdev_errors},
    {KIVS_RESET_ALLPHYSDEV_ERRORS,   "KIVS_RESET_ALLPHYSDEV_ERRORS",   U, nullptr, h_reset_all_physdev_errors},
    {KIVS_RESET_PHYSDEV_STATS,       "KIVS_RESET_PHYSDEV_STATS",       U, nullptr, h_reset_physdev_stats},
    {KIVS_RESET_ALLPHYSDEV_STATS,    "KIVS_RESET_ALLPHYSDEV_STATS",    U, nullptr, h_reset_all_physdev_stats},
    {KIVS_RESET_SYSDEV_ERRORS,       "KIVS_RESET_SYSDEV_ERRORS",       U, nullptr, h_reset_sysdev_errors},
    {KIVS_RESET_ALLSYSDEV_ERRORS,    "KIVS_RESET_ALLSYSDEV_ERRORS",    U, nullptr, h_reset_all_sysdev_errors},
    {KIVS_RESET_SYSDEV_STATS,        "KIVS_RESET_SYSDEV_STATS",        U, nullptr, h_reset_sysdev_stats},
    {KIVS_RESET_ALLSYSDEV_STATS,     "KIVS_RESET_ALLSYSDEV_STATS",     U, nullptr, h_reset_all_sysdev_stats},
    {KIVS_GET_CTL_SYSDEV_STATS,      "KIVS_GET_CTL_SYSDEV_STATS",      U, nullptr, h_ctl_sysdev_stats},
    {KIVS_GET_CTL_PHYSDEV_STATS,     "KIVS_GET_CTL_PHYSDEV_STATS",     U, nullptr, h_ctl_physdev_stats},
    {KIVS_GET_CHAN_PHYSDEV_STATS,    "KIVS_GET_CHAN_PHYSDEV_STATS",    U, nullptr, h_chan_physdev_stats},
    {KIVS_SYSDEV_INITSTART,          "KIVS_SYSDEV_INITSTART",          A, nullptr, h_init_start},
    {KIVS_SYSDEV_INITSTOP,           "KIVS_SYSDEV_INITSTOP",           A, nullptr, h_init_stop},
    {KIVS_SYSDEV_INITSTATUS,         "KIVS_SYSDEV_INITSTATUS",         U, nullptr, h_init_status},
    {KIVS_SCAN_SYSDEVS,              "KIVS_SCAN_SYSDEVS",              U, nullptr, h_scan_sysdevs},
    {KIVS_HBA_CMD,                   "KIVS_HBA_CMD",                   U, nullptr, kiv_hba_cmd},
    {KIVS_GET_BADBLOCK_COUNT,        "KIVS_GET_BADBLOCK_COUNT",        U, nullptr, h_badblock_count},
    {KIVS_GET_BADBLOCK_INFO,         "KIVS_GET_BADBLOCK_INFO",         U, nullptr, h_badblock_info},
    {KIVS_GET_REQSENSE_COUNT,        "KIVS_GET_REQSENSE_COUNT",        U, nullptr, h_reqsense_count},
    {KIVS_GET_REQSENSE_INFO,         "KIVS_GET_REQSENSE_INFO",         U, nullptr, h_reqsense_info},
    {KIVS_REMOTEIOCTL,               "KIVS_REMOTEIOCTL",               U, nullptr, remoteioctl},
    {KIVS_GET_CONTROLLER_INFO_NEW,   "KIVS_GET_CONTROLLER_INFO_NEW",   S, nullptr, h_controller_info_new},
    {KIVS_QRC_NCMD,                  "KIVS_QRC_NCMD",                  S, ncmd_serves_unsigned, kiv_qrc_ncmd},
    {KIVS_GET_SERVER_INFO,           "KIVS_GET_SERVER_INFO",           S, nullptr, h_server_info},
};
// clang-format on
static_assert(std::size(kCommands) == kKivsLastCommand);

} // namespace

// The span views a static array, so it and pointers to its entries stay valid for the life of the
// process. The assertion on the table compares only the number of rows; a repeated or misplaced
// code would still compile, so keep row i at code i + 1.
std::span<const CommandEntry> command_table() { return kCommands; }

// Searches by the code field, not by position, so a table passed in may be partial or in another
// order; with duplicates the first row wins. The result points into the caller's table and must
// not outlive it.
const CommandEntry *find_command(std::span<const CommandEntry> table, uint8_t code) {
  for (const CommandEntry &e : table)
    if (e.code == code) return &e;
  // An ordinary outcome, for example for code 0 or 50 with the full table; check_rights accepts
  // the null.
  return nullptr;
}

uint16_t check_rights(const CommandEntry *entry, const Connection &conn) {
  // Before sign-on, an unknown code gets the same status as a command that needs sign-on, so the
  // reply does not tell which codes exist. The null test must stay ahead of the read of
  // entry->right.
  if (!conn.signed_on) {
    if (!entry || entry->right != Right::kBeforeSignOn) return status::kLoginRequired;
    // Only kBeforeSignOn entries get this far, so a predicate on any other entry would have no
    // effect. Code 21 with opcode 0xD4 passes; with another opcode it gets 0xF09C.
    if (entry->serves_unsigned && !entry->serves_unsigned(conn)) return status::kLoginRequired;
    return 0;
  }
  // Must precede the next test, which dereferences entry.
  if (!entry) return status::kCommandNotImpl;
  // After sign-on the predicate is no longer asked: code 48 with sub-opcode 129 passes here for
  // any signed-on user. Code 7, a kAdmin entry, gives 0xF080 unless admin is set.
  if (entry->right == Right::kAdmin && !conn.admin) return status::kNotSuperUser;
  return 0;
}

// Overwrites just the two status bytes, low byte first, and leaves the rest of the header as the
// request had it. The length goes back to the caller as the return value and is not stored in the
// message here.
uint32_t status_reply(Connection &conn, uint16_t code) {
  put_u16le(conn.msg() + kKhStatus, code);
  return kKivsHdrSize;
}

// Has the Handler signature, so a table row can point to it. A signed-on client then sees the same
// status as for a code that has no entry.
uint32_t handler_not_built(Connection &conn) { return status_reply(conn, status::kCommandNotImpl); }

} // namespace kivserv
