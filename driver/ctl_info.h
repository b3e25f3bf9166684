// Reading a controller's 1024-byte new-interface information into its
// entry, and the dual-controller status of external controllers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "driver/ctl_entry.h"

namespace kiv {

inline constexpr size_t kCtlInfoSize = 1024;

// Information bytes the daemon reads (the controllers' firmware interface).
namespace info {
inline constexpr size_t kType = 0x02;
inline constexpr size_t kBusSpeed = 0x04;      // u16, MHz
inline constexpr size_t kBusWidth = 0x06;      // bits
inline constexpr size_t kHostPorts = 0x08;
inline constexpr size_t kName = 0x20;          // 16 bytes
inline constexpr size_t kFwMajor = 0x40, kFwMinor = 0x41, kFwTurn = 0x42, kFwBuild = 0x43;
inline constexpr size_t kBufferKb = 0x5A;      // u16
inline constexpr size_t kSerial = 0x60;        // 16 bytes
inline constexpr size_t kFeatures = 0x94;      // bit 0 battery, bit 2 dual-active
inline constexpr size_t kDiscovery = 0x98;     // bit 0: the controller's device discovery runs
inline constexpr size_t kMaxCommands = 0xAE;   // u16
inline constexpr size_t kPhysChannels = 0xB0, kVirtChannels = 0xB1;
inline constexpr size_t kTargets = 0xB4;       // 16 per-channel target counts
inline constexpr size_t kMemoryMb = 0xD0, kMemory2Mb = 0xD2; // u16
inline constexpr size_t kMemoryType = 0xDF;
inline constexpr size_t kEpromMb = 0x1A2;      // u16
inline constexpr size_t kRebuildRate = 0x1C0;
inline constexpr size_t kDcsStatus = 0x214;    // u32: bits 8-15 the pair status
inline constexpr size_t kDcsInfo = 0x218;      // u32: byte 0 the slot byte, bit 12 native
inline constexpr size_t kHwAddressSlot = 0x22A, kHwAddress = 0x21E; // 6 bytes each
} // namespace info

// `kiv_setctlinfo`: fills the entry from the information (at least
// kCtlInfoSize bytes; a shorter span fills nothing and returns false).
bool kiv_setctlinfo(CtlEntry &entry, std::span<const uint8_t> data);

// Bus type from a type code: 1 gives 1, 8 gives 2, 16-32 give 3, any
// other 6.
uint8_t bus_type_of(uint8_t type);

// Controller state in the dual-controller status.
enum class DualState : uint8_t { Online = 1, Critical = 2, Offline = 3 };

// One event a state change asks for (added after the driver lock is
// released): the entry and the event code.
struct CtlEvent {
  CtlEntry *entry;
  uint32_t code;
};

// The dual-controller status of an external entry from the information
// words it keeps (dcs_status, dcs_info). `partner` is the entry its partner
// number names, or null. Must be called under the driver lock; appends the
// events the changes ask for to `events`.
void dual_status_apply(CtlEntry &self, CtlEntry *partner, std::vector<CtlEvent> &events);

} // namespace kiv
