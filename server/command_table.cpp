#include "server/command_table.h"

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/status.h"
#include "server/login.h"

namespace kivserv {

namespace {

using namespace proto;

// Old-interface command frame (21): the opcode is request byte 24.
constexpr size_t kQrcCmdOpcodeAt = 24;
constexpr uint8_t kOpcodeReadErrorLog = 0xD4;

// Controller pass-through frame (48): the command block starts at frame
// byte 92; its byte 21 is the sub-opcode.
constexpr size_t kQrcNcmdSubOpcodeAt = 92 + 21;
constexpr uint8_t kSubOpStartDiscovery = 129; // VQRCIOCTL_STARTDISCOVERY
constexpr uint8_t kSubOpLocateDevice = 148;   // VQRCIOCTL_LOCATEDEVICE

// The buffer beyond the request is zero, so a request too short to hold
// the byte reads it as 0.
bool reads_error_log(const Connection &c) { return c.msg()[kQrcCmdOpcodeAt] == kOpcodeReadErrorLog; }

// Before sign-on the controller may not be set to work.
bool sets_controller_to_work(const Connection &c) {
  uint8_t sub = c.msg()[kQrcNcmdSubOpcodeAt];
  return sub == kSubOpStartDiscovery || sub == kSubOpLocateDevice;
}
bool ncmd_serves_unsigned(const Connection &c) { return !sets_controller_to_work(c); }

constexpr Right S = Right::kBeforeSignOn;
constexpr Right U = Right::kSignedOn;
constexpr Right A = Right::kAdmin;
constexpr Handler todo = handler_not_built;

// clang-format off
const CommandEntry kCommands[] = {
    {KIVS_GET_CONTROLLER_LIST,       "KIVS_GET_CONTROLLER_LIST",       S, nullptr, todo},
    {KIVS_GET_CONTROLLER_INFO,       "KIVS_GET_CONTROLLER_INFO",       S, nullptr, todo},
    {KIVS_GET_PHYS_DEVICE_INFO,      "KIVS_GET_PHYS_DEVICE_INFO",      U, nullptr, todo},
    {KIVS_GET_LOG_DEVICE_INFO,       "KIVS_GET_LOG_DEVICE_INFO",       U, nullptr, todo},
    {KIVS_GET_PHYS_DEVICE_STATS,     "KIVS_GET_PHYS_DEVICE_STATS",     U, nullptr, todo},
    {KIVS_GET_LOG_DEVICE_STATS,      "KIVS_GET_LOG_DEVICE_STATS",      U, nullptr, todo},
    {KIVS_MAKE_PHYS_DEV_OFFLINE,     "KIVS_MAKE_PHYS_DEV_OFFLINE",     A, nullptr, todo},
    {KIVS_MAKE_PHYS_DEV_ONLINE,      "KIVS_MAKE_PHYS_DEV_ONLINE",      A, nullptr, todo},
    {KIVS_MAKE_PHYS_DEV_HOTSPARE,    "KIVS_MAKE_PHYS_DEV_HOTSPARE",    A, nullptr, todo},
    {KIVS_MAKE_PHYS_DEV_WARMSPARE,   "KIVS_MAKE_PHYS_DEV_WARMSPARE",   A, nullptr, todo},
    {KIVS_MAKE_PHYS_DEV_ACTIVESPARE, "KIVS_MAKE_PHYS_DEV_ACTIVESPARE", A, nullptr, todo},
    {KIVS_SCAN_DEVICES,              "KIVS_SCAN_DEVICES",              U, nullptr, todo},
    {KIVS_GET_REBUILD_STATUS,        "KIVS_GET_REBUILD_STATUS",        U, nullptr, todo},
    {KIVS_DO_CONSISTENCY_CHECK,      "KIVS_DO_CONSISTENCY_CHECK",      A, nullptr, todo},
    {KIVS_CANCEL_CONSISTENCY_CHECK,  "KIVS_CANCEL_CONSISTENCY_CHECK",  A, nullptr, todo},
    {KIVS_DO_REBUILD,                "KIVS_DO_REBUILD",                A, nullptr, todo},
    {KIVS_CANCEL_REBUILD,            "KIVS_CANCEL_REBUILD",            A, nullptr, todo},
    {KIVS_GET_REBUILD_RATE,          "KIVS_GET_REBUILD_RATE",          U, nullptr, todo},
    {KIVS_SET_REBUILD_RATE,          "KIVS_SET_REBUILD_RATE",          A, nullptr, todo},
    // 20, 41 and 46: the administrator right is needed only for some
    // requests; their handlers decide.
    {KIVS_QRC_CDB,                   "KIVS_QRC_CDB",                   U, nullptr, todo},
    {KIVS_QRC_CMD,                   "KIVS_QRC_CMD",                   S, reads_error_log, todo},
    {KIVS_GET_DRIVER_VERSION,        "KIVS_GET_DRIVER_VERSION",        U, nullptr, todo},
    {KIVS_LOGIN_PASSWD,              "KIVS_LOGIN_PASSWD",              S, nullptr, handle_login},
    {KIVS_EVENT_COUNT,               "KIVS_EVENT_COUNT",               U, nullptr, todo},
    {KIVS_EVENT_INFO,                "KIVS_EVENT_INFO",                U, nullptr, todo},
    {KIVS_RESET_PHYSDEV_ERRORS,      "KIVS_RESET_PHYSDEV_ERRORS",      U, nullptr, todo},
    {KIVS_RESET_ALLPHYSDEV_ERRORS,   "KIVS_RESET_ALLPHYSDEV_ERRORS",   U, nullptr, todo},
    {KIVS_RESET_PHYSDEV_STATS,       "KIVS_RESET_PHYSDEV_STATS",       U, nullptr, todo},
    {KIVS_RESET_ALLPHYSDEV_STATS,    "KIVS_RESET_ALLPHYSDEV_STATS",    U, nullptr, todo},
    {KIVS_RESET_SYSDEV_ERRORS,       "KIVS_RESET_SYSDEV_ERRORS",       U, nullptr, todo},
    {KIVS_RESET_ALLSYSDEV_ERRORS,    "KIVS_RESET_ALLSYSDEV_ERRORS",    U, nullptr, todo},
    {KIVS_RESET_SYSDEV_STATS,        "KIVS_RESET_SYSDEV_STATS",        U, nullptr, todo},
    {KIVS_RESET_ALLSYSDEV_STATS,     "KIVS_RESET_ALLSYSDEV_STATS",     U, nullptr, todo},
    {KIVS_GET_CTL_SYSDEV_STATS,      "KIVS_GET_CTL_SYSDEV_STATS",      U, nullptr, todo},
    {KIVS_GET_CTL_PHYSDEV_STATS,     "KIVS_GET_CTL_PHYSDEV_STATS",     U, nullptr, todo},
    {KIVS_GET_CHAN_PHYSDEV_STATS,    "KIVS_GET_CHAN_PHYSDEV_STATS",    U, nullptr, todo},
    {KIVS_SYSDEV_INITSTART,          "KIVS_SYSDEV_INITSTART",          A, nullptr, todo},
    {KIVS_SYSDEV_INITSTOP,           "KIVS_SYSDEV_INITSTOP",           A, nullptr, todo},
    {KIVS_SYSDEV_INITSTATUS,         "KIVS_SYSDEV_INITSTATUS",         U, nullptr, todo},
    {KIVS_SCAN_SYSDEVS,              "KIVS_SCAN_SYSDEVS",              U, nullptr, todo},
    {KIVS_HBA_CMD,                   "KIVS_HBA_CMD",                   U, nullptr, todo},
    {KIVS_GET_BADBLOCK_COUNT,        "KIVS_GET_BADBLOCK_COUNT",        U, nullptr, todo},
    {KIVS_GET_BADBLOCK_INFO,         "KIVS_GET_BADBLOCK_INFO",         U, nullptr, todo},
    {KIVS_GET_REQSENSE_COUNT,        "KIVS_GET_REQSENSE_COUNT",        U, nullptr, todo},
    {KIVS_GET_REQSENSE_INFO,         "KIVS_GET_REQSENSE_INFO",         U, nullptr, todo},
    {KIVS_REMOTEIOCTL,               "KIVS_REMOTEIOCTL",               U, nullptr, todo},
    {KIVS_GET_CONTROLLER_INFO_NEW,   "KIVS_GET_CONTROLLER_INFO_NEW",   S, nullptr, todo},
    {KIVS_QRC_NCMD,                  "KIVS_QRC_NCMD",                  S, ncmd_serves_unsigned, todo},
    {KIVS_GET_SERVER_INFO,           "KIVS_GET_SERVER_INFO",           S, nullptr, todo},
};
// clang-format on
static_assert(std::size(kCommands) == kKivsLastCommand);

} // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

const CommandEntry *find_command(std::span<const CommandEntry> table, uint8_t code) {
  for (const CommandEntry &e : table)
    if (e.code == code) return &e;
  return nullptr;
}

uint16_t check_rights(const CommandEntry *entry, const Connection &conn) {
  if (!conn.signed_on) {
    if (!entry || entry->right != Right::kBeforeSignOn) return status::kLoginRequired;
    if (entry->serves_unsigned && !entry->serves_unsigned(conn)) return status::kLoginRequired;
    return 0;
  }
  if (!entry) return status::kCommandNotImpl;
  if (entry->right == Right::kAdmin && !conn.admin) return status::kNotSuperUser;
  return 0;
}

uint32_t status_reply(Connection &conn, uint16_t code) {
  put_u16le(conn.msg() + kKhStatus, code);
  return kKivsHdrSize;
}

uint32_t handler_not_built(Connection &conn) { return status_reply(conn, status::kCommandNotImpl); }

} // namespace kivserv
