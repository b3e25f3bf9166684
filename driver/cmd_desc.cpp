/*
 * Builds command descriptors at the start of pooled blocks and returns the blocks to their pools.
 * The ways of taking one differ in the pool and in where the data area lies, but they share one
 * builder, which notes the owning pool in the record so that the block can later be given back
 * without further hints. A taken descriptor is routed to a controller entry before its command is
 * sent. The poll functions work on it under the driver lock.
 */
#include "driver/cmd_desc.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "driver/ctl_entry.h"
#include "driver/dbg_log.h"
#include "driver/locks.h"
#include "driver/pools.h"

namespace kiv {

namespace {

// The block comes zeroed from its pool; the record is built in place.
CmdDesc *build(BlockPool &pool, void *block, size_t area_offset, size_t area_size) {
  // Construction sets only the record's own fields, so the data area behind it keeps the zeros the
  // pool delivered.
  CmdDesc *d = std::construct_at(static_cast<CmdDesc *>(block));
  d->pool = &pool;
  d->area = static_cast<uint8_t *>(block) + area_offset;
  d->area_size = uint32_t(area_size);
  return d;
}

CmdDesc *place(BlockPool &pool, size_t area_offset, size_t area_size) {
  void *block = pool.take();
  return block ? build(pool, block, area_offset, area_size) : nullptr;
}

} // namespace

CmdDesc *desc_adopt(void *block) {
  return block ? build(descriptor_pool(), block, kDescDataOffset, kDescDataSize) : nullptr;
}

CmdDesc *desc_take() { return place(descriptor_pool(), kDescDataOffset, kDescDataSize); }

CmdDesc *desc_take_buffer(bool scsi_area) {
  return scsi_area ? place(buffer_pool(), kScsiDataOffset, kScsiDataSize)
                   : place(buffer_pool(), kDescDataOffset, kOldCmdDataSize);
}

CmdDesc *desc_take_passthru(bool external_area) {
  return external_area ? place(passthru_pool(), kDescDataOffset, kNcmdExternalDataSize)
                       : place(passthru_pool(), 4096, kNcmdInternalDataSize);
}

void desc_give(CmdDesc *d) {
  if (!d) return;
  // The pool pointer lives inside the record, so it is read before the record is destroyed.
  BlockPool *pool = d->pool;
  std::destroy_at(d);
  pool->release(d);
}

void desc_clear_area(CmdDesc &d) { std::memset(d.area, 0, d.area_size); }

void desc_route(CmdDesc &d, CtlEntry &ctl) {
  d.route.ctl = &ctl;
  d.route.ctl_number = ctl.number;
  d.route.raw = ctl.raw;
  d.route.interface_index = ctl.interface_index;
}

void kiv_pollwake(CmdDesc &d) {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  dbg_pr(DBG_REQUEST, "scdb pollwake");
  d.poll = 0;
}

void kiv_pollwait(CmdDesc &d) {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  if (d.poll || d.busy) dbg_pr(DBG_REQUEST, "pollwait: command not complete (poll %u, busy %u)", d.poll, d.busy);
}

} // namespace kiv
