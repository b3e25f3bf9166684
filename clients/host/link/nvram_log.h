// A new-interface controller's NVRAM error log (direct command sub-opcode
// 153): its information, one entry, and the walk over the entries not yet
// read. The walk never goes backwards and never runs past the log's own
// maximum, whatever numbers the controller answers with.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace host {

class CServerConnection;

inline constexpr size_t kNvramLogInfoSize = 16;
inline constexpr size_t kNvramLogEntrySize = 64;
// The event code of a request-sense entry (its data is SCSI sense).
inline constexpr uint32_t kNvramSenseEvent = 28;

// The 16-byte log information.
struct NvramLogInfo {
  uint32_t max_entries = 0, in_use = 0, first = 0, last = 0;
  static NvramLogInfo Decode(std::span<const uint8_t, kNvramLogInfoSize> b);
};

// One 64-byte entry.
struct NvramLogEntry {
  uint32_t sequence = 0, time = 0, code = 0;
  uint8_t controller = 0, channel = 0, target = 0, lun = 0;
  uint32_t detail = 0;
  std::array<uint8_t, 40> data{};
  static NvramLogEntry Decode(std::span<const uint8_t, kNvramLogEntrySize> b);
  // A request-sense entry of sense key 9 (vendor specific) stands for the
  // event ((ASC << 8) + ASCQ) & 0x7FFF: the code it is shown and named as.
  uint32_t EffectiveCode() const;
};

// The log information of the current controller; none when the command fails.
std::optional<NvramLogInfo> ReadNvramLogInfo(CServerConnection &c);
// Entry number; none when the command fails.
std::optional<NvramLogEntry> ReadNvramLogEntry(CServerConnection &c, uint32_t number);

class NvramLogWalker {
public:
  // The check for new entries: the information read (a failure: false),
  // last taken from it, next moved up to the first entry kept; true when
  // next <= last and the log is not empty.
  bool CheckNew(CServerConnection &c);
  // After a true CheckNew: reads the entries from next to last (stops at
  // the first failure) and gives each to add; next := max(next, entry) + 1.
  // Stops when the number would wrap or after the log's maximum entries.
  // Returns the entries read.
  size_t ReadNew(CServerConnection &c, const std::function<void(const NvramLogEntry &)> &add);

  uint32_t next = 0;
  uint32_t last = 0;
  uint32_t max_entries = 0;
};

} // namespace host
