/*
 * Finds the controllers on the bus and enters them in the controller table, internal ones before
 * external ones. One caller at a time claims the work through flags under the driver lock, does
 * the slow part with the lock released, then sets the done flag and wakes those waiting. For each
 * raw controller the transfer path decides which of the two passes handles it; location and
 * information are read, and a known entry is refreshed or a new one appended. The external pass
 * has its own flags, so it can also be run alone, and it links partner controllers once its
 * entries exist.
 */
#include "driver/discovery.h"

#include <array>
#include <mutex>
#include <optional>
#include <vector>

#include "driver/cmd_desc.h"
#include "driver/ctl_events.h"
#include "driver/ctl_info.h"
#include "driver/ctl_ops.h"
#include "driver/ctl_table.h"
#include "driver/dbg_log.h"
#include "driver/ipc_ack.h"
#include "driver/locks.h"
#include "platform/bus_scan.h"
#include "platform/command_route.h"
#include "platform/device_io.h"
#include "platform/raw_tables.h"
#include "driver/standins.h"
#include "driver/tka.h"
#include "protocol/bytes.h"
#include "protocol/passthru_records.h"
#include "protocol/qrc_codes.h"
#include "protocol/status.h"

namespace kiv {

namespace st = proto::status;

namespace {

// Under the driver lock.
struct DiscoveryFlags {
  bool running = false, done = false;
  bool ext_running = false, ext_done = false, ext_waiter = false;
};
DiscoveryFlags g_flags;
std::array<bool, kMaxRawControllers> g_raw_internal{};

constexpr int kScanInternalAndExternal = PS_SCAN_INTERNAL | PS_SCAN_EXTERNAL | 0x4; // bit 2 has no meaning

// Capped because raw numbers index g_raw_internal.
uint32_t raw_count() { return std::min<uint32_t>(psGetNumRawControllers(), kMaxRawControllers); }

// A path of -1 means the platform gave none; both discovery passes leave such a controller out.
int transfer_path(uint32_t raw) {
  int path = -1;
  return psGetTransferPath(int(raw), &path) == 0 ? path : -1;
}

// The 1024-byte new-interface information of raw controller `raw` into the
// descriptor's (cleared) data area. The platform's status.
uint32_t read_info(uint32_t raw, CmdDesc &d) {
  // One descriptor serves all raw controllers of a pass. Clearing it keeps bytes of the previous
  // controller from being taken for this one's when a reply is short.
  desc_clear_area(d);
  uint8_t mailbox[64] = {};
  mailbox[2] = 0x20;
  mailbox[3] = 0x10;
  uint32_t moved = 0;
  return psSendCmd(mailbox, d.area, int(kCtlInfoSize), int(raw), QRC_XFER_FROM_DEVICE, 1, &moved);
}

std::span<const uint8_t> info_of(const CmdDesc &d) { return {d.area, kCtlInfoSize}; }

// Appends `fresh` filled by `fill`, or runs `fill` on the known entry under
// the driver lock (ctl_update), so what other writers own stays as it is.
// The live entry, or null.
template <typename Fill> CtlEntry *publish(CtlEntry *known, CtlEntry fresh, Fill fill) {
  // A known entry gets only what `fill` writes. The rest of `fresh`, its slots and interface index
  // included, is dropped and the entry keeps its own.
  if (known) {
    ctl_update(*known, fill);
    return known;
  }
  // Filled before the append, so no reader of the table meets a half-filled entry.
  fill(fresh);
  return ctl_append(fresh);
}

// Each way out of kiv_s2s_setcontrollers after it has set ext_running must pass through here, or
// its waiters would sleep on and later callers would join them.
void finish_external() {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  g_flags.ext_done = true;
  g_flags.ext_running = false;
  if (g_flags.ext_waiter) {
    g_flags.ext_waiter = false;
    extscan_cond().notify_all();
  }
}

// What the kernel array driver says of an internal controller (steps a
// to d of the internal discovery).
struct KernelValues {
  proto::VqrControllerInfo info;
  uint8_t channel = 0, target = 0;
  bool fsi = false;
  // Empty when the kernel driver does not give its version; the controller is entered all the
  // same.
  std::optional<proto::DriverVersion> version;
};

// False when the kernel driver refuses the controller's record.
bool read_kernel_values(uint32_t raw, KernelValues &kv) {
  std::array<uint8_t, proto::VqrControllerInfo::kSize> rec{};
  // The request and the reply share this buffer; byte 17 names the controller asked about.
  rec[17] = uint8_t(raw);
  // Two checks are needed: the call itself can fail, or it can succeed and report an error in the
  // first four bytes of the record.
  if (kiv_vqrc_dcmd(proto::VQRCIOC_GETCONTROLLERINFO, rec) != 0 || proto::get_u32le(rec.data()) != 0) return false;
  proto::decode_fields(std::span<const uint8_t>(rec), kv.info);
  int host = 0, partner = 0;
  uint8_t lun = 0;
  if (psGetControllerLocation(raw, &host, &kv.channel, &kv.target, &lun, &partner) != 0) return false;
  kv.fsi = kv.info.firmware_flags & proto::VqrControllerInfo::kFsiBit;
  if (kv.fsi) dbg_pr(DBG_SCAN, "Controller is FSI");
  std::array<uint8_t, proto::DriverVersion::kSize> ver{};
  if (kiv_vqrc_dcmd(proto::VQRCIOC_GETDRIVERVERSION, ver) == 0 && proto::get_u32le(ver.data()) == 0) {
    kv.version.emplace();
    proto::decode_fields(std::span<const uint8_t>(ver), *kv.version);
  }
  return true;
}

void apply_kernel_values(CtlEntry &e, uint32_t raw, const KernelValues &kv) {
  const proto::VqrControllerInfo &k = kv.info;
  // For an internal controller the raw number stands in as host; the external pass stores the host
  // the platform reports.
  e.host = uint8_t(raw);
  e.channel = kv.channel;
  e.target = kv.target;
  e.flags |= kCtlNewInterface;
  e.pci_bus = k.pci_bus;
  e.slot = k.pci_low;
  e.irq = k.irq;
  e.pci_address = k.pci_address;
  e.bus_type = k.bus_type;
  e.kdrv_word136 = k.word136;
  e.kdrv_word168 = k.word168;
  e.kdrv_word164 = k.word164;
  e.kdrv_byte240 = {k.byte240, k.byte241};
  // Without a version the entry's earlier version fields are left alone.
  if (const auto &v = kv.version) {
    e.kdrv_version = {v->minor, v->major, v->level, v->reserved7, v->month, v->day, v->century, v->year};
    e.kdrv_build = v->build;
  }
}

} // namespace

uint32_t kiv_setcontrollers(bool force) {
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    if (g_flags.done) return 0;
    // The flag, not the lock, keeps others out during the scan, so the driver lock stays free for
    // other work meanwhile.
    if (g_flags.running) {
      ack_before_wait(hold);
      while (g_flags.running) discovery_cond().wait(hold);
      // Done can be clear again here if clear_discovery_done ran between the end of the scan and
      // this wake-up. The waiter then goes on and does the discovery itself.
      if (g_flags.done) return 0;
    }
    g_flags.running = true;
  }
  dbg_pr(DBG_SCAN, "kiv_setcontrollers: bus scan (force %d)", int(force));
  // Has to come first, since both passes below go by the raw controllers the platform knows after
  // it.
  psBusScan(kScanInternalAndExternal, force ? 1 : 0);
  kiv_qrc_setcontrollers();
  kiv_s2s_setcontrollers();
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  g_flags.done = true;
  g_flags.running = false;
  discovery_cond().notify_all();
  return 0;
}

uint32_t kiv_qrc_setcontrollers() {
  if (numTolvaControllers == 0) {
    dbg_pr(DBG_SCAN, "kiv_qrc_setcontrollers(): no controllers");
    return 0;
  }
  CmdDesc *d = desc_take();
  if (!d) return st::kNoDescriptorQrcDiscovery;
  // Serves as counter and as next interface index. It moves on only after a controller is entered,
  // so skipped ones leave no gap: if raw 0 and 2 succeed and raw 1 fails, new entries get indexes
  // 0 and 1.
  tka().tka_QRCControllers = 0;
  for (uint32_t raw = 0; raw < raw_count(); ++raw) {
    if (transfer_path(raw) != TRANSFERPATH_TOLVA) continue; // internal controllers only
    KernelValues kv;
    if (!read_kernel_values(raw, kv)) continue;
    if (read_info(raw, *d) != 0) {
      dbg_pr(DBG_SCAN, "kiv_qrc_setcontrollers(): raw ctlr %u: no controller information, left out", raw);
      continue;
    }
    CtlEntry fresh;
    fresh.raw = uint8_t(raw);
    fresh.external = false;
    fresh.interface_index = tka().tka_QRCControllers;
    ctl_install_internal_slots(fresh, kv.fsi);
    // Kernel values and information page are applied in one call, so for a known entry both change
    // in the same locked update.
    CtlEntry *live = publish(kiv_qrc_getctp(uint8_t(raw)), fresh, [&](CtlEntry &e) {
      apply_kernel_values(e, raw, kv);
      kiv_setctlinfo(e, info_of(*d));
    });
    if (!live) continue;
    {
      std::unique_lock<ErrorCheckMutex> hold(driver_lock());
      g_raw_internal[raw] = true;
    }
    dbg_pr(DBG_SCAN, "found internal ctlr: %d, ", int(live->number));
    tka().tka_QRCControllers++;
    addhostevent(*live);
  }
  desc_give(d);
  return 0;
}

uint32_t kiv_s2s_setcontrollers() {
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    if (g_flags.ext_done) return 0;
    if (g_flags.ext_running) {
      ack_before_wait(hold);
      // The flags are read afresh after the acknowledgement, which is handed the lock; the other
      // caller may have finished by now.
      if (g_flags.ext_done || !g_flags.ext_running) return 0;
      // One flag is enough for several waiters, as finish_external wakes all of them. The wait
      // also ends when ext_running drops, so a done flag cleared in the meantime does not hold a
      // waiter back. Unlike in kiv_setcontrollers, a waiter returns without scanning itself.
      g_flags.ext_waiter = true;
      while (!g_flags.ext_done && g_flags.ext_running) extscan_cond().wait(hold);
      return 0;
    }
    g_flags.ext_running = true;
  }
  if (numUlmarControllers == 0) {
    // Finding nothing counts as done too, so the next call returns at once until the flag is
    // cleared.
    finish_external();
    return 0;
  }
  CmdDesc *d = desc_take();
  if (!d) {
    finish_external();
    return st::kNoDescriptorS2sDiscovery;
  }
  std::vector<CtlEntry *> found; // raw order
  uint32_t candidates = 0;
  for (uint32_t raw = 0; raw < raw_count(); ++raw) {
    const int path = transfer_path(raw);
    if (path == TRANSFERPATH_TOLVA || path == TRANSFERPATH_ULMAR_FIBRE_ENCLOSURE || path < 0) continue;
    ++candidates;
    // A controller that does not answer, or whose type is not an external one, still counts as a
    // candidate in the log line below.
    if (read_info(raw, *d) != 0 || !is_external_type(d->area[info::kType])) continue;
    int host = 0, partner = 0;
    uint8_t channel = 0, target = 0, lun = 0;
    if (psGetControllerLocation(raw, &host, &channel, &target, &lun, &partner) != 0) continue;
    CtlEntry fresh;
    fresh.raw = uint8_t(raw);
    fresh.external = true;
    // The position the entry will have in `found`; a controller whose publish fails is not added,
    // so the indexes have no gaps.
    fresh.interface_index = uint8_t(found.size());
    ctl_install_external_slots(fresh);
    CtlEntry *live = publish(kiv_s2s_getctp(uint8_t(raw)), fresh, [&](CtlEntry &e) {
      e.host = uint8_t(host);
      e.channel = channel;
      e.target = target;
      e.partner_raw = uint8_t(partner);
      e.flags |= kCtlNewInterface;
      kiv_setctlinfo(e, info_of(*d));
    });
    if (!live) continue;
    found.push_back(live);
    addhostevent(*live);
  }

  // Partners are named by raw number; the record names the entry holding
  // it, known only now that every external entry exists. Then the pairs'
  // states, in raw order, each with its partner in place.
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    for (CtlEntry *e : found) {
      // Raw numbers and table numbers differ: if the partner is raw 5 and its entry has number 2,
      // 2 is stored. A partner without an external entry is recorded as none.
      CtlEntry *p = e->partner_raw == kNoController ? nullptr : kiv_s2s_getctp(e->partner_raw);
      e->partner = p ? p->number : kNoController;
    }
  }
  for (CtlEntry *e : found) dual_status_update(*e);
  tka().tka_OSControllers = uint8_t(found.size());
  dbg_pr(DBG_SCAN, "kiv_s2s_setcontrollers(): %u external candidates, %zu controllers", candidates, found.size());
  // Called after the partners and the count are set, so woken waiters find them complete.
  finish_external();
  desc_give(d);
  return 0;
}

// Scans the bus only; it changes no controller entry and no discovery flag.
uint32_t kiv_s2s_busscan(bool rescan) { return psBusScan(PS_SCAN_EXTERNAL, rescan ? 1 : 0); }

// Leaves the running flags alone. A discovery under way at this moment sets its done flag again
// when it ends.
void clear_discovery_done() {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  g_flags.done = false;
  g_flags.ext_done = false;
}

bool raw_found_internal(uint32_t n) {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  return n < g_raw_internal.size() && g_raw_internal[n];
}

// The dispatcher's discovery steps (standins.h).

void controller_discovery(bool force) { kiv_setcontrollers(force); }

// Makes a direct kiv_s2s_setcontrollers run again. While the overall done flag is set,
// kiv_setcontrollers still returns at once.
void clear_external_discovery_done() {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  g_flags.ext_done = false;
}

} // namespace kiv
