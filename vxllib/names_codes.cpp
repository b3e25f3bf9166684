// Client command, driver request and controller event names.
#include <algorithm>
#include <iterator>

#include "protocol/event_codes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/qrc_codes.h"
#include "vxllib/hex_form.h"
#include "vxllib/vxl_names.h"

namespace vxl {

namespace {

// Client commands 1-48; 49 (KIVS_GET_SERVER_INFO) came later and has no
// row here.
#define VXL_CMD_ROW(name) {proto::name, #name}
// Rows must stay in ascending order of code, because find does a binary search. The macro makes
// each text from the constant's own identifier, so renaming a constant also changes what
// vxl_cmdname returns.
constexpr NameRow kCommands[] = {
    VXL_CMD_ROW(KIVS_GET_CONTROLLER_LIST), VXL_CMD_ROW(KIVS_GET_CONTROLLER_INFO),
    VXL_CMD_ROW(KIVS_GET_PHYS_DEVICE_INFO), VXL_CMD_ROW(KIVS_GET_LOG_DEVICE_INFO),
    VXL_CMD_ROW(KIVS_GET_PHYS_DEVICE_STATS), VXL_CMD_ROW(KIVS_GET_LOG_DEVICE_STATS),
    VXL_CMD_ROW(KIVS_MAKE_PHYS_DEV_OFFLINE), VXL_CMD_ROW(KIVS_MAKE_PHYS_DEV_ONLINE),
    VXL_CMD_ROW(KIVS_MAKE_PHYS_DEV_HOTSPARE), VXL_CMD_ROW(KIVS_MAKE_PHYS_DEV_WARMSPARE),
    VXL_CMD_ROW(KIVS_MAKE_PHYS_DEV_ACTIVESPARE), VXL_CMD_ROW(KIVS_SCAN_DEVICES),
    VXL_CMD_ROW(KIVS_GET_REBUILD_STATUS), VXL_CMD_ROW(KIVS_DO_CONSISTENCY_CHECK),
    VXL_CMD_ROW(KIVS_CANCEL_CONSISTENCY_CHECK), VXL_CMD_ROW(KIVS_DO_REBUILD),
    VXL_CMD_ROW(KIVS_CANCEL_REBUILD), VXL_CMD_ROW(KIVS_GET_REBUILD_RATE),
    VXL_CMD_ROW(KIVS_SET_REBUILD_RATE), VXL_CMD_ROW(KIVS_QRC_CDB),
    VXL_CMD_ROW(KIVS_QRC_CMD), VXL_CMD_ROW(KIVS_GET_DRIVER_VERSION),
    VXL_CMD_ROW(KIVS_LOGIN_PASSWD), VXL_CMD_ROW(KIVS_EVENT_COUNT),
    VXL_CMD_ROW(KIVS_EVENT_INFO), VXL_CMD_ROW(KIVS_RESET_PHYSDEV_ERRORS),
    VXL_CMD_ROW(KIVS_RESET_ALLPHYSDEV_ERRORS), VXL_CMD_ROW(KIVS_RESET_PHYSDEV_STATS),
    VXL_CMD_ROW(KIVS_RESET_ALLPHYSDEV_STATS), VXL_CMD_ROW(KIVS_RESET_SYSDEV_ERRORS),
    VXL_CMD_ROW(KIVS_RESET_ALLSYSDEV_ERRORS), VXL_CMD_ROW(KIVS_RESET_SYSDEV_STATS),
    VXL_CMD_ROW(KIVS_RESET_ALLSYSDEV_STATS), VXL_CMD_ROW(KIVS_GET_CTL_SYSDEV_STATS),
    VXL_CMD_ROW(KIVS_GET_CTL_PHYSDEV_STATS), VXL_CMD_ROW(KIVS_GET_CHAN_PHYSDEV_STATS),
    VXL_CMD_ROW(KIVS_SYSDEV_INITSTART), VXL_CMD_ROW(KIVS_SYSDEV_INITSTOP),
    VXL_CMD_ROW(KIVS_SYSDEV_INITSTATUS), VXL_CMD_ROW(KIVS_SCAN_SYSDEVS),
    VXL_CMD_ROW(KIVS_HBA_CMD), VXL_CMD_ROW(KIVS_GET_BADBLOCK_COUNT),
    VXL_CMD_ROW(KIVS_GET_BADBLOCK_INFO), VXL_CMD_ROW(KIVS_GET_REQSENSE_COUNT),
    VXL_CMD_ROW(KIVS_GET_REQSENSE_INFO), VXL_CMD_ROW(KIVS_REMOTEIOCTL),
    VXL_CMD_ROW(KIVS_GET_CONTROLLER_INFO_NEW), VXL_CMD_ROW(KIVS_QRC_NCMD),
};
#undef VXL_CMD_ROW
// Stops the build when a row is dropped or added without the count being changed too.
static_assert(std::size(kCommands) == 48);

#define VXL_IOCTL_ROW(name) {proto::name, #name}
// Sorted by the numeric value of the request codes, which is why related requests are not always
// neighbours. A new row goes where its value belongs, not beside its relatives.
constexpr NameRow kRequests[] = {
    VXL_IOCTL_ROW(QRCIOC_FORCEBUSCANASYNC),    VXL_IOCTL_ROW(QRCIOC_SYSDEVSCAN),
    VXL_IOCTL_ROW(QRCIOC_FORCEBUSCAN),         VXL_IOCTL_ROW(QRCIOC_BUSCAN),
    VXL_IOCTL_ROW(QRCIOC_GET_DRIVER_VERSION),  VXL_IOCTL_ROW(VQRCIOC_GETDRIVERVERSION),
    VXL_IOCTL_ROW(QRCIOC_GETEVENTCOUNT),       VXL_IOCTL_ROW(QRCIOC_STARTHWCLK),
    VXL_IOCTL_ROW(QRCIOC_GETSYSTIME),          VXL_IOCTL_ROW(QRCIOC_GETBADBLOCKCOUNT),
    VXL_IOCTL_ROW(QRCIOC_GETREQSENSECOUNT),    VXL_IOCTL_ROW(QRCIOC_RESETALLPHYSDEVSTAT),
    VXL_IOCTL_ROW(QRCIOC_GETSYSINFO),          VXL_IOCTL_ROW(QRCIOC_GETEVENT),
    VXL_IOCTL_ROW(QRCIOC_GETEVENTWAIT),        VXL_IOCTL_ROW(QRCIOC_USER_CMD),
    VXL_IOCTL_ROW(QRCIOC_SYSDEVINITSTART),     VXL_IOCTL_ROW(QRCIOC_SYSDEVINITSTOP),
    VXL_IOCTL_ROW(QRCIOC_SYSDEVINITSTATUS),    VXL_IOCTL_ROW(QRCIOC_HBAIOCTL),
    VXL_IOCTL_ROW(QRCIOC_GETBADBLOCK),         VXL_IOCTL_ROW(QRCIOC_GETREQSENSE),
    VXL_IOCTL_ROW(QRCIOC_GETSIZELIMIT),        VXL_IOCTL_ROW(QRCIOC_SETSIZELIMIT),
    VXL_IOCTL_ROW(QRCIOC_ENABLECTLPERFTRACE),  VXL_IOCTL_ROW(QRCIOC_DISABLECTLPERFTRACE),
    VXL_IOCTL_ROW(QRCIOC_ENABLEALLPERFTRACE),  VXL_IOCTL_ROW(QRCIOC_DISABLEALLPERFTRACE),
    VXL_IOCTL_ROW(QRCIOC_UNPAUSEPERFTRACE),    VXL_IOCTL_ROW(QRCIOC_PAUSEPERFTRACE),
    VXL_IOCTL_ROW(QRCIOC_GETPERFTRACEDATA),    VXL_IOCTL_ROW(QRCIOC_WAITPERFTRACEDATA),
    VXL_IOCTL_ROW(QRCIOC_FIRSTPERFTRACEDATA),  VXL_IOCTL_ROW(QRCIOC_GETCTLPHYSDEVSTAT),
    VXL_IOCTL_ROW(QRCIOC_GETCHANPHYSDEVSTAT),  VXL_IOCTL_ROW(QRCIOC_GETCTLSYSDEVSTAT),
    VXL_IOCTL_ROW(QRCIOC_CONFIGOSIPARAM),      VXL_IOCTL_ROW(QRCIOC_USER_NCMD),
    VXL_IOCTL_ROW(QRCIOC_OSI_CDB),             VXL_IOCTL_ROW(QRCIOC_USER_CDB),
    VXL_IOCTL_ROW(QRCIOC_GETLOGDEVSTAT),       VXL_IOCTL_ROW(QRCIOC_GETLOGDEVSTATBYINX),
    VXL_IOCTL_ROW(QRCIOC_RESETLOGDEVSTAT),     VXL_IOCTL_ROW(QRCIOC_RESETALLLOGDEVSTAT),
    VXL_IOCTL_ROW(QRCIOC_GETPHYSDEVSTAT),      VXL_IOCTL_ROW(QRCIOC_GETPHYSDEVSTATBYINX),
    VXL_IOCTL_ROW(QRCIOC_RESETPHYSDEVSTAT),    VXL_IOCTL_ROW(QRCIOC_GETCABINETSTAT),
    VXL_IOCTL_ROW(QRCIOC_GET_CONTROLLER_INFO), VXL_IOCTL_ROW(VQRCIOC_GETCONTROLLERINFO),
};
#undef VXL_IOCTL_ROW
static_assert(std::size(kRequests) == 50);

#define VXL_EVENT_ROW(code, name) {code, #name},
// KIV_EVENT_CODES applies the row macro to each entry of the shared event list. The comma is part
// of VXL_EVENT_ROW, since the expansions follow one another directly inside the braces.
constexpr NameRow kEvents[] = {KIV_EVENT_CODES(VXL_EVENT_ROW)};
#undef VXL_EVENT_ROW
static_assert(std::size(kEvents) == proto::kEventCodeCount);

// The comparison is strict, so two rows with the same code fail as well as two in the wrong order.
// It is constexpr so that the check below can run at compile time.
template <size_t N> constexpr bool ascending(const NameRow (&rows)[N]) {
  for (size_t i = 1; i < N; ++i)
    if (rows[i - 1].code >= rows[i].code) return false;
  return true;
}
// Without this order lower_bound could miss rows that are present, and a known code would then
// come out as plain hex. Here a misplaced row stops the build instead.
static_assert(ascending(kCommands) && ascending(kRequests) && ascending(kEvents));

// Returns the row for code, or null when the table has none, which the callers answer with the hex
// form.
template <size_t N> const NameRow *find(const NameRow (&rows)[N], uint32_t code) {
  auto it = std::lower_bound(std::begin(rows), std::end(rows), code,
                             [](const NameRow &r, uint32_t c) { return r.code < c; });
  // lower_bound gives the first row whose code is not below the one asked for, so a code in a gap
  // lands on its next larger neighbour and must be compared. A code above the last row gives the
  // end, which has to be tested before it is dereferenced.
  return it != std::end(rows) && it->code == code ? it : nullptr;
}

} // namespace

// A command and its reply share a name: 0x81 is looked up as 1. A table name stays valid for the
// whole run, but a hex text lasts only until the same thread next asks this function for an
// unknown code.
const char *vxl_cmdname(uint32_t code) {
  // Only the reply bit is cleared: codes above 255 are no commands.
  constexpr uint32_t kReplyBit = 0x80;
  // data() can serve as a C string because each name views a whole string literal with its
  // terminator.
  if (const NameRow *row = find(kCommands, code & ~kReplyBit)) return row->name.data();
  thread_local char hex[12];
  // The code is printed as it came in, reply bit included: 0xB1 is looked up as 49, finds no row
  // and gives "B1".
  return detail::hex_form(hex, code);
}

// The whole code is compared, with no bits cleared first. The hex buffer is separate from that of
// vxl_cmdname, so one log line can hold both results.
const char *vxl_ioctlname(uint32_t code) {
  if (const NameRow *row = find(kRequests, code)) return row->name.data();
  thread_local char hex[12];
  return detail::hex_form(hex, code);
}

const char *vxl_eventname(uint32_t code) {
  if (const NameRow *row = find(kEvents, code)) return row->name.data();
  thread_local char hex[12];
  return detail::hex_form(hex, code);
}

bool vxl_issenseevent(uint32_t code) { return code == proto::VXLEV_PHYSDEV_REQSENSE || code == 29; }

// The spans view static tables, so callers may keep them. Their rows are in ascending order of
// code, which the static_assert above guarantees.
std::span<const NameRow> vxl_cmdnames() { return kCommands; }
std::span<const NameRow> vxl_ioctlnames() { return kRequests; }
std::span<const NameRow> vxl_eventnames() { return kEvents; }

} // namespace vxl
