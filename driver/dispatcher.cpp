/*
 * Finds the handler for a request code in a constant table and runs it on an argument record. Both
 * ways in meet at kivioctl: connection threads call it on their message buffer, and
 * kiv_local_ioctl calls it on a zeroed stack copy, moved in and out as the code's copy bits say.
 * Word 0 of the record carries the outcome, so it is cleared before the handler runs and filled
 * from the returned status if the handler left it zero.
 */
#include "driver/dispatcher.h"

#include <array>
#include <cstring>

#include "driver/dbg_log.h"
#include "driver/dev_scan.h"
#include "driver/devtable_requests.h"
#include "driver/own_requests.h"
#include "driver/perf_requests.h"
#include "driver/passthru.h"
#include "driver/ring_requests.h"
#include "driver/scan_requests.h"
#include "driver/size_limits.h"
#include "driver/tka.h"
#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"
#include "protocol/status.h"

namespace kiv {

namespace {

using namespace proto;

struct Slot {
  uint32_t code;
  const char *name; // null: printed as "UNKNOWN"
  Handler handler;  // null: not served yet (0xF224)
};

// One slot per request code. Empty slots are filled by the modules that
// serve them: device tables, event and bad-block rings, size limits,
// performance trace, controller and SCSI pass-through, kernel-driver requests.
const Slot kSlots[] = {
    {QRCIOC_FORCEBUSCANASYNC, "QRCIOC_FORCEBUSCANASYNC", h_forcebuscan_async},
    {QRCIOC_SYSDEVSCAN, "QRCIOC_SYSDEVSCAN", h_sysdevscan},
    {QRCIOC_FORCEBUSCAN, "QRCIOC_FORCEBUSCAN", h_forcebuscan},
    {QRCIOC_BUSCAN, "QRCIOC_BUSCAN", h_buscan},
    {QRCIOC_GET_DRIVER_VERSION, "QRCIOC_GET_DRIVER_VERSION", h_get_driver_version},
    {VQRCIOC_GETDRIVERVERSION, "VQRCIOC_GETDRIVERVERSION", h_vqrc_get_driver_version},
    {QRCIOC_GETEVENTCOUNT, "QRCIOC_GETEVENTCOUNT", h_get_event_count},
    {QRCIOC_STARTHWCLK, "QRCIOC_STARTHWCLK", h_get_systime},
    {QRCIOC_GETSYSTIME, "QRCIOC_GETSYSTIME", h_get_systime},
    {QRCIOC_GETBADBLOCKCOUNT, "QRCIOC_GETBADBLOCKCOUNT", h_get_badblock_count},
    {QRCIOC_GETREQSENSECOUNT, "QRCIOC_GETREQSENSECOUNT", h_get_reqsense_count},
    {QRCIOC_RESETALLPHYSDEVSTAT, "QRCIOC_RESETALLPHYSDEVSTAT", h_reset_all_physdev_stat},
    {QRCIOC_GETSYSINFO, "QRCIOC_GETSYSINFO", h_get_sysinfo},
    {QRCIOC_SETTRACEINTERVAL, nullptr, h_set_trace_interval},
    {QRCIOC_GETEVENT, "QRCIOC_GETEVENT", h_get_event},
    {QRCIOC_GETEVENTWAIT, "QRCIOC_GETEVENTWAIT", h_get_event_wait},
    {QRCIOC_USER_CMD, "QRCIOC_USER_CMD", h_user_cmd},
    {QRCIOC_SYSDEVINITSTART, "QRCIOC_SYSDEVINITSTART", h_sysdev_init_start},
    {QRCIOC_SYSDEVINITSTOP, "QRCIOC_SYSDEVINITSTOP", h_sysdev_init_stop},
    {QRCIOC_SYSDEVINITSTATUS, "QRCIOC_SYSDEVINITSTATUS", h_sysdev_init_status},
    {QRCIOC_HBAIOCTL, "QRCIOC_HBAIOCTL", h_hba_ioctl},
    {QRCIOC_GETBADBLOCK, "QRCIOC_GETBADBLOCK", h_get_badblock},
    {QRCIOC_GETREQSENSE, "QRCIOC_GETREQSENSE", h_get_reqsense},
    {QRCIOC_GETSIZELIMIT, "QRCIOC_GETSIZELIMIT", h_get_size_limit},
    {QRCIOC_SETSIZELIMIT, "QRCIOC_SETSIZELIMIT", h_set_size_limit},
    {QRCIOC_ENABLECTLPERFTRACE, "QRCIOC_ENABLECTLPERFTRACE", h_enable_ctl_perf_trace},
    {QRCIOC_DISABLECTLPERFTRACE, "QRCIOC_DISABLECTLPERFTRACE", h_disable_ctl_perf_trace},
    {QRCIOC_ENABLEALLPERFTRACE, "QRCIOC_ENABLEALLPERFTRACE", h_enable_all_perf_trace},
    {QRCIOC_DISABLEALLPERFTRACE, "QRCIOC_DISABLEALLPERFTRACE", h_disable_all_perf_trace},
    {QRCIOC_UNPAUSEPERFTRACE, "QRCIOC_UNPAUSEPERFTRACE", h_unpause_perf_trace},
    {QRCIOC_PAUSEPERFTRACE, "QRCIOC_PAUSEPERFTRACE", h_pause_perf_trace},
    {QRCIOC_GETPERFTRACEDATA, "QRCIOC_GETPERFTRACEDATA", h_get_perf_trace_data},
    {QRCIOC_WAITPERFTRACEDATA, "QRCIOC_WAITPERFTRACEDATA", h_wait_perf_trace_data},
    {QRCIOC_FIRSTPERFTRACEDATA, "QRCIOC_FIRSTPERFTRACEDATA", h_first_perf_trace_data},
    {QRCIOC_GETCTLPHYSDEVSTAT, "QRCIOC_GETCTLPHYSDEVSTAT", h_get_ctl_physdev_stat},
    {QRCIOC_GETCHANPHYSDEVSTAT, "QRCIOC_GETCHANPHYSDEVSTAT", h_get_ctl_physdev_stat},
    {QRCIOC_GETCTLSYSDEVSTAT, "QRCIOC_GETCTLSYSDEVSTAT", h_get_ctl_sysdev_stat},
    {QRCIOC_CONFIGOSIPARAM, "QRCIOC_CONFIGOSIPARAM", h_config_osi_param},
    {QRCIOC_USER_NCMD, "QRCIOC_USER_NCMD", h_user_ncmd},
    {QRCIOC_OSI_CDB, "QRCIOC_OSI_CDB", h_osi_cdb},
    {QRCIOC_USER_CDB, "QRCIOC_USER_CDB", h_user_cdb},
    {QRCIOC_GETLOGDEVSTAT, "QRCIOC_GETLOGDEVSTAT", h_get_logdev_stat},
    {QRCIOC_GETLOGDEVSTATBYINX, "QRCIOC_GETLOGDEVSTATBYINX", h_get_logdev_stat_by_index},
    {QRCIOC_RESETLOGDEVSTAT, "QRCIOC_RESETLOGDEVSTAT", h_reset_logdev_stat},
    {QRCIOC_RESETALLLOGDEVSTAT, "QRCIOC_RESETALLLOGDEVSTAT", h_reset_all_logdev_stat},
    {QRCIOC_GETLOGDEVINFOVALID, "QRCIOC_GETLOGDEVINFOVALID", h_get_logdev_info_valid},
    {QRCIOC_GET_CONTROLLER_INFO_OLD, nullptr, h_get_controller_info},
    {QRCIOC_GETPHYSDEVSTAT, "QRCIOC_GETPHYSDEVSTAT", h_get_physdev_stat},
    {QRCIOC_GETPHYSDEVSTATBYINX, "QRCIOC_GETPHYSDEVSTATBYINX", h_get_physdev_stat_by_index},
    {QRCIOC_RESETPHYSDEVSTAT, "QRCIOC_RESETPHYSDEVSTAT", h_reset_physdev_stat},
    {QRCIOC_GETCABINETSTAT, "QRCIOC_GETCABINETSTAT", h_get_cabinet_stat},
    {QRCIOC_GETPHYSDEVINFOVALID, "QRCIOC_GETPHYSDEVINFOVALID", h_get_physdev_info_valid},
    {QRCIOC_GET_CONTROLLER_INFO, "QRCIOC_GET_CONTROLLER_INFO", h_get_controller_info},
    {VQRCIOC_GETCONTROLLERINFO, "VQRCIOC_GETCONTROLLERINFO", h_vqrc_get_controller_info},
};
// Compares counts only: a code added to kQrcAllCodes without a slot here, or a slot added without
// its code there, stops the build.
static_assert(std::size(kSlots) == std::size(kQrcAllCodes));

// The first match wins, so a second slot with the same code would never be reached. Null means the
// code has no slot.
const Slot *find_slot(uint32_t code) {
  for (const auto &s : kSlots)
    if (s.code == code) return &s;
  return nullptr;
}

} // namespace

const char *qrc_name(uint32_t code) {
  // Either the slot or its name can be missing: QRCIOC_SETTRACEINTERVAL has a handler but a null
  // name. The result is never null, which the %s in the log lines relies on.
  const Slot *s = find_slot(code);
  return s && s->name ? s->name : "UNKNOWN";
}

uint32_t kivioctl(uint32_t, Request &req) {
  const Slot *slot = find_slot(req.code);
  TkaArea &t = tka();
  dbg_pr(DBG_REQUEST, "kivioctl: %s (0x%08X)", qrc_name(req.code), req.code);
  dbg_pr(DBG_REQUEST, "kivioctl: ctl=%u chn=%u tgt=%u chnmask=0x%x tgtmask=0x%x",
         unsigned(t.tka_Controllers), unsigned(t.tka_MaxChannels), unsigned(t.tka_MaxTargets),
         unsigned(t.tka_ChannelMask), unsigned(t.tka_TargetMask));
  // A zero here later means that the handler wrote no status of its own. Without the clearing, a
  // value left by the sender would pass for one and hide the returned status.
  if (req.record.size() >= 4) put_u32le(req.record.data(), 0);
  // A record shorter than its code says cannot reach a handler (the IPC
  // server always passes the full size, zero-filled).
  uint32_t status = status::kUnknownRequest;
  // The slot must be tested before its handler is read, and the call comes last. If a test fails,
  // status keeps kUnknownRequest, so a short record is answered like an unknown code.
  if (slot && slot->handler && req.record.size() >= qrc_record_size(req.code)) status = slot->handler(req);
  // For an unknown code with an 8-byte record, word 0 is still zero and 0xF224 is stored. If a
  // handler wrote 5 there and returned another nonzero status, the 5 stays in the record.
  if (status != 0 && req.record.size() >= 4 && get_u32le(req.record.data()) == 0)
    put_u32le(req.record.data(), status);
  return status;
}

uint32_t kiv_local_ioctl(uint32_t code, void *record) {
  // The internal-controller function initialisation and the open hook that
  // precede a local request have nothing to do on this platform.
  dbg_pr(DBG_REQUEST, "local ioctl: %s", qrc_name(code));
  // Zero-filled, so a code without the copy-in bit hands its handler zeros and not stack
  // leftovers. The record size must not pass 512, or the copies and spans below would run beyond
  // the array.
  std::array<uint8_t, 512> local{};
  size_t size = qrc_record_size(code);
  if (qrc_copy_in(code)) std::memcpy(local.data(), record, size);
  Request req;
  req.code = code;
  req.record = std::span<uint8_t>(local.data(), size);
  // A 100-byte record leaves 412 bytes of room. What a handler writes there is dropped, as only
  // the record is copied back.
  req.room = std::span<uint8_t>(local.data() + size, local.size() - size);
  // The returned status is not kept; the caller learns it from word 0, and so only when the code
  // has the copy-out bit.
  kivioctl(0, req);
  if (qrc_copy_out(code)) std::memcpy(record, local.data(), size);
  tka().tka_Requests++;
  dbg_pr(DBG_REQUEST, "local ioctl done: %s", qrc_name(code));
  return 0;
}

} // namespace kiv
