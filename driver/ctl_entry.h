// The controller entry: what kivdrvd keeps of one controller it serves,
// internal (behind the kernel array driver) or external (behind a SCSI
// generic device). Entries live in blocks of the descriptor pool and are
// never freed; ctl_table.h numbers and finds them.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

namespace kiv {

struct CmdDesc;

// A controller's operation slot: sends the command the descriptor carries
// with `length` bytes of `data` (the descriptor's data area). 0 when sent
// and completed (the command's own status is in the descriptor), a daemon
// status (0xF0xx-0xF2xx) when refused, or a platform status 0xFF0000xx.
using OpSlot = uint32_t (*)(CmdDesc &d, uint8_t *data, uint32_t length);

// Type codes (information byte 2, record byte 74).
inline constexpr uint8_t kTypeUnknown = 0x60;   // an entry whose information was never read
inline constexpr uint8_t kTypeExternalFirst = 98;
inline constexpr uint8_t kTypeExternalLast = 109;
inline constexpr uint8_t kTypeHostAdapterBit = 0x80;
constexpr bool is_external_type(uint8_t type) { return type >= kTypeExternalFirst && type <= kTypeExternalLast; }

// Bus types (record byte 6).
inline constexpr uint8_t kBusInternal = 3;
inline constexpr uint8_t kBusExternal = 6;

inline constexpr uint8_t kNoController = 255; // no partner, or no such number

// Bits of `flags` (record byte 56).
inline constexpr uint16_t kCtlBattery = 0x0001;
inline constexpr uint16_t kCtlDual = 0x0004;
inline constexpr uint16_t kCtlPairFailed = 0x0008;
inline constexpr uint16_t kCtlNewInterface = 0x0100;

// Bits of `state` (record byte 80).
inline constexpr uint32_t kStateCritical = 1u << 5;        // this one works, its partner failed
inline constexpr uint32_t kStatePartnerCritical = 1u << 21;
inline constexpr uint32_t kStateOffline = 1u << 22;        // this one is the failed one

struct CtlEntry {
  // Routing: fixed once the entry is published.
  uint8_t number = 0;           // controller number: its place in the table
  uint8_t raw = 0;              // the platform layer's raw controller number
  bool external = false;
  uint8_t interface_index = 0;  // internal: its place among internal controllers; external: among external
  OpSlot old_cmd = nullptr;     // old-interface command
  OpSlot scsi_cmd = nullptr;    // SCSI command to a device behind the controller
  OpSlot ncmd = nullptr;        // new-interface command

  // Changed only under the driver lock (readers copy the entry under it).
  uint8_t type_code = kTypeUnknown;
  uint8_t bus_type = 0;
  uint8_t host = 0, channel = 0, target = 0; // path: internal raw number and location; external SCSI address
  uint8_t partner = kNoController;           // partner controller number
  uint8_t partner_raw = kNoController;       // partner's raw number (resolved to `partner` after discovery)
  uint8_t slot = 0;             // external: information byte 0x218; internal: low byte of the PCI address
  uint8_t pci_bus = 0, irq = 0;
  uint32_t pci_address = 0;
  uint32_t kdrv_word136 = 0, kdrv_word168 = 0, kdrv_word164 = 0;
  std::array<uint8_t, 2> kdrv_byte240{};
  std::array<uint8_t, 8> kdrv_version{};     // record bytes 20-27
  uint16_t kdrv_build = 0;
  uint8_t fw_minor = 0, fw_major = 0, fw_turn = 0;
  uint16_t fw_version = 0;      // major x 256 + minor
  uint16_t fw_build = 0;
  uint16_t flags = 0;
  uint32_t state = 0;
  uint8_t phys_channels = 0, channels = 0, max_targets = 0;
  uint8_t luns = 1;             // LUNs per target
  uint16_t max_commands = 0;    // information u16 at 0xAE
  uint8_t memory_type = 0;      // information byte 0xDF
  uint8_t rebuild_rate = 0;     // information byte 0x1C0
  uint32_t memory_bytes = 0;    // information u16 at 0xD0, MB
  uint32_t memory2_bytes = 0;   // information u16 at 0xD2, MB
  uint32_t eprom_bytes = 0;     // information u16 at 0x1A2, MB
  uint32_t buffer_bytes = 0;    // information u16 at 0x5A, KB
  uint32_t tagged = 0;          // the fixed word 64
  uint16_t bus_flags = 0;
  uint8_t host_ports = 0;
  uint8_t dual_active = 0;      // 0 or 4
  std::array<uint8_t, 6> hw_address{};
  std::array<char, 16> name{};  // blank-trimmed, NUL-filled
  std::array<uint8_t, 16> serial{};
  uint32_t dcs_status = 0;      // information words 0x214 and 0x218 of the last read
  uint32_t dcs_info = 0;
  uint32_t param_word = 0;      // first word of the controller parameters
  bool found_event = false;     // the controller-found event was added
  uint8_t trace_flag = 0;       // performance tracing on

  // Device-table counts, written by the device recount (devtable_seam.h).
  uint8_t physdevs = 0, physdevs_offline = 0;
  uint8_t logdevs = 0, logdevs_offline = 0, logdevs_critical = 0;
  uint8_t enclosures = 0;
};
static_assert(std::is_trivially_copyable_v<CtlEntry>);
static_assert(sizeof(CtlEntry) <= 4096, "an entry lives in one descriptor-pool block");

} // namespace kiv
