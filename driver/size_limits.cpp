/*
 * Holds the size limits in memory and has them applied to the physical devices. A set request
 * changes at most one entry, then goes over the present devices within the same hold of the driver
 * lock; a get request copies one entry out. A zero limit marks a free slot, which searches skip,
 * and the first matching entry in index order wins.
 */
#include "driver/size_limits.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "driver/dbg_log.h"
#include "driver/dev_sizes.h"
#include "driver/devtables.h"
#include "driver/event_ring.h"
#include "driver/locks.h"
#include "driver/nscan.h"
#include "protocol/event_codes.h"
#include "protocol/status.h"

namespace kiv {

namespace {

constexpr uint8_t kAnyByte = '?';

// Under the driver lock.
std::array<SizeLimitEntry, kSizeLimitEntries> g_table;
// Freeing an entry does not lower this, so free slots can lie below it.
uint32_t g_used = 0; // highest index ever used + 1

} // namespace

bool inquiry_id_matches(const proto::InquiryId &a, const proto::InquiryId &b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && a[i] != kAnyByte && b[i] != kAnyByte) return false;
  return true;
}

std::optional<uint32_t> kiv_sizelimit_find_locked(const proto::InquiryId &id) {
  for (uint32_t i = 0; i < g_used; ++i)
    if (g_table[i].limit_kb && inquiry_id_matches(g_table[i].pattern, id)) return g_table[i].limit_kb;
  return std::nullopt;
}

SizeLimitEntry sizelimit_entry_locked(uint32_t index) {
  return index < kSizeLimitEntries ? g_table[index] : SizeLimitEntry{};
}

SizeLimitChange sizelimit_store_locked(uint32_t limit_kb, const proto::InquiryId &id) {
  for (uint32_t i = 0; i < g_used; ++i) {
    SizeLimitEntry &e = g_table[i];
    if (!e.limit_kb || !inquiry_id_matches(e.pattern, id)) continue;
    e.limit_kb = limit_kb;
    // The new identity replaces the whole pattern, wildcards included: storing 'C' where the entry
    // had '?' narrows that byte to 'C'.
    e.pattern = limit_kb ? id : proto::InquiryId{};
    return limit_kb ? SizeLimitChange::Stored : SizeLimitChange::Freed;
  }
  if (limit_kb == 0) return SizeLimitChange::Unchanged;
  for (uint32_t i = 0; i < kSizeLimitEntries; ++i) {
    SizeLimitEntry &e = g_table[i];
    if (e.limit_kb) continue;
    e = {limit_kb, id};
    // Refilling a freed slot 1 while g_used is 3 leaves it at 3; taking slot 3 makes it 4.
    g_used = std::max(g_used, i + 1);
    return SizeLimitChange::Stored;
  }
  return SizeLimitChange::Full;
}

void cap_size(uint32_t limit_kb, DevSize &size) {
  // Starts from the full size, not the current one, so a limit can be raised again: with 500 KB
  // full, a limit of 100 gives 100, and a later 300 gives 300.
  size.size_kb = std::min(limit_kb, size.org_size_kb);
  size.size_blocks = kb_to_blocks(size.size_kb, size.block_size);
}

uint32_t h_get_size_limit(Request &req) {
  proto::SizeLimitRecord r;
  proto::decode_fields(std::span<const uint8_t>(req.record), r);
  if (r.index >= kSizeLimitEntries) return proto::status::kSizeLimitBadIndex;
  SizeLimitEntry e;
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    e = sizelimit_entry_locked(r.index);
  }
  r.limit_kb = e.limit_kb;
  r.inquiry_id = e.pattern;
  proto::encode_fields(r, req.record);
  return proto::status::kOk;
}

uint32_t h_set_size_limit(Request &req) {
  proto::SizeLimitRecord r;
  proto::decode_fields(std::span<const uint8_t>(req.record), r);
  kiv_getctlparam();
  SizeLimitChange change;
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    change = sizelimit_store_locked(r.limit_kb, r.inquiry_id);
    // Unchanged goes over the devices too; only Full skips them. Staying under the same lock keeps
    // other holders from seeing the new table before the devices have been gone through.
    if (change != SizeLimitChange::Full)
      for (PhysDev *d : physdevs_locked())
        if (d->present) kiv_sizelimit_apply_locked(*d);
  }
  if (change == SizeLimitChange::Full) {
    dbg_pr(DBG_REQUEST, "size limit table full");
    eventaddsystem(proto::VXLEV_SYSTEM_SIZE_TABLE_FULL); // after the lock: adders take it themselves
    return proto::status::kTableFull;
  }
  return proto::status::kOk;
}

} // namespace kiv
