/*
 * Scans new-interface controllers by sending one command at a time through a shared descriptor and
 * feeding the reply pages to the device tables. A nonzero return from kiv_ndcmd_device means the
 * command was not sent and ends that controller's scan with 1, while a nonzero d.status means the
 * controller answered with a failure, which the steps weigh themselves. Discovery comes first,
 * then each walk records what it finds and hands over to its check, which asks again for each
 * recorded device and marks the missing ones gone.
 */
#include "driver/nscan.h"

#include <span>

#include "driver/ctl_info.h"
#include "driver/ctl_ops.h"
#include "driver/ctl_table.h"
#include "driver/dbg_log.h"
#include "driver/devtable_seam.h"
#include "driver/phys_walk.h"
#include "platform/device_io.h"
#include "driver/scan_requests.h"
#include "protocol/bytes.h"
#include "protocol/status.h"

namespace kiv {

namespace {

// New-interface sub-opcodes of the scans.
constexpr uint8_t kGetControllerInfo = 1;
constexpr uint8_t kGetLogDevInfoValid = 3;
constexpr uint8_t kGetPhysDevInfoValid = 5;
constexpr uint8_t kStartDiscovery = 129;
constexpr uint8_t kGetControllerParameter = 208;

// Page bytes of the walks' replies.
constexpr size_t kLogPageNumber = 12;

// A view of the descriptor's area, not a copy, so it has to be used before the next command goes
// out through d.
std::span<const uint8_t> page(const CmdDesc &d) { return {d.area, d.area_size}; }

} // namespace

// True says only that polling is over, not that the information is good: a failed command also
// returns true, so the caller tests d.status before using the page.
bool kiv_wait4CtlrScanDone(CmdDesc &d, bool &seen_running) {
  if (d.status != 0) {
    dbg_pr(DBG_SCAN, "kiv_wait4CtlrScanDone: ctl %u status 0x%x", unsigned(d.route.ctl_number), unsigned(d.status));
    return true;
  }
  if (!(d.area[info::kDiscovery] & 0x01)) return true;
  // The flag belongs to one controller's poll, so later replies in that poll do not ask for the
  // monitor again.
  if (!seen_running) {
    seen_running = true;
    start_health_monitor();
  }
  return false;
}

std::vector<uint32_t> kiv_scan_nctlr(CmdDesc &d, std::span<CtlEntry *const> ctls) {
  std::vector<uint32_t> result(ctls.size(), 0);
  struct Discovering {
    size_t at; // in ctls
    bool seen_running = false;
  };
  // Holds indexes into ctls, so a failure found while polling still lands in the right slot of
  // result after other entries have been erased.
  std::vector<Discovering> left;
  for (size_t i = 0; i < ctls.size(); ++i) {
    CtlEntry &ctl = *ctls[i];
    if (!is_external_type(ctl_copy(ctl).type_code)) continue;
    if (kiv_ndcmd_device(ctl, d, kStartDiscovery, 0, 0, device_channel_byte(ctl, 0)) != 0) {
      dbg_pr(DBG_SCAN, "kiv_nctlscan ndcmd send failed");
      result[i] = 1;
      continue;
    }
    left.push_back({i});
  }
  const uint64_t started = psMonotonicMs();
  for (uint32_t round = 1; !left.empty(); ++round) {
    // Taken once per round, before the queries, so each controller still left gets one more query
    // in the late round and its entry is filled from that reply.
    const bool late = psMonotonicMs() - started >= kDiscoveryLimitMs;
    for (auto it = left.begin(); it != left.end();) {
      CtlEntry &ctl = *ctls[it->at];
      if (kiv_ndcmd_device(ctl, d, kGetControllerInfo, 0, 0, device_channel_byte(ctl, 0)) != 0) {
        dbg_pr(DBG_SCAN, "kiv_nctlscan ndcmd send failed");
        result[it->at] = 1;
        // erase returns the following element, so the iterator must not be advanced as well or a
        // controller would miss this round.
        it = left.erase(it);
        continue;
      }
      bool done = kiv_wait4CtlrScanDone(d, it->seen_running);
      if (!done && late) {
        dbg_pr(DBG_SCAN, "kiv_nctlscan: ctl %u discovery still running after %u s, going on", unsigned(ctl.number),
               unsigned(kDiscoveryLimitMs / 1000));
        done = true;
      }
      if (!done) {
        ++it;
        continue;
      }
      // Also reached when the time limit ended the poll; a failed reply leaves the entry as it
      // was.
      if (d.status == 0) ctl_update(ctl, [&](CtlEntry &e) { kiv_setctlinfo(e, page(d)); });
      it = left.erase(it);
    }
    // The pauses run 20, 40, 80, 160, 320, 640 and then 1000 ms, because round 7 would double to
    // 1280 and is capped.
    if (!left.empty()) psSleepMs(discovery_poll_pause_ms(round));
  }
  return result;
}

uint32_t kiv_nlog1scanintr(CmdDesc &d, CtlEntry &ctl) {
  // The controller may answer with a higher number than asked, and the walk continues after it:
  // asking for 0 and getting 3 sets number to 3, and the increment makes the next question 4.
  for (uint32_t number = 0;; ++number) {
    // Tested before the cast to uint8_t, since 256 would become 0 and start the walk over.
    if (number > 0xFF) {
      dbg_pr(DBG_SCAN, "kiv_nlog1scanintr: ctl %u: past logical drive 255, walk ended", unsigned(ctl.number));
      break;
    }
    if (kiv_ndcmd_device(ctl, d, kGetLogDevInfoValid, uint8_t(number), 0, ctl.number) != 0) return 1;
    if (d.status != 0) {
      if (walk_end_status(d.status)) break;
      dbg_pr(DBG_SCAN, "kiv_nlog1scanintr: ctl %u: walk cut short by status 0x%x, logical drives kept",
             unsigned(ctl.number), unsigned(d.status));
      return 0;
    }
    const uint8_t got = d.area[kLogPageNumber];
    // A reply below the question would send the walk backwards, possibly for ever; an equal one is
    // the normal hit.
    if (got < number) {
      dbg_pr(DBG_SCAN, "kiv_nlog1scanintr: ctl %u: reply %u below %u, walk ended", unsigned(ctl.number),
             unsigned(got), number);
      break;
    }
    kiv_updatelogdrives(ctl, page(d));
    number = got;
  }
  return kiv_nlog2scanintr(d, ctl);
}

uint32_t kiv_nlog2scanintr(CmdDesc &d, CtlEntry &ctl) {
  // Goes over the numbers already recorded, including those the walk has just added, and never
  // adds one.
  for (uint16_t number : logdev_numbers(ctl)) {
    if (kiv_ndcmd_device(ctl, d, kGetLogDevInfoValid, uint8_t(number), 0, ctl.number) != 0) return 1;
    if (d.status != 0 && !walk_end_status(d.status)) {
      dbg_pr(DBG_SCAN, "kiv_nlog2scanintr: ctl %u: check cut short by status 0x%x, logical drives kept",
             unsigned(ctl.number), unsigned(d.status));
      return 0;
    }
    if (d.status != 0) {
      dbg_pr(DBG_SCAN, "ld_Status set to 0 due to status 0x%x", unsigned(d.status));
      logdev_mark_gone(ctl, number);
    } else if (d.area[kLogPageNumber] != number) {
      // An answer for another number means this drive is absent: asking for 5 and getting 7 marks
      // 5 gone.
      logdev_mark_gone(ctl, number);
    }
  }
  return 0;
}

uint32_t kiv_nphys1scanintr(CmdDesc &d, CtlEntry &ctl) {
  const WalkRules rules = walk_rules(ctl_copy(ctl));
  DevAddr at{};
  for (;;) {
    if (kiv_ndcmd_device(ctl, d, kGetPhysDevInfoValid, at.lun, at.target, device_channel_byte(ctl, at.channel)) != 0)
      return 1;
    if (d.status != 0) {
      if (walk_end_status(d.status)) break;
      dbg_pr(DBG_SCAN, "kiv_nphys1scanintr: ctl %u: walk cut short by status 0x%x, devices kept", unsigned(ctl.number),
             unsigned(d.status));
      return 0;
    }
    const DevAddr got = page_address(d);
    // Relies on the ordering of DevAddr; together with the step beyond got below, it keeps the
    // walk moving forward.
    if (got < at) {
      dbg_pr(DBG_SCAN, "kiv_nphys1scanintr: ctl %u: reply (%u,%u,%u) below (%u,%u,%u), walk ended",
             unsigned(ctl.number), got.channel, got.target, got.lun, at.channel, at.target, at.lun);
      break;
    }
    kiv_updatephysicaldrives(ctl, page(d));
    const char *end = nullptr;
    // Moves at on from the address that answered, not from the one asked for, so gaps are skipped;
    // on failure end names the limit that was passed.
    if (!next_walk_address(got, rules, at, end)) {
      dbg_pr(DBG_SCAN, "kiv_nphys1scanintr: ctl %u: past %s, walk ended", unsigned(ctl.number), end);
      break;
    }
  }
  return kiv_nphys2scanintr(d, ctl);
}

uint32_t kiv_nphys2scanintr(CmdDesc &d, CtlEntry &ctl) {
  for (const DevAddr &a : physdev_addresses(ctl)) {
    if (kiv_ndcmd_device(ctl, d, kGetPhysDevInfoValid, a.lun, a.target, device_channel_byte(ctl, a.channel)) != 0)
      return 1;
    if (d.status != 0 && !walk_end_status(d.status)) {
      dbg_pr(DBG_SCAN, "kiv_nphys2scanintr: ctl %u: check cut short by status 0x%x, devices kept",
             unsigned(ctl.number), unsigned(d.status));
      return 0;
    }
    // The status is tested first, so the page address is read only from a successful reply.
    if (d.status != 0 || page_address(d) != a) physdev_mark_gone(ctl, a);
  }
  return 0;
}

uint32_t kiv_scan_ndevices(CmdDesc &d, CtlEntry &ctl) {
  // A logical walk cut short by a status returns 0, so the physical walk still runs; only an
  // unsent command skips it.
  if (kiv_nlog1scanintr(d, ctl) != 0) return 1;
  return kiv_nphys1scanintr(d, ctl);
}

uint32_t kiv_getctlparam() {
  for (uint8_t n = 0, count = ctl_count(); n < count; ++n) {
    CtlEntry *ctl = kiv_find_ctp_given_ctlnum(n);
    if (!ctl || !(ctl_copy(*ctl).flags & kCtlNewInterface)) continue;
    CmdDesc *d = desc_take();
    // Ends the whole pass, so controllers after this one keep their old parameter word.
    if (!d) return proto::status::kNoDescriptorCtlParam;
    // A failed send or status leaves param_word unchanged and is not reported; the descriptor is
    // given back either way.
    if (kiv_ndcmd_device(*ctl, *d, kGetControllerParameter, 0, 0, device_channel_byte(*ctl, 0)) == 0 &&
        d->status == 0)
      ctl_update(*ctl, [&](CtlEntry &e) { e.param_word = proto::get_u32le(d->area); });
    desc_give(d);
  }
  return 0;
}

} // namespace kiv
