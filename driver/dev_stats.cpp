/*
 * Reads I/O counters from the controllers and adds them to the running totals in the device
 * tables. A refresh sends one command per address or drive number on a single descriptor; each
 * good reply goes under the driver lock into its device's record and then, if wanted, into the
 * performance trace. Physical and logical refreshes share one path, which keeps a lock and a
 * last-refresh time per controller and kind. Callers must not hold the driver lock, because
 * entering a reply takes it.
 */
#include "driver/dev_stats.h"

#include <array>
#include <atomic>
#include <mutex>

#include "driver/cmd_desc.h"
#include "driver/ctl_ops.h"
#include "driver/ctl_table.h"
#include "driver/dbg_log.h"
#include "driver/dev_sizes.h"
#include "driver/devtables.h"
#include "driver/fixed_answers.h"
#include "driver/locks.h"
#include "driver/perf_requests.h"
#include "driver/perf_trace.h"
#include "protocol/bytes.h"
#include "protocol/perf_records.h"
#include "protocol/status.h"

namespace kiv {

namespace st = proto::status;

namespace {

constexpr uint8_t kGetLogStats = 13, kGetPhysStats = 15;
constexpr uint8_t kStatsFlag = 1; // block byte 22 of the statistics commands

// Bytes of the statistics replies.
namespace sp {
inline constexpr size_t kChannel = 9, kTarget = 10, kLun = 11; // physical
inline constexpr size_t kLogNumber = 12;                       // logical, u16
inline constexpr size_t kReads = 16, kWrites = 20, kReadKb = 24, kWriteKb = 28, kReadHitKb = 40;
inline constexpr size_t kSize = 44;
} // namespace sp

// The times are atomic because pd_stat_time and ld_stat_time read them without taking either lock.
struct CtlStats {
  std::mutex pd_lock, ld_lock; // one refresh of each kind at a time
  std::atomic<uint32_t> pd_time{0}, ld_time{0};
};
// One slot for each value a uint8_t controller number can have, so indexing with one needs no
// range check.
std::array<CtlStats, 256> g_stats;

uint32_t now_hundredths() { return hundredths_of(perf_seconds()); }

// The descriptor is reused for a whole walk, so the reply area and the status are cleared before
// sending; otherwise the previous address's reply could be read as this one's. The return value
// tells whether the command was sent, while the controller's own result is in d.status.
uint32_t send_stats(CtlEntry &ctl, CmdDesc &d, uint8_t sub_code, uint8_t lun, uint8_t target, uint8_t channel_byte) {
  desc_clear_area(d);
  ndcmd_block(d, sub_code, lun, target, channel_byte);
  d.mailbox[22] = kStatsFlag;
  d.status = 0;
  return kiv_ndcmd(ctl, d);
}

struct Counts {
  uint32_t reads, writes, read_kb, write_kb, read_hit_kb;
};
Counts counts_of(const CmdDesc &d) {
  proto::ByteReader r(std::span<const uint8_t>(d.area, d.area_size));
  return {r.u32(sp::kReads), r.u32(sp::kWrites), r.u32(sp::kReadKb), r.u32(sp::kWriteKb), r.u32(sp::kReadHitKb)};
}

// `pdsintr`: one physical reply added to its device (an address with no
// device in use is dropped), and to the trace when traced.
void pdsintr(const CtlEntry &ctl, const CmdDesc &d, bool traced) {
  const uint8_t ch = d.area[sp::kChannel], tgt = d.area[sp::kTarget], lun = d.area[sp::kLun];
  const Counts c = counts_of(d);
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    PhysDev *p = physdev_find_locked(ctl.number, ch, tgt, lun);
    if (!p) {
      dbg_pr(DBG_PERF, "pdsintr: ctl %u (%u,%u,%u): no such device, dropped", unsigned(ctl.number), ch, tgt, lun);
      return;
    }
    p->reads += c.reads;
    p->read_kb += c.read_kb;
    p->writes += c.writes;
    p->write_kb += c.write_kb;
    // The block figures are converted from the KB totals just updated, so the additions must come
    // first: with 512-byte blocks a total of 10 KB gives 20 blocks.
    p->read_blocks = kb_to_blocks(p->read_kb, p->pd_BlockSize);
    p->write_blocks = kb_to_blocks(p->write_kb, p->pd_BlockSize);
  }
  // The trace gets this reply's own figures, not the device totals, and is written after the
  // driver lock is released.
  if (traced && perf_recording() && perf_ctl_traced(ctl.number))
    adddata(proto::perf_phys_counts(ctl.number, ch, tgt, lun, {c.reads, c.read_kb, c.writes, c.write_kb, 0, 0}));
}

// `ldsintr`: one logical reply, with the read hit figure in the trace.
void ldsintr(const CtlEntry &ctl, const CmdDesc &d, bool traced) {
  const uint16_t number = proto::get_u16le(&d.area[sp::kLogNumber]);
  const Counts c = counts_of(d);
  // The table is searched by an 8-bit number; without this test a reply naming drive 256 would be
  // entered under drive 0.
  if (number > UINT8_MAX) return;
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    LogDev *l = logdev_find_locked(ctl.number, uint8_t(number));
    if (!l) {
      dbg_pr(DBG_PERF, "ldsintr: ctl %u logical drive %u: none in use, dropped", unsigned(ctl.number), number);
      return;
    }
    l->reads += c.reads;
    l->read_kb += c.read_kb;
    l->read_hit_kb += c.read_hit_kb;
    l->writes += c.writes;
    l->write_kb += c.write_kb;
    l->read_blocks = kb_to_blocks(l->read_kb, l->block_size);
    l->read_hit_blocks = kb_to_blocks(l->read_hit_kb, l->block_size);
    l->write_blocks = kb_to_blocks(l->write_kb, l->block_size);
  }
  if (traced && perf_recording() && perf_ctl_traced(ctl.number))
    adddata(proto::perf_log_counts(ctl.number, uint8_t(number),
                                   {c.reads, c.read_kb, c.writes, c.write_kb, proto::perf_hit_figure(c.read_hit_kb, c.read_kb), 0}));
}

uint32_t pd_refresh_locked(CtlEntry &ctl, const CtlEntry &e, CmdDesc &d, bool traced) {
  for (uint8_t ch = 0; ch < e.phys_channels; ++ch)
    for (uint8_t tgt = 0; tgt < e.max_targets; ++tgt)
      for (uint8_t lun = 0; lun < e.luns; ++lun) {
        // The last argument packs controller and channel into one byte: controller 2, channel 3
        // gives 2 * 8 + 3 = 19.
        if (send_stats(ctl, d, kGetPhysStats, lun, tgt, uint8_t(e.number * 8 + (ch & 7))) != 0)
          return st::kPhysStatsSendFailed;
        // A non-zero status skips just this address. A failed send ends the walk, but the replies
        // entered before it stay counted.
        if (d.status == 0) pdsintr(e, d, traced);
      }
  return st::kOk;
}

uint32_t ld_refresh_locked(CtlEntry &ctl, const CtlEntry &e, CmdDesc &d, bool traced) {
  for (uint32_t n = 0; n < kMaxLogicalDrives; ++n) {
    if (send_stats(ctl, d, kGetLogStats, uint8_t(n), 0, e.number) != 0) return st::kLogStatsSendFailed;
    if (d.status == 0) ldsintr(e, d, traced);
  }
  return st::kOk;
}

enum class Kind { Physical, Logical };

uint32_t refresh(uint8_t controller, bool force, Kind kind, bool traced = true) {
  const bool phys = kind == Kind::Physical;
  CtlEntry *ctl = kiv_find_ctp_given_ctlnum(controller);
  if (!ctl) return phys ? st::kPhysStatsNoController : st::kLogStatsNoController;
  const CtlEntry e = ctl_copy(*ctl);
  if (e.type_code & kTypeHostAdapterBit) return phys ? hba_devstats() : st::kHbaLogStats;
  CtlStats &s = g_stats[controller];
  std::lock_guard<std::mutex> one_at_a_time(phys ? s.pd_lock : s.ld_lock);
  std::atomic<uint32_t> &time = phys ? s.pd_time : s.ld_time;
  // Tested with the lock held, so a request that waited sees the time stored by the refresh it
  // waited for.
  if (!force && time.load() == now_hundredths()) return st::kOk;
  CmdDesc *d = desc_take();
  if (!d) return phys ? st::kNoDescriptorPhysStats : st::kNoDescriptorLogStats;
  const uint32_t status = phys ? pd_refresh_locked(*ctl, e, *d, traced) : ld_refresh_locked(*ctl, e, *d, traced);
  desc_give(d);
  // Stored only on success, so a request after a failed send tries again instead of taking a
  // partial refresh for a current one.
  if (status == st::kOk) time = now_hundredths();
  else dbg_pr(DBG_PERF, "statistics refresh of ctl %u: 0x%x", unsigned(controller), unsigned(status));
  return status;
}

} // namespace

uint32_t pd_stat_time(uint8_t controller) { return g_stats[controller].pd_time.load(); }
uint32_t ld_stat_time(uint8_t controller) { return g_stats[controller].ld_time.load(); }

uint32_t kiv_pdstats_refresh(uint8_t controller, bool force) { return refresh(controller, force, Kind::Physical); }
uint32_t kiv_ldstats_refresh(uint8_t controller, bool force) { return refresh(controller, force, Kind::Logical); }

void kiv_stats_pass(bool traced) {
  // The returned statuses are dropped so that one controller's failure does not keep the others
  // from being read.
  for (uint8_t n = 0, count = ctl_count(); n < count; ++n) refresh(n, true, Kind::Physical, traced);
  for (uint8_t n = 0, count = ctl_count(); n < count; ++n) refresh(n, true, Kind::Logical, traced);
}

} // namespace kiv
