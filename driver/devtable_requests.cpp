/*
 * Answers requests about physical and logical devices from the in-memory device tables. A lookup
 * finds the record under the driver lock, lets go of the lock while the controller's counters are
 * refreshed, then finds the record again and copies it into the request. The sums refresh first
 * and then add up matching records in one locked pass, while the resets change the tables without
 * asking the controller. The request record is both input and output, so its keys must be read
 * before the answer is encoded over them.
 */
#include "driver/devtable_requests.h"

#include <mutex>

#include "driver/ctl_table.h"
#include "driver/dev_stats.h"
#include "driver/devtables.h"
#include "driver/locks.h"
#include "driver/standins.h"
#include "protocol/devtable_records.h"
#include "protocol/status.h"

namespace kiv {

namespace st = proto::status;

namespace {

constexpr size_t kAddress = 8; // controller, channel, target, LUN (bytes 8-11)
constexpr size_t kCabinetKey = 37;
constexpr size_t kIndex = 4;   // u32

// The statistics refresh before a device answer: controllers of types
// 98-109 keep their counters without it.
void refresh_before_answer(uint8_t controller, bool physical) {
  // Must be called without the driver lock, which the refresh takes for each reply it enters. The
  // refresh status is dropped: if the controller cannot be read, the caller still answers with the
  // totals already in the table, and the statistics time in the answer shows their age.
  CtlEntry *ctl = kiv_find_ctp_given_ctlnum(controller);
  if (!ctl || is_external_type(ctl_copy(*ctl).type_code)) return;
  if (physical) kiv_pdstats_refresh(controller);
  else kiv_ldstats_refresh(controller);
}

enum class PhysKey { Address, AtOrAfter, Index, Cabinet };

// Finds the record under the lock, refreshes its controller's counters
// outside it when the record is in use, then copies the record under the
// lock again. `status` is the answer when there is no record.
uint32_t answer_physdev(Request &req, PhysKey key, uint32_t not_found) {
  // This points into the request record, and find() reads the address through it on both lookups,
  // so nothing may be written to the record before the second one is done.
  const uint8_t *a = req.record.data() + kAddress;
  const uint32_t index = proto::get_u32le(req.record.data() + kIndex);
  const uint8_t cabinet = req.record[kCabinetKey];
  auto find = [&]() -> PhysDev * {
    switch (key) {
    case PhysKey::Address: return physdev_find_locked(a[0], a[1], a[2], a[3]);
    case PhysKey::AtOrAfter: return physdev_find_at_or_after_locked(a[0], a[1], a[2], a[3]);
    case PhysKey::Index: return physdev_at_locked(index);
    case PhysKey::Cabinet:
      // The first enclosure device at this controller, channel and target is taken; the LUN in
      // a[3] plays no part. A request with a non-zero byte 37 matches no device and gets the
      // not-found status.
      for (PhysDev *d : physdevs_locked())
        if (d->present && d->encl_kind && d->ctl_number == a[0] && d->channel == a[1] && d->target == a[2] &&
            cabinet == 0 /* the record's byte 37 is always 0 */)
          return d;
      return nullptr;
    }
    return nullptr;
  };
  // An index past the table has its own status, apart from a place inside it that yields no
  // record: with a count of 5, index 5 stops here, while index 4 goes on to the lookup.
  if (key == PhysKey::Index && index >= physdev_count()) return st::kPhysDevIndexBeyond;
  uint8_t controller = 0;
  bool present = false;
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    PhysDev *d = find();
    if (!d) return not_found;
    // Only plain values leave this block. The record pointer is not kept, because the table may
    // change once the lock is released.
    controller = d->ctl_number;
    present = d->present != 0;
  }
  // A record whose device is not present is still answered, but with the counters it has. Cabinet
  // lookups skip the refresh too.
  if (present && key != PhysKey::Cabinet) refresh_before_answer(controller, true);
  proto::PhysDevStat answer;
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    // The whole search is repeated, so an at-or-after request may settle on a later device if the
    // first one has gone meanwhile. The statistics time is therefore taken for the controller of
    // the record found now, not for the one refreshed above.
    PhysDev *d = find();
    if (!d) return not_found; // gone while the counters were read
    answer = physdev_answer(*d, pd_stat_time(d->ctl_number));
  }
  proto::encode_fields(answer, req.record);
  return st::kOk;
}

enum class LogKey { Number, AtOrAfter, Index };

uint32_t answer_logdev(Request &req, LogKey key, uint32_t not_found) {
  proto::LogDevStat in;
  // The keys are decoded into a copy, so both lookups use the same values and encoding the answer
  // cannot disturb them.
  proto::decode_fields(std::span<const uint8_t>(req.record), in);
  auto find = [&]() -> LogDev * {
    switch (key) {
    case LogKey::Number: return logdev_find_locked(in.controller, in.logdev);
    case LogKey::AtOrAfter: return logdev_find_at_or_after_locked(in.controller, in.logdev);
    case LogKey::Index: return logdev_at_locked(in.index);
    }
    return nullptr;
  };
  // As for physical devices, an index not below the count is told apart from a place that yields
  // no record.
  if (key == LogKey::Index && in.index >= logdev_count()) return st::kLogDevIndexBeyond;
  uint8_t controller = 0;
  bool in_use = false;
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    LogDev *l = find();
    if (!l) return not_found;
    controller = l->ctl_number;
    in_use = l->ld_Status != 0;
  }
  if (in_use) refresh_before_answer(controller, false);
  proto::LogDevStat answer;
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    LogDev *l = find();
    if (!l) return not_found;
    answer = logdev_answer(*l, ld_stat_time(l->ctl_number));
  }
  // The answer is built afresh from the table, so this field of the caller's has to be carried
  // over by hand or it would be lost.
  answer.caller86 = in.caller86;
  proto::encode_fields(answer, req.record);
  return st::kOk;
}

} // namespace

uint32_t h_get_physdev_stat(Request &req) { return answer_physdev(req, PhysKey::Address, st::kPhysDevNotFound); }
uint32_t h_get_physdev_stat_by_index(Request &req) {
  return answer_physdev(req, PhysKey::Index, st::kPhysDevIndexEmpty);
}
uint32_t h_get_cabinet_stat(Request &req) { return answer_physdev(req, PhysKey::Cabinet, st::kNoSuchController); }
uint32_t h_get_physdev_info_valid(Request &req) {
  return answer_physdev(req, PhysKey::AtOrAfter, st::kPhysDevNoneValid);
}

uint32_t h_reset_physdev_stat(Request &req) {
  const uint8_t *a = req.record.data() + kAddress;
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  PhysDev *d = physdev_find_locked(a[0], a[1], a[2], a[3]);
  if (!d) return st::kPhysDevResetNotFound;
  // Refreshes add to these counters, so after a reset they count up again from the cleared state.
  // The controller's statistics time is left alone.
  physdev_clear_counters(*d);
  return st::kOk;
}

uint32_t h_reset_all_physdev_stat(Request &) {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  // Records are cleared whether or not their device is present.
  for (PhysDev *d : physdevs_locked()) physdev_clear_counters(*d);
  return st::kOk;
}

uint32_t h_get_logdev_stat(Request &req) { return answer_logdev(req, LogKey::Number, st::kLogDevNotFound); }
uint32_t h_get_logdev_stat_by_index(Request &req) {
  return answer_logdev(req, LogKey::Index, st::kLogDevIndexEmpty);
}
uint32_t h_get_logdev_info_valid(Request &req) {
  return answer_logdev(req, LogKey::AtOrAfter, st::kNoSuchController);
}

uint32_t h_reset_logdev_stat(Request &req) {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  LogDev *l = logdev_find_locked(req.record[8], req.record[9]);
  if (!l) return st::kLogDevResetNotFound;
  logdev_clear_counters(*l);
  return st::kOk;
}

uint32_t h_reset_all_logdev_stat(Request &) {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  for (LogDev *l : logdevs_locked()) logdev_clear_counters(*l);
  return st::kOk;
}

uint32_t h_get_ctl_physdev_stat(Request &req) {
  proto::CtlPhysSums in;
  proto::decode_fields(std::span<const uint8_t>(req.record), in);
  if (in.controller >= ctl_count()) return st::kCtlPhysStatNoController;
  // Called directly, so the exception that refresh_before_answer makes for external controller
  // types does not apply to the sums. A failed refresh is not reported; the sums then cover the
  // totals already held.
  kiv_pdstats_refresh(in.controller);
  // One handler serves two requests: the channel narrows the sums only for the per-channel code,
  // though it is copied into the answer for both.
  const bool one_channel = req.code == proto::QRCIOC_GETCHANPHYSDEVSTAT;
  proto::CtlPhysSums s;
  s.controller = in.controller;
  s.channel = in.channel;
  s.stat_time = pd_stat_time(in.controller);
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    for (const PhysDev *d : physdevs_locked()) {
      // Records of absent devices stay in the table, so they must be passed over here or they
      // would be counted in the sums.
      if (!d->present || d->ctl_number != in.controller || (one_channel && d->channel != in.channel)) continue;
      ++s.devices;
      s.size_kb += d->size_kb;
      s.reads += d->reads;
      s.read_kb += d->read_kb;
      s.writes += d->writes;
      s.write_kb += d->write_kb;
      s.parity += d->errors[0];
      s.soft += d->errors[1];
      s.hard += d->errors[2];
      s.misc += d->errors[3];
    }
  }
  proto::encode_fields(s, req.record);
  return st::kOk;
}

uint32_t h_get_ctl_sysdev_stat(Request &req) {
  const uint8_t controller = req.record[4];
  if (controller >= ctl_count()) return st::kCtlSysStatNoController;
  kiv_ldstats_refresh(controller);
  proto::CtlLogSums s;
  s.controller = controller;
  s.stat_time = ld_stat_time(controller);
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    for (const LogDev *l : logdevs_locked()) {
      if (!l->ld_Status || l->ctl_number != controller) continue;
      ++s.drives;
      s.size_kb += l->size_kb;
      s.reads += l->reads;
      s.read_kb += l->read_kb;
      s.read_hit_kb += l->read_hit_kb;
      s.writes += l->writes;
      s.write_kb += l->write_kb;
    }
  }
  proto::encode_fields(s, req.record);
  return st::kOk;
}

uint32_t h_sysdev_init_start(Request &req) {
  const uint8_t controller = req.record[4], number = req.record[5];
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    // The drive is checked before the controller, so an unknown controller without such a drive
    // gets the missing-drive status. No path returns kOk, and nothing is started.
    if (!logdev_find_locked(controller, number)) return st::kInitStartNoLogDev;
  }
  CtlEntry *ctl = kiv_find_ctp_given_ctlnum(controller);
  if (!ctl) return st::kInitStartNoController;
  // Every controller of this daemon takes the new interface and runs its
  // initialisations itself.
  return st::kInitStartNewInterface;
}

uint32_t h_sysdev_init_stop(Request &req) {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  // Only the drive is looked up; when it exists the answer is still a refusal, and its
  // initialisation state is not touched.
  if (!logdev_find_locked(req.record[4], req.record[5])) return st::kInitStopNoLogDev;
  return st::kInitStopNewInterface;
}

// The dispatcher's steps (standins.h).

bool find_logdev_init(uint8_t controller, uint8_t device, LogDevInitStatus &out) {
  // All fields are copied under one hold of the lock, so the progress figures and sizes belong
  // together. When the drive is not found, out is left unchanged and the caller must go by the
  // return value.
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  const LogDev *l = logdev_find_locked(controller, device);
  if (!l) return false;
  out.initialising = l->initializing != 0;
  out.block_size = l->block_size;
  out.size_blocks = l->size_blocks;
  out.size_kb = l->size_kb;
  out.done_blocks = l->init_done_blocks;
  out.done_kb = l->init_done_kb;
  return true;
}

// Only devices of controllers without the new interface need the size
// check, and this daemon has none: it returns at once.
void physdev_size_check() {}

} // namespace kiv
