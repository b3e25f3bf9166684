// Client command, driver request and controller event names.
#include <algorithm>
#include <iterator>

#include "protocol/event_codes.h"
#include "protocol/qrc_codes.h"
#include "vxllib/hex_form.h"
#include "vxllib/vxl_names.h"

namespace vxl {

namespace {

// Client commands 1-48; 49 (KIVS_GET_SERVER_INFO) came later and has no
// row here.
constexpr NameRow kCommands[] = {
    {1, "KIVS_GET_CONTROLLER_LIST"},
    {2, "KIVS_GET_CONTROLLER_INFO"},
    {3, "KIVS_GET_PHYS_DEVICE_INFO"},
    {4, "KIVS_GET_LOG_DEVICE_INFO"},
    {5, "KIVS_GET_PHYS_DEVICE_STATS"},
    {6, "KIVS_GET_LOG_DEVICE_STATS"},
    {7, "KIVS_MAKE_PHYS_DEV_OFFLINE"},
    {8, "KIVS_MAKE_PHYS_DEV_ONLINE"},
    {9, "KIVS_MAKE_PHYS_DEV_HOTSPARE"},
    {10, "KIVS_MAKE_PHYS_DEV_WARMSPARE"},
    {11, "KIVS_MAKE_PHYS_DEV_ACTIVESPARE"},
    {12, "KIVS_SCAN_DEVICES"},
    {13, "KIVS_GET_REBUILD_STATUS"},
    {14, "KIVS_DO_CONSISTENCY_CHECK"},
    {15, "KIVS_CANCEL_CONSISTENCY_CHECK"},
    {16, "KIVS_DO_REBUILD"},
    {17, "KIVS_CANCEL_REBUILD"},
    {18, "KIVS_GET_REBUILD_RATE"},
    {19, "KIVS_SET_REBUILD_RATE"},
    {20, "KIVS_QRC_CDB"},
    {21, "KIVS_QRC_CMD"},
    {22, "KIVS_GET_DRIVER_VERSION"},
    {23, "KIVS_LOGIN_PASSWD"},
    {24, "KIVS_EVENT_COUNT"},
    {25, "KIVS_EVENT_INFO"},
    {26, "KIVS_RESET_PHYSDEV_ERRORS"},
    {27, "KIVS_RESET_ALLPHYSDEV_ERRORS"},
    {28, "KIVS_RESET_PHYSDEV_STATS"},
    {29, "KIVS_RESET_ALLPHYSDEV_STATS"},
    {30, "KIVS_RESET_SYSDEV_ERRORS"},
    {31, "KIVS_RESET_ALLSYSDEV_ERRORS"},
    {32, "KIVS_RESET_SYSDEV_STATS"},
    {33, "KIVS_RESET_ALLSYSDEV_STATS"},
    {34, "KIVS_GET_CTL_SYSDEV_STATS"},
    {35, "KIVS_GET_CTL_PHYSDEV_STATS"},
    {36, "KIVS_GET_CHAN_PHYSDEV_STATS"},
    {37, "KIVS_SYSDEV_INITSTART"},
    {38, "KIVS_SYSDEV_INITSTOP"},
    {39, "KIVS_SYSDEV_INITSTATUS"},
    {40, "KIVS_SCAN_SYSDEVS"},
    {41, "KIVS_HBA_CMD"},
    {42, "KIVS_GET_BADBLOCK_COUNT"},
    {43, "KIVS_GET_BADBLOCK_INFO"},
    {44, "KIVS_GET_REQSENSE_COUNT"},
    {45, "KIVS_GET_REQSENSE_INFO"},
    {46, "KIVS_REMOTEIOCTL"},
    {47, "KIVS_GET_CONTROLLER_INFO_NEW"},
    {48, "KIVS_QRC_NCMD"},
};
static_assert(std::size(kCommands) == 48);

#define VXL_IOCTL_ROW(name) {proto::name, #name}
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
constexpr NameRow kEvents[] = {KIV_EVENT_CODES(VXL_EVENT_ROW)};
#undef VXL_EVENT_ROW
static_assert(std::size(kEvents) == proto::kEventCodeCount);

template <size_t N> constexpr bool ascending(const NameRow (&rows)[N]) {
  for (size_t i = 1; i < N; ++i)
    if (rows[i - 1].code >= rows[i].code) return false;
  return true;
}
static_assert(ascending(kCommands) && ascending(kRequests) && ascending(kEvents));

template <size_t N> const NameRow *find(const NameRow (&rows)[N], uint32_t code) {
  auto it = std::lower_bound(std::begin(rows), std::end(rows), code,
                             [](const NameRow &r, uint32_t c) { return r.code < c; });
  return it != std::end(rows) && it->code == code ? it : nullptr;
}

} // namespace

const char *vxl_cmdname(uint32_t code) {
  if (const NameRow *row = find(kCommands, code & 0x7F)) return row->name.data();
  thread_local char hex[12];
  return detail::hex_form(hex, code);
}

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

std::span<const NameRow> vxl_cmdnames() { return kCommands; }
std::span<const NameRow> vxl_ioctlnames() { return kRequests; }
std::span<const NameRow> vxl_eventnames() { return kEvents; }

} // namespace vxl
