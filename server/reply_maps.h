// Replies built from driver records by table: each row copies bytes of the
// record to an offset of the reply, and named ranges are cleared. Bytes a
// table does not name keep what the client sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kivserv {

struct FieldCopy {
  uint16_t reply_at;
  uint16_t record_at;
  uint16_t length;
};
struct ZeroRange {
  uint16_t reply_at;
  uint16_t length;
};

// Applies the copies, then the clears. The caller guarantees that the
// reply and record are large enough for every row (the tables are fixed
// and the records have the sizes their codes carry); a row that does not
// fit is skipped.
void apply_map(std::span<uint8_t> reply, std::span<const uint8_t> record, std::span<const FieldCopy> copies,
               std::span<const ZeroRange> zeros = {});

} // namespace kivserv
