// The size-limit table: up to 128 entries that cap the size kivdrvd reports
// for physical devices whose inquiry identity (vendor, product, revision)
// matches an entry's pattern ('?' in the pattern or the identity matches
// any byte). It starts empty and lives only in memory. Every function here
// expects the driver lock held; the request handlers take it themselves.
#pragma once

#include <cstdint>
#include <optional>

#include "driver/dispatcher.h"
#include "protocol/devtable_records.h"

namespace kiv {

inline constexpr uint32_t kSizeLimitEntries = 128;

struct SizeLimitEntry {
  uint32_t limit_kb = 0; // 0: a free entry
  proto::InquiryId pattern{};
};

// Whether two identities match byte for byte, '?' on either side matching
// any byte.
bool inquiry_id_matches(const proto::InquiryId &a, const proto::InquiryId &b);

// `kiv_sizelimit_find`: the limit of the first used entry (below the used
// count, limit nonzero) whose pattern matches the identity; none when no
// entry matches.
std::optional<uint32_t> kiv_sizelimit_find_locked(const proto::InquiryId &id);

// The entry at index (below 128).
SizeLimitEntry sizelimit_entry_locked(uint32_t index);

// What a set request did to the table.
enum class SizeLimitChange { Stored, Freed, Unchanged, Full };
// Steps 1, 2 and 4 of a set: an entry whose pattern matches takes the new
// limit and the identity (a limit of 0 frees it); otherwise a limit of 0
// changes nothing, and any other limit takes the first free entry, raising
// the used count. Full when every entry is in use: nothing is stored.
SizeLimitChange sizelimit_store_locked(uint32_t limit_kb, const proto::InquiryId &id);

// The sizes of one device that a limit changes.
struct DevSize {
  uint32_t block_size = 0;
  uint32_t size_blocks = 0;
  uint32_t size_kb = 0;
  uint32_t org_size_kb = 0; // full size before any limit
};
// Caps a device at `limit_kb`: KB = the smaller of the limit and the full
// size, blocks recomputed from it.
void cap_size(uint32_t limit_kb, DevSize &size);

// QRCIOC_GETSIZELIMIT: the entry's limit and pattern; 0xF126 for an index
// above 127.
uint32_t h_get_size_limit(Request &req);
// QRCIOC_SETSIZELIMIT: re-reads the controllers' parameters, changes the
// table and applies it to every physical device. 0; 0xF088 when the table
// is full (nothing stored, event 513 added).
uint32_t h_set_size_limit(Request &req);

} // namespace kiv
