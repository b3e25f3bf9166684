// The search of command 13 on the new interface: which logical drive runs
// a long operation (rebuild, consistency check, expansion), from the
// logical-device pages a controller returns (VQRCIOCTL_GETLOGDEVINFOVALID,
// 256 bytes: flags in byte 9, drive number in the u16 at 12, size in the
// u32 at 40, the positions in the low words of the 64-bit values at 144,
// 152 and 176).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace kivserv {

inline constexpr size_t kLogDevPageSize = 256;
using LogDevPage = std::array<uint8_t, kLogDevPageSize>;

// Operation codes of the reply (byte 24).
inline constexpr uint8_t kOpRebuild = 2, kOpConsistencyCheck = 3, kOpExpansion = 4;

struct LongOperation {
  uint16_t drive = 0;
  uint8_t operation = 0;
  uint32_t size = 0;
  uint32_t remaining = 0; // size minus the position
};

// The operation one page reports: rebuild (flags bit 1), else consistency
// check (bit 0), else expansion (bit 4); nullopt when none runs.
std::optional<LongOperation> page_operation(const LogDevPage &page);

// Asks the controller for the first logical drive at or after `number`;
// false when the request or the command failed.
using AskLogDev = std::function<bool(uint16_t number, LogDevPage &page)>;

// Searches from start (0-31) up to drive 31 for the first drive with an
// operation; a drive without one moves the search to its number + 1. When a
// request fails or 31 is passed and start was not 0, the search starts
// again at 0 and stops before start - 1. A pass also ends when the returned
// drive number does not advance or lies beyond the pass, so a controller
// that answers badly cannot keep the search going.
std::optional<LongOperation> find_long_operation(uint8_t start, const AskLogDev &ask);

} // namespace kivserv
