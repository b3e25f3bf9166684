// Scans and the resets of error counters and statistics. Each answers with
// a bare 16-byte reply.
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_status.h"
#include "server/command_table.h"
#include "server/driver_calls.h"
#include "server/handlers.h"

namespace kivserv {

namespace {

using namespace proto;
namespace st = proto::status;

constexpr uint8_t kOpSetDeviceState = 0x10;
constexpr uint8_t kResetErrors = 0xFF;      // the state byte that resets a device's errors
constexpr uint32_t kPhysDevIndices = 512;
constexpr uint32_t kLogDevIndices = 256;

uint32_t status_only(Connection &conn, uint32_t status) {
  return status ? status_reply(conn, uint16_t(status)) : ok_reply(conn, kKivsHdrSize);
}

// Resets one device's error counters (command 26): 0 or the status.
uint32_t reset_device_errors(Connection &conn, DeviceAddress addr, bool new_iface) {
  PhysDevRecord rec;
  if (uint32_t s = physdev_request(conn, QRCIOC_GETPHYSDEVSTAT, addr, rec)) return s;
  ControllerInfoRecord info;
  if (uint32_t s = read_controller_info(conn, addr.controller, info)) return s;
  // A host adapter keeps the counters in the daemon: reset them there.
  if (info[kInfoTypeCode] & kTypeHostAdapter) return physdev_request(conn, QRCIOC_RESETPHYSDEVSTAT, addr, rec);
  if (new_iface) return st::kErrorResetNewIface;
  OldCommand c{kOpSetDeviceState};
  c.byte(2) = addr.channel;
  c.byte(3) = addr.target;
  c.byte(4) = kResetErrors;
  CommandOutcome out = send_old_command(conn, addr.controller, c);
  if (out.driver) return out.driver;
  return out.command ? st::kErrorResetRefused : 0;
}

// A request whose record carries nothing in (the "all" forms and scans).
template <uint32_t Code> uint32_t bare_request(Connection &conn) {
  RecordOf<Code> rec{};
  return status_only(conn, driver_request(conn, Code, rec));
}

} // namespace

uint32_t h_scan_devices(Connection &conn) {
  if (conn.config.driver.prescan) conn.config.driver.prescan(conn.ipc_fd);
  return bare_request<QRCIOC_FORCEBUSCAN>(conn);
}

uint32_t h_scan_sysdevs(Connection &conn) { return bare_request<QRCIOC_SYSDEVSCAN>(conn); }

uint32_t h_reset_physdev_errors(Connection &conn) {
  return status_only(conn, reset_device_errors(conn, header_address(conn), new_interface(conn)));
}

uint32_t h_reset_all_physdev_errors(Connection &conn) {
  const bool new_iface = new_interface(conn);
  bool all_reset = true;
  for (uint32_t index = 0; index < kPhysDevIndices; ++index) {
    PhysDevRecord rec{};
    put_u32le(&rec[kPdsIndex], index);
    if (driver_request(conn, QRCIOC_GETPHYSDEVSTATBYINX, rec) != 0) continue;
    if (get_u32le(&rec[kPdsValid]) == 0) break;
    const DeviceAddress addr{rec[kPdsAddress], rec[kPdsAddress + 1], rec[kPdsAddress + 2], rec[kPdsAddress + 3]};
    if (reset_device_errors(conn, addr, new_iface) != 0) all_reset = false;
  }
  // Reported as failed only when a device's reset failed.
  return status_only(conn, all_reset ? 0 : st::kSomeResetsFailed);
}

uint32_t h_reset_physdev_stats(Connection &conn) {
  PhysDevRecord rec;
  return status_only(conn, physdev_request(conn, QRCIOC_RESETPHYSDEVSTAT, header_address(conn), rec));
}

uint32_t h_reset_all_physdev_stats(Connection &conn) { return bare_request<QRCIOC_RESETALLPHYSDEVSTAT>(conn); }

// The daemon keeps no error counters of logical drives: nothing to reset.
uint32_t h_reset_sysdev_errors(Connection &conn) { return ok_reply(conn, kKivsHdrSize); }

uint32_t h_reset_all_sysdev_errors(Connection &conn) {
  for (uint32_t index = 0; index < kLogDevIndices; ++index) {
    LogDevRecord rec{};
    put_u32le(&rec[kLdsIndex], index);
    if (driver_request(conn, QRCIOC_GETLOGDEVSTATBYINX, rec) != 0) continue;
    if (get_u32le(&rec[kLdsStatus]) == 0) break;
    // Each drive's reset is command 30's: nothing to do.
  }
  return ok_reply(conn, kKivsHdrSize);
}

uint32_t h_reset_sysdev_stats(Connection &conn) {
  LogDevRecord rec;
  const uint8_t *m = conn.msg();
  return status_only(conn, logdev_request(conn, QRCIOC_RESETLOGDEVSTAT, m[kKhCtl], m[kKhLun], rec));
}

uint32_t h_reset_all_sysdev_stats(Connection &conn) { return bare_request<QRCIOC_RESETALLLOGDEVSTAT>(conn); }

} // namespace kivserv
