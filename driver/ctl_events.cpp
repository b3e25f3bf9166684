/*
 * Turns the state of controller entries into events. Entry data is copied, or changes are
 * collected, under the driver lock, and kiv_eventadd runs only after the lock is released, so an
 * event describes one consistent state.
 */
#include "driver/ctl_events.h"

#include <mutex>
#include <vector>

#include "driver/ctl_info.h"
#include "driver/ctl_table.h"
#include "driver/event_ring.h"
#include "driver/locks.h"
#include "protocol/event_codes.h"

namespace kiv {

void addhostevent(CtlEntry &ctl) {
  CtlEntry e;
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    // Test and set share one lock hold, so two racing callers add a single event.
    if (ctl.found_event) return;
    ctl.found_event = true;
    e = ctl;
  }
  // Firmware 5.8 with 256 MB gives 0x05080100.
  const uint32_t detail = uint32_t(e.fw_major) << 24 | uint32_t(e.fw_minor) << 16 | ((e.memory_bytes >> 20) & 0xFFFF);
  kiv_eventadd(e.number, e.interface_index, e.type_code, 0, e.channels, e.max_targets, e.luns, detail,
               proto::VXLEV_CTLDEV_FOUND);
}

void eventaddctldev(const CtlEntry &ctl, uint32_t code) {
  CtlEntry e;
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    e = ctl;
  }
  if (is_external_type(e.type_code)) return;
  kiv_eventadd(e.number, e.interface_index, e.type_code, 0, 0, 0, 0, 0, code);
}

void dual_status_update(CtlEntry &ctl) {
  std::vector<CtlEvent> events;
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    dual_status_apply(ctl, ctl.partner == kNoController ? nullptr : kiv_find_ctp_given_ctlnum(ctl.partner), events);
  }
  for (const CtlEvent &ev : events) eventaddctldev(*ev.entry, ev.code);
}

} // namespace kiv
