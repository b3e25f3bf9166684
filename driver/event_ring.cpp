/*
 * Keeps the latest events, bad blocks and request senses in fixed rings and lets a thread sleep
 * until a new event comes. An adder takes its number from the counter, fills the slot at that
 * number modulo 256 and then raises the counter, all under the driver lock; readers take the same
 * lock. Sleeping uses a second lock with a flag and a condition, signalled by kiv_eventadd and by
 * the monitor's deadline check. No function here holds both locks at once.
 */
#include "driver/event_ring.h"

#include <array>
#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>

#include "driver/dbg_log.h"
#include "driver/ipc_ack.h"
#include "driver/locks.h"
#include "driver/tka.h"
#include "driver/version.h"
#include "protocol/event_codes.h"

namespace kiv {

namespace {

struct EventSlot {
  uint32_t seq, code, time;
  uint8_t controller, channel, target, lun;
  // Tells a filled slot from an untouched one: a zeroed slot has seq 0 and would otherwise pass
  // for event 0.
  uint8_t present;
  std::array<uint8_t, 4> detail;
  uint32_t detail_word;
};

struct BadBlockSlot {
  uint32_t seq, time, block;
  uint8_t controller, logical_drive, present;
};

struct ReqSenseSlot {
  uint32_t seq, time;
  uint8_t controller, channel, target, lun, present;
  std::array<uint8_t, 16> sense;
};

// Guarded by the driver lock; zero (never written) at start.
std::array<EventSlot, kRingSlots> g_events{};
std::array<BadBlockSlot, kRingSlots> g_badblocks{};
std::array<ReqSenseSlot, kRingSlots> g_reqsenses{};

// The deadline of the latest wait (tka_EventWaitTime); set under the driver
// lock, read by the monitor's check.
std::atomic<uint32_t> g_wait_deadline{0};

uint32_t now_seconds() { return uint32_t(std::time(nullptr)); }

} // namespace

void kiv_eventadd(uint8_t controller, uint8_t detail0, uint8_t detail1, uint8_t detail2, uint8_t channel,
                  uint8_t target, uint8_t lun, uint32_t detail_word, uint32_t code) {
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    uint32_t n = tka().tka_events.load();
    g_events[n & 0xFF] = EventSlot{n,       code,   now_seconds(), controller, channel, target, lun, 1,
                                   {detail0, detail1, detail2, kDaemonVersion.platform}, detail_word};
    tka().tka_events.store(n + 1);
  }
  dbg_pr(DBG_EVADD, "kiv_eventadd: event %u, ctl %u", code, unsigned(controller));
  // Taken after the counter is raised. eventWait tests the counter and sets the flag under this
  // lock, so either it sees the new event or this thread sees its flag, and no wake-up is lost in
  // between.
  std::lock_guard<std::mutex> hold(eventwait_lock());
  if (tka().tka_EventWaiting) {
    tka().tka_EventWaiting = 0;
    dbg_pr(DBG_EVENT, "kiv_eventadd: waking event wait chan");
    event_cond().notify_all();
  }
}

void badblkadd(uint8_t controller, uint8_t logical_drive, uint32_t block) {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  uint32_t n = tka().tka_BadBlockCount.load();
  g_badblocks[n & 0xFF] = BadBlockSlot{n, now_seconds(), block, controller, logical_drive, 1};
  tka().tka_BadBlockCount.store(n + 1);
}

void reqsenseadd(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun, const uint8_t *sense16) {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  uint32_t n = tka().tka_ReqSenseCount.load();
  ReqSenseSlot s{n, now_seconds(), controller, channel, target, lun, 1, {}};
  // A null pointer leaves the 16 sense bytes zero.
  if (sense16) std::memcpy(s.sense.data(), sense16, s.sense.size());
  g_reqsenses[n & 0xFF] = s;
  tka().tka_ReqSenseCount.store(n + 1);
}

bool event_read(uint32_t seq, proto::EventInfo &out) {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  const EventSlot &s = g_events[seq & 0xFF];
  // After 300 events, slot 10 holds number 266, so asking for 10 fails, while number 50 is still
  // there.
  if (!s.present || s.seq != seq) return false;
  out.ei_SeqNo = s.seq;
  out.ei_EventCode = s.code;
  out.ei_Time = s.time;
  out.ei_ControllerNo = s.controller;
  out.ei_ChannelNo = s.channel;
  out.ei_TargetID = s.target;
  out.ei_LunID = s.lun;
  out.ei_Data = s.detail;
  out.ei_Spec = s.detail_word;
  // Cannot wrap below zero: a present slot means the counter is at least 1.
  out.ei_LastSeqNo = tka().tka_events.load() - 1;
  return true;
}

bool badblock_read(uint32_t seq, proto::BadBlockInfo &out) {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  const BadBlockSlot &s = g_badblocks[seq & 0xFF];
  if (!s.present || s.seq != seq) return false;
  out.seq_no = s.seq;
  out.time = s.time;
  out.block = s.block;
  out.controller = s.controller;
  out.logical_drive = s.logical_drive;
  return true;
}

bool reqsense_read(uint32_t seq, proto::ReqSenseInfo &out) {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  const ReqSenseSlot &s = g_reqsenses[seq & 0xFF];
  if (!s.present || s.seq != seq) return false;
  out.seq_no = s.seq;
  out.time = s.time;
  out.controller = s.controller;
  out.channel = s.channel;
  out.target = s.target;
  out.lun = s.lun;
  out.sense = s.sense;
  return true;
}

uint32_t eventWait(uint32_t seq) {
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    // One deadline serves all waiters and moves even if this call then returns at once, so a later
    // call prolongs an earlier wait.
    g_wait_deadline = now_seconds() + kEventWaitSeconds;
  }
  if (seq < tka().tka_events.load()) return 0; // served at once
  ack_before_wait(); // outside the lock: it is a send to the client
  std::unique_lock<std::mutex> hold(eventwait_lock());
  // The event may have come while the acknowledgement was being sent with no lock held; sleeping
  // without this second test would miss its wake-up.
  if (seq < tka().tka_events.load()) return 0;
  tka().tka_EventWaiting = 1;
  dbg_pr(DBG_EVENT, "eventWait: waiting for event %u", seq);
  event_cond().wait(hold); // once: any wake-up ends the wait
  return 0;
}

void event_wait_deadline_check(uint32_t now) {
  std::lock_guard<std::mutex> hold(eventwait_lock());
  // A wait begun at second 1000 has deadline 1017: a tick at 1016 does nothing, one at 1017 or
  // later wakes it.
  if (tka().tka_EventWaiting && now >= g_wait_deadline.load()) {
    tka().tka_EventWaiting = 0;
    dbg_pr(DBG_EVENT, "event wait deadline passed: waking event wait chan");
    event_cond().notify_all();
  }
}

void eventaddsystem(uint32_t code) { kiv_eventadd(0, 0, 0, 0, 0, 0, 0, 0, code); }

void systemstart() { eventaddsystem(proto::VXLEV_SYSTEM_STARTED); }

} // namespace kiv
