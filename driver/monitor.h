// The health monitor: one tick every tka_TimerInterval seconds on its own
// timer thread (started by scan_requests.h's start_health_monitor). Each
// tick asks every new-interface controller for its health status, fetches
// the events it logged since the last tick into the event ring (at most
// 256 per controller per tick; the rest follow on later ticks), runs the
// monitor pass (the enclosure scan, then a device recount when events
// came), the statistics pass while a trace records, and ends overdue
// trace-page and event waits.
#pragma once

#include <cstdint>
#include <span>

#include "driver/cmd_desc.h"
#include "driver/ctl_entry.h"

namespace kiv {

// Event fetches per controller and tick.
inline constexpr uint32_t kMaxFetchesPerTick = 256;

// `kiv_neventimer` is declared in standins.h: the tick; returns the next
// interval (tka_TimerInterval).

// What the monitor keeps of one controller: the newest event number its
// health status reported, the next number to fetch and the state-change
// marker (0 none, 2 the event number changed).
struct CtlMonitorState {
  uint32_t last = 0;
  uint32_t next = 0;
  uint8_t marker = 0;
};
CtlMonitorState monitor_state(uint8_t controller);

// `healthintr`: one reply of the health (17) or event (21) command in the
// descriptor. False when the descriptor now holds the next command to send
// (an event fetch), true when the controller is done for this tick.
// `fetches` counts this tick's event commands of the controller.
bool healthintr(CtlEntry &ctl, CmdDesc &d, uint32_t &fetches);

// The event page of VQRCIOCTL_GETEVENT turned into the ring's event (the
// rewrites of code 28 and the drops); false when it is dropped.
struct ControllerEvent {
  uint32_t word0 = 0, code = 0;
  uint8_t channel = 0, target = 0, lun = 0, detail = 0;
  uint32_t detail_word = 0;
  std::array<uint8_t, 16> sense{};
};
ControllerEvent parse_event_page(std::span<const uint8_t> page);

// `kiv_statechange`: a marker of 2 runs the device rescan unless one runs.
void kiv_statechange(uint8_t controller);

// `eventimer`: the second half of a tick.
void eventimer();

} // namespace kiv
