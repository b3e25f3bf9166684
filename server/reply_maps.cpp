/*
 * Fills a reply from a driver record by walking two tables, checking each row against the buffer
 * sizes by itself.
 */
#include "server/reply_maps.h"

#include <cstring>

namespace kivserv {

void apply_map(std::span<uint8_t> reply, std::span<const uint8_t> record, std::span<const FieldCopy> copies,
               std::span<const ZeroRange> zeros) {
  for (const FieldCopy &c : copies) {
    if (size_t(c.reply_at) + c.length > reply.size() || size_t(c.record_at) + c.length > record.size()) continue;
    std::memcpy(reply.data() + c.reply_at, record.data() + c.record_at, c.length);
  }
  // Runs after the copies, so a byte named in both tables ends as zero.
  for (const ZeroRange &z : zeros) {
    if (size_t(z.reply_at) + z.length > reply.size()) continue;
    std::memset(reply.data() + z.reply_at, 0, z.length);
  }
}

} // namespace kivserv
