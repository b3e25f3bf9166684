// Reading the driver daemon's bad-block or request-sense ring through
// kivserv (requests 42/43 and 44/45) from the next entry not yet fetched.
// The daemon numbers entries from 0 without wrapping and holds the last
// 256; the reader keeps the next index to ask for apart from anything
// shown, so a refresh after the ring wrapped asks only for entries it has
// not had.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace host {

class CServerConnection;

// The entries the daemon keeps of each ring.
inline constexpr uint32_t kDaemonRingEntries = 256;

class ErrorRingReader {
public:
  // bad_blocks: requests 42/43 (32-byte records), else 44/45 (48 bytes).
  explicit ErrorRingReader(bool bad_blocks) : bad_blocks_(bad_blocks) {}

  // The daemon's count N (entries ever added): 0 when the request fails.
  uint32_t Count(CServerConnection &c) const;
  // New entries exist: N is above the next index.
  bool HasNew(CServerConnection &c) const { return Count(c) > next; }
  // Asks for every entry from the next index (no earlier than N - 256) up
  // to N - 1; add gets each accepted reply (32 or 48 bytes); a refused one
  // is skipped. N below the next index asks nothing. Afterwards the next
  // index is the last asked + 1. Returns the entries added.
  size_t Refresh(CServerConnection &c, const std::function<void(std::span<const uint8_t>)> &add);

  size_t RecordSize() const { return bad_blocks_ ? 32 : 48; }
  // The index the next refresh asks from ("Read File" sets it).
  uint32_t next = 0;

private:
  bool bad_blocks_;
};

} // namespace host
