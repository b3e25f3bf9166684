// The device recount of every controller (`kiv_setdevcounts`) and the
// trace's snapshot records of controllers and devices.
#pragma once

#include <cstdint>

namespace kiv {

// `kiv_setdevcounts`: for the controller at each place i (devices of
// controller number i): devices in use, enclosures, dead configured
// devices, logical drives in use, offline and critical; the controller's
// status word rebuilt (0x20000 a dead device, 0x10000 an offline and 1 a
// critical logical drive, the enclosure bits; bits 0x600020 kept); the
// highest LUN at each controller, channel and target into its LUN-0
// record; then the snapshots of everything into the trace.
void kiv_setdevcounts();

// Snapshot records: a controller (type 10; 0xF243 when it is not traced),
// a present physical device (type 11; 0xF244), a logical drive in use
// (type 12; 0xF245). The adder's status otherwise (0xF099 when the trace
// does not record).
uint32_t perf_add_controller(uint8_t controller);
uint32_t perf_add_physdev(uint32_t index);
uint32_t perf_add_logdev(uint32_t index);
// The three loops: all controllers, then all present physical devices,
// then all logical drives in use.
void perf_add_snapshots();

} // namespace kiv
