// Statuses of the storage platform layer. Every call answers a u32: 0, a
// platform status 0xFF0000xx, or a packed SCSI status: bits 24-31 the first
// status (the kernel command's completion status, or the SCSI status byte of
// a SCSI generic command), bits 16-23 sense byte 2, bits 8-15 sense byte 12
// (additional sense code), bits 0-7 sense byte 13 (its qualifier).
#pragma once

#include <cstdint>

inline constexpr uint32_t PS_OK = 0;
inline constexpr uint32_t PS_BAD_ARGUMENT = 0xFF000001;   // also no memory, device failure
inline constexpr uint32_t PS_INVALID_DATA = 0xFF000003;   // invalid controller data, duplicate
inline constexpr uint32_t PS_NOT_CONTROLLER = 0xFF000007;
inline constexpr uint32_t PS_CANNOT_OPEN = 0xFF000009;
inline constexpr uint32_t PS_NOT_SUPPORTED = 0xFF00002A;
// A failed command without sense data (or status 2 with empty sense):
// check condition, vendor sense key 9, controller status 0x8105.
inline constexpr uint32_t PS_FAILED_NO_SENSE = 0x02098105;

// Packs a failed command's first status with its sense bytes (SPC fixed
// format: byte 2 sense key and flags, 12 ASC, 13 ASCQ). A failure never
// packs to 0: a first status of 0 (a kernel result whose low byte is 0, a
// SCSI generic failure reported by the driver alone) counts as a check
// condition.
inline uint32_t psPackStatus(uint8_t first, const uint8_t *sense) {
  if (first == 0) first = 2;  // SAM CHECK CONDITION
  if (!sense || (first == 2 && sense[2] == 0 && sense[12] == 0 && sense[13] == 0)) return PS_FAILED_NO_SENSE;
  return (uint32_t(first) << 24) | (uint32_t(sense[2]) << 16) | (uint32_t(sense[12]) << 8) | sense[13];
}

// Controller statuses (bit 15 set) that callers of the new interface test.
inline constexpr uint16_t CTL_STATUS_NO_SENSE = 0x8105;       // also: a failure without a status of its own
inline constexpr uint16_t CTL_STATUS_NO_MORE_DEVICES = 0x8124; // no device at or after the address asked

// The 16-bit status of a new-interface command from its packed status:
// 0 for 0, else the low 16 bits (the controller's own status, bit 15 kept,
// or the ASC/ASCQ of another sense key); CTL_STATUS_NO_SENSE where those
// are 0, so a failure never reads as success.
inline uint16_t psCommandStatus(uint32_t packed) {
  if (packed == 0) return 0;
  return uint16_t(packed) ? uint16_t(packed) : CTL_STATUS_NO_SENSE;
}
