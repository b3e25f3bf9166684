/*
 * Fetches the daemon's entry count, then each entry still due by its index, every reply passing
 * through the connection's m_Buffer.
 */
#include "clients/host/link/error_ring_reader.h"

#include <algorithm>

#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"

namespace host {

uint32_t ErrorRingReader::Count(CServerConnection &c) const {
  std::fill_n(c.m_Buffer.begin(), RecordSize(), uint8_t(0));
  const int result = bad_blocks_ ? c.GetBadblockCount() : c.GetReqsenseCount();
  // The count is the u32 after the 16-byte reply header.
  return result == 0 ? proto::get_u32le(&c.m_Buffer[16]) : 0;
}

size_t ErrorRingReader::Refresh(CServerConnection &c, const std::function<void(std::span<const uint8_t>)> &add) {
  const uint32_t n = Count(c);
  if (n <= next) return 0;
  // With n 300 and next 10, held_from is 44, so entries 44 to 299 are asked for.
  const uint32_t held_from = n > kDaemonRingEntries ? n - kDaemonRingEntries : 0;
  size_t added = 0;
  for (uint32_t i = std::max(next, held_from); i < n; ++i) {
    std::fill_n(c.m_Buffer.begin(), RecordSize(), uint8_t(0));
    const int result = bad_blocks_ ? c.GetBadblockInfo(i) : c.GetReqsenseInfo(i);
    if (result != 0) continue;
    add(std::span<const uint8_t>(c.m_Buffer.data(), RecordSize()));
    ++added;
  }
  // Moves past refused entries too, so a later refresh does not ask for them again.
  next = n;
  return added;
}

} // namespace host
