// I/O statistics of the devices: the refresh of one controller's physical
// or logical counters from the controller (VQRCIOCTL_GETPHYSDEVSTATISTICS
// and VQRCIOCTL_GETLOGDEVSTATISTICS), and the pass over all controllers
// that the monitor runs while a performance trace records.
//
// One refresh per controller and kind runs at a time (the monitor's pass
// included); a request that arrives meanwhile waits, then finds the
// controller's statistics time current and sends nothing.
#pragma once

#include <cstdint>

namespace kiv {

// The controller's last refresh, hundredths of a second (0: never).
uint32_t pd_stat_time(uint8_t controller);
uint32_t ld_stat_time(uint8_t controller);

// `kiv_pdstats_refresh`: every (channel, target, LUN) of the controller,
// LUN fastest, unless the last refresh is of this second (or `force`).
// 0; 0xF12B unknown controller; 0xF229 a host-adapter controller; 0xF197
// no descriptor; 0xF0D2 a command could not be sent.
uint32_t kiv_pdstats_refresh(uint8_t controller, bool force = false);
// `kiv_ldstats_refresh`: every logical drive number below 64. 0; 0xF12C
// unknown controller; 0xF12D a host-adapter controller; 0xF198 no
// descriptor; 0xF0D4 a command could not be sent.
uint32_t kiv_ldstats_refresh(uint8_t controller, bool force = false);

// The statistics pass (`pdstatsperftimer`, then `ldstatsperftimer`): every
// controller but host adapters, physical then logical, whatever the time
// of the last refresh; its replies go into the trace unless `traced` is
// false (a pass that only drains the controllers' counters).
void kiv_stats_pass(bool traced = true);

} // namespace kiv
