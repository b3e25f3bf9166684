/*
 * Turns the information pages read from controllers into records of two driver-wide tables, one
 * for physical and one for logical devices, and turns the records into answers for readers. A page
 * is checked first, then its record is looked up by address or number, or taken from the table
 * when there is none, and filled under the driver lock. Taking a record drops that lock for a
 * while, so the update functions work in separate locked steps. Scans ask for the addresses in use
 * and mark as gone what has disappeared, which frees the record for reuse.
 */
#include "driver/devtables.h"

#include <memory>
#include <mutex>

#include "driver/ctl_table.h"
#include "driver/dbg_log.h"
#include "driver/dev_sizes.h"
#include "driver/enclosure.h"
#include "driver/locks.h"
#include "driver/pools.h"
#include "driver/size_limits.h"
#include "driver/tka.h"
#include "protocol/bytes.h"
#include "protocol/status.h"

namespace kiv {

namespace {

// Bytes of the new-interface physical device information page
// (sub-opcode 5). The page is at least as long as the walk's data area.
namespace pp {
inline constexpr size_t kChannel = 1, kTarget = 2, kLun = 3, kPresent = 4, kState = 6, kBusWidth = 7;
inline constexpr size_t kBusSpeed = 8;       // u16
inline constexpr size_t kSpeed = 32;         // u16: nonzero gives speed flags 64
inline constexpr size_t kErrors = 36;        // parity, soft, hard, miscellaneous
inline constexpr size_t kErrorMore = 43;     // the fourth further counter
inline constexpr size_t kFurther = 48;
inline constexpr size_t kBlockSize = 50;     // u16
inline constexpr size_t kFullBlocks = 52;    // u32
inline constexpr size_t kBlocks = 56;        // u32
inline constexpr size_t kInquiry = 128;      // inquiry data from byte 0
inline constexpr size_t kInquiryId = kInquiry + 8;
inline constexpr size_t kInquiry44 = kInquiry + 44;
// 128 + 44 + 6 = 178 bytes. update_physdev rejects a shorter page, so its fixed offsets need no
// further length checks.
inline constexpr size_t kSize = kInquiry44 + 6;
} // namespace pp

// Bytes of the logical device information page (sub-opcode 3).
namespace lp {
inline constexpr size_t kState = 4, kRaid = 5, kCopied = 6, kCache = 8;
inline constexpr size_t kNumber = 12;        // u16
inline constexpr size_t kBlockSize = 34;     // u16
inline constexpr size_t kBlocks = 40;        // u32
// The block count is the last field read: 40 + 4 = 44.
inline constexpr size_t kSize = 44;
inline constexpr uint8_t kWriteBackBit = 0x10;
} // namespace lp

// Inquiry byte 0 holds the peripheral qualifier in its upper three bits and the type in the lower
// five; 127 is qualifier 3 with type 31, no device at this address.
constexpr uint8_t kTypeNoDevice = 127;
constexpr uint8_t kTypeProcessor = 3, kTypeEnclosure = 13;
constexpr uint16_t kSpeedFlagWide = 64;

// Under the driver lock; the lists only grow.
std::vector<PhysDev *> g_phys;
// A growing vector moves just the pointers. The records stay in their pool blocks, so a record
// pointer remains usable after later appends.
std::vector<LogDev *> g_logs;

// Packs an address so that plain integer comparison orders by channel, then target, then LUN.
// Channel 1, target 2, LUN 3 gives 0x010203, which is above channel 0, target 255, LUN 255 with
// 0x00FFFF.
uint32_t address_key(uint8_t channel, uint8_t target, uint8_t lun) {
  return uint32_t(channel) << 16 | uint32_t(target) << 8 | lun;
}

// Puts the member defaults back, marker and 512-byte block size included, so that nothing of the
// former device shows under the new one. The index is kept because it must go on matching the
// record's place in the list.
template <typename R> void reset_record(R &r) {
  const uint16_t index = r.index;
  r = R{};
  r.index = index;
}

// Must run after the record was reset, which would wipe these values again.
void take_copies(PhysDev &d, CtlEntry &ctl, uint8_t type, uint8_t if_index) {
  d.ctl = &ctl;
  d.ctl_number = ctl.number;
  d.ctl_type = type;
  d.if_index = if_index;
}

// Hands out a record already reset but not yet marked as in use. The caller has to mark it before
// it lets go of the driver lock, or a second caller could be given the same one.
template <typename R> R *first_free(std::vector<R *> &list, bool (*in_use)(const R &)) {
  for (R *r : list)
    if (!in_use(*r)) {
      reset_record(*r);
      return r;
    }
  return nullptr;
}

// The first record not in use of `list`, reset; else a new one built in a
// pool block and appended. The caller holds the driver lock in `hold`,
// which is released around the pool's take (a release may run under it).
template <typename R>
R *take_record(std::vector<R *> &list, std::unique_lock<ErrorCheckMutex> &hold, bool (*in_use)(const R &),
               std::atomic<uint32_t> &count, const char *who) {
  // Reuse comes first, so the list grows only when each of its records is in use.
  if (R *r = first_free(list, in_use)) return r;
  hold.unlock();
  void *block = descriptor_pool().take();
  hold.lock();
  // The lock was open during the take, so the list is searched again; the block just taken then
  // goes back to the pool.
  if (R *r = first_free(list, in_use)) { // one came free meanwhile
    descriptor_pool().release(block);
    return r;
  }
  // An index is 16 bits wide. With 65535 entries the list is full and the highest index given out
  // is 65534.
  if (!block || list.size() >= UINT16_MAX) {
    descriptor_pool().release(block);
    dbg_pr(DBG_SCAN, "%s: alloc failed", who);
    return nullptr;
  }
  static_assert(sizeof(R) <= 4096, "a record lives in one descriptor-pool block");
  R *r = std::construct_at(static_cast<R *>(block));
  // The size before the append is the new record's position; the order of these two lines keeps
  // index and place equal.
  r->index = uint16_t(list.size());
  list.push_back(r);
  // Published for physdev_count and logdev_count, which read it without the driver lock.
  count = uint32_t(list.size());
  return r;
}

bool phys_in_use(const PhysDev &d) { return d.present != 0; }
bool log_in_use(const LogDev &d) { return d.ld_Status != 0; }

} // namespace

PhysDev *kiv_freephysdevpdp(CtlEntry &ctl, uint8_t channel, uint8_t target, uint8_t lun) {
  const CtlEntry e = ctl_copy(ctl);
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  PhysDev *d = take_record(g_phys, hold, phys_in_use, tka().tka_PhysDevs, "kiv_freephysdevpdp");
  if (!d) return nullptr;
  // Claims the record while the lock is still held; from here on lookups find it, and first_free
  // passes it over.
  d->present = 1;
  take_copies(*d, ctl, e.type_code, e.interface_index);
  d->channel = channel;
  d->target = target;
  d->lun = lun;
  return d;
}

LogDev *kiv_freelogdevldp(CtlEntry &ctl, uint8_t number) {
  const CtlEntry e = ctl_copy(ctl);
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  LogDev *d = take_record(g_logs, hold, log_in_use, tka().tka_LogDevs, "kiv_freelogdevldp");
  if (!d) return nullptr;
  // For a logical drive this word is the in-use mark, so it too is set under the same hold of the
  // lock that found the record.
  d->ld_Status = 1;
  d->ctl = &ctl;
  d->ctl_number = ctl.number;
  d->ctl_type = e.type_code;
  d->if_index = e.interface_index;
  d->number = number;
  return d;
}

PhysDev *physdev_find_locked(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun) {
  for (PhysDev *d : g_phys)
    if (d->present && d->ctl_number == controller && d->channel == channel && d->target == target && d->lun == lun)
      return d;
  return nullptr;
}

// Lets a caller step through the devices of one controller in address order although the list is
// in order of entry, hence the search of the whole list unless the exact address turns up. With
// devices at (0,3,0) and (1,0,0), asking for (0,5,0) compares 0x000500 with 0x000300 and 0x010000
// and returns (1,0,0). Null means nothing at or above the address.
PhysDev *physdev_find_at_or_after_locked(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun) {
  const uint32_t want = address_key(channel, target, lun);
  PhysDev *best = nullptr;
  for (PhysDev *d : g_phys) {
    if (!d->present || d->ctl_number != controller) continue;
    const uint32_t key = address_key(d->channel, d->target, d->lun);
    if (key == want) return d;
    if (key > want && (!best || key < address_key(best->channel, best->target, best->lun))) best = d;
  }
  return best;
}

PhysDev *physdev_at_locked(uint32_t index) { return index < g_phys.size() ? g_phys[index] : nullptr; }

LogDev *logdev_find_locked(uint8_t controller, uint8_t number) {
  for (LogDev *d : g_logs)
    if (d->ld_Status && d->ctl_number == controller && d->number == number) return d;
  return nullptr;
}

// Same search by drive number: with drives 1, 7 and 4 in the list, asking for 2 settles first on
// 7, then on the nearer 4.
LogDev *logdev_find_at_or_after_locked(uint8_t controller, uint8_t number) {
  LogDev *best = nullptr;
  for (LogDev *d : g_logs) {
    if (!d->ld_Status || d->ctl_number != controller) continue;
    if (d->number == number) return d;
    if (d->number > number && (!best || d->number < best->number)) best = d;
  }
  return best;
}

LogDev *logdev_at_locked(uint32_t index) { return index < g_logs.size() ? g_logs[index] : nullptr; }

// Counts records ever appended, those of vanished devices included, so it bounds the valid indexes
// and does not tell how many devices exist.
uint32_t physdev_count() { return tka().tka_PhysDevs.load(); }
uint32_t logdev_count() { return tka().tka_LogDevs.load(); }

// The span looks straight into the vector, which an append may reallocate. It must not be kept
// once the lock is released.
std::span<PhysDev *const> physdevs_locked() { return g_phys; }
std::span<LogDev *const> logdevs_locked() { return g_logs; }

// Runs in three steps: read the page and work out the enclosure data without the lock, find or
// take the record, then fill it under the lock. The lock is released again on return, so a caller
// that goes on to use the record's fields has to take it anew.
PhysDev *update_physdev(CtlEntry &ctl, std::span<const uint8_t> page) {
  if (page.size() < pp::kSize) return nullptr;
  const uint8_t type = page[pp::kInquiry];
  if (type == kTypeNoDevice) return nullptr;
  const CtlEntry e = ctl_copy(ctl);
  const bool enclosure = type == kTypeProcessor || type == kTypeEnclosure;
  // Processor and enclosure devices behind a controller of an external type are not entered in the
  // table.
  if (enclosure && is_external_type(e.type_code)) return nullptr;
  const uint8_t channel = page[pp::kChannel], target = page[pp::kTarget], lun = page[pp::kLun];

  proto::InquiryId id;
  std::copy_n(&page[pp::kInquiryId], id.size(), id.begin());
  uint8_t kind = kEnclNone;
  std::array<uint8_t, 6> config{};
  if (enclosure) {
    kind = enclosure_kind(id, page.subspan(pp::kInquiry44, 6));
    // Done before the record is looked up, with the driver lock not held; the results wait in
    // locals until the locked fill below.
    config = enclosure_config(ctl, kind, channel, target, lun);
  }

  PhysDev *d = nullptr;
  {
    // Held for the lookup alone, since kiv_freephysdevpdp takes the same lock itself.
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    d = physdev_find_locked(e.number, channel, target, lun);
  }
  if (!d) d = kiv_freephysdevpdp(ctl, channel, target, lun);
  if (!d) return nullptr;

  proto::ByteReader r(page);
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  d->seen = true;
  d->dev_type = type;
  d->inq1 = page[pp::kInquiry + 1];
  d->inq2 = page[pp::kInquiry + 2];
  d->inq3 = page[pp::kInquiry + 3];
  d->inq7 = page[pp::kInquiry + 7];
  d->inquiry_id = id;
  if (enclosure) {
    d->encl_kind = kind;
    d->encl_config = config;
  }
  // The block size has to be set first, because both KB conversions below use it.
  d->pd_BlockSize = block_size_or_default(r.u16(pp::kBlockSize));
  d->size_blocks = r.u32(pp::kBlocks);
  d->size_kb = blocks_to_kb(d->size_blocks, d->pd_BlockSize);
  // The full size has its own block count in the page and is kept beside the usable size; a size
  // limit leaves it as it is.
  d->org_size_kb = blocks_to_kb(r.u32(pp::kFullBlocks), d->pd_BlockSize);
  d->speed_flags = r.u16(pp::kSpeed) ? kSpeedFlagWide : 0;
  d->pd_Present = page[pp::kPresent];
  d->pd_DevState = page[pp::kState];
  d->pd_BusWidth = page[pp::kBusWidth];
  d->pd_BusSpeed = r.u16(pp::kBusSpeed);
  // Page bytes 36 to 39 go to errors 0 to 3 and byte 43 to errors 7. Entries 4 to 6 are not
  // written here and keep their values.
  std::copy_n(&page[pp::kErrors], 4, d->errors.begin());
  d->errors[7] = page[pp::kErrorMore];
  d->further147 = page[pp::kFurther];
  // Comes last because it matches on the inquiry identification and caps the sizes just stored.
  // Each update loads uncapped sizes from the page, so the limit has to be applied each time.
  kiv_sizelimit_apply_locked(*d);
  return d;
}

// Works like update_physdev, with the drive number as the key. The page gives that number in 16
// bits but a record holds 8, so a number above 255 is turned away before it could be cut down to
// another drive's.
LogDev *update_logdev(CtlEntry &ctl, std::span<const uint8_t> page) {
  if (page.size() < lp::kSize) return nullptr;
  proto::ByteReader r(page);
  const uint16_t number = r.u16(lp::kNumber);
  if (number > UINT8_MAX) return nullptr;
  LogDev *d = nullptr;
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    d = logdev_find_locked(ctl.number, uint8_t(number));
  }
  if (!d) d = kiv_freelogdevldp(ctl, uint8_t(number));
  if (!d) return nullptr;
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  d->seen = true;
  d->block_size = block_size_or_default(r.u16(lp::kBlockSize));
  d->size_blocks = r.u32(lp::kBlocks);
  d->size_kb = blocks_to_kb(d->size_blocks, d->block_size);
  // The page's own bit 7 is dropped and the bit is reused for write-back. Level byte 0x05 with
  // cache byte 0x10 gives 0x85; 0x85 with cache byte 0 gives 0x05.
  d->raid_level = uint8_t((page[lp::kRaid] & 0x7F) | ((page[lp::kCache] & lp::kWriteBackBit) ? 0x80 : 0));
  d->copied84 = {page[lp::kCopied], page[lp::kCopied + 1]};
  d->ld_DevState = page[lp::kState];
  return d;
}

// Works on a copy of the four sizes and takes back only the usable blocks and KB, so the block
// size and the full size stay as the page gave them.
uint32_t kiv_sizelimit_apply_locked(PhysDev &d) {
  std::optional<uint32_t> limit = kiv_sizelimit_find_locked(d.inquiry_id);
  if (!limit) return proto::status::kSizeLimitNoMatch;
  DevSize size{d.pd_BlockSize, d.size_blocks, d.size_kb, d.org_size_kb};
  cap_size(*limit, size);
  d.size_blocks = size.size_blocks;
  d.size_kb = size.size_kb;
  return proto::status::kOk;
}

// Takes no lock, so the caller either holds the driver lock or passes a copy of the record.
proto::PhysDevStat physdev_answer(const PhysDev &d, uint32_t stat_time) {
  proto::PhysDevStat a;
  a.index = d.index;
  a.controller = d.ctl_number;
  a.channel = d.channel;
  a.target = d.target;
  a.lun = d.lun;
  a.if_index = d.if_index;
  a.ctl_type = d.ctl_type;
  a.speed_flags = d.speed_flags;
  a.dev_type = d.dev_type;
  a.inq1 = d.inq1, a.inq2 = d.inq2, a.inq3 = d.inq3, a.inq7 = d.inq7;
  a.xfer_flags = d.xfer_flags;
  a.dev_state = d.pd_DevState;
  a.present_bits = d.pd_Present;
  a.errors = d.errors;
  a.copied32 = d.copied32;
  a.max_lun = d.max_lun;
  a.encl_kind = d.encl_kind;
  a.encl_config = d.encl_config;
  a.copied44 = d.copied44;
  a.copied48 = d.copied48;
  a.temp_critical = d.temp_critical;
  // Fan and supply failures are not stored: they are worked out for each answer from the raw
  // status word, the configured number of units and the enclosure kind.
  a.fan_failed = kiv_findfailedFan(d.fan_status, d.encl_config[0], d.encl_kind);
  a.power_failed = kiv_findfailedPSU(d.power_status, d.encl_config[1], d.encl_kind);
  a.temp_too_hot = d.too_hot;
  a.valid = d.present;
  a.block_size = d.pd_BlockSize;
  a.size_blocks = d.size_blocks;
  a.size_kb = d.size_kb;
  a.reads = d.reads, a.read_blocks = d.read_blocks, a.read_kb = d.read_kb;
  a.writes = d.writes, a.write_blocks = d.write_blocks, a.write_kb = d.write_kb;
  a.inquiry_id = d.inquiry_id;
  a.stat_time = stat_time;
  a.org_size_kb = d.org_size_kb;
  a.bus_speed = d.pd_BusSpeed;
  a.bus_width = d.pd_BusWidth;
  a.further147 = d.further147;
  return a;
}

// As with physdev_answer, locking is left to the caller.
proto::LogDevStat logdev_answer(const LogDev &d, uint32_t stat_time) {
  proto::LogDevStat a;
  a.index = d.index;
  a.controller = d.ctl_number;
  a.logdev = d.number;
  a.dev_state = d.ld_DevState;
  a.raid_level = d.raid_level;
  a.if_index = d.if_index;
  a.ctl_type = d.ctl_type;
  a.initializing = d.initializing;
  a.operation = d.operation;
  a.op_done_blocks = d.op_done_blocks;
  a.op_done_kb = d.op_done_kb;
  a.init_done_blocks = d.init_done_blocks;
  a.init_done_kb = d.init_done_kb;
  a.ld_status = d.ld_Status;
  a.block_size = d.block_size;
  a.size_blocks = d.size_blocks;
  a.size_kb = d.size_kb;
  a.reads = d.reads, a.read_blocks = d.read_blocks, a.read_kb = d.read_kb;
  a.read_hit_blocks = d.read_hit_blocks, a.read_hit_kb = d.read_hit_kb;
  a.writes = d.writes, a.write_blocks = d.write_blocks, a.write_kb = d.write_kb;
  a.stat_time = stat_time;
  a.copied84 = d.copied84;
  return a;
}

// Clears the transfer counters only; the error counters stay. The caller sees to the lock.
void physdev_clear_counters(PhysDev &d) {
  d.reads = d.read_blocks = d.read_kb = 0;
  d.writes = d.write_blocks = d.write_kb = 0;
}

void logdev_clear_counters(LogDev &d) {
  d.reads = d.read_blocks = d.read_kb = d.read_hit_blocks = d.read_hit_kb = 0;
  d.writes = d.write_blocks = d.write_kb = 0;
}

// The controller scans' hand-over (devtable_seam.h).

void kiv_updatephysicaldrives(CtlEntry &ctl, std::span<const uint8_t> page) { update_physdev(ctl, page); }
// The returned record is not used, so a page that enters no drive is passed over without word to
// the scan.
void kiv_updatelogdrives(CtlEntry &ctl, std::span<const uint8_t> page) { update_logdev(ctl, page); }

// Returns a copy in table order, not sorted by number, so the scan can go through it without
// holding the lock, for instance while it calls logdev_mark_gone, which takes the lock itself.
std::vector<uint16_t> logdev_numbers(const CtlEntry &ctl) {
  std::vector<uint16_t> out;
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  for (const LogDev *d : g_logs)
    if (d->ld_Status && d->ctl_number == ctl.number) out.push_back(d->number);
  return out;
}

// Without the range check the cast would turn 256 into 0 and mark drive 0 as gone.
void logdev_mark_gone(const CtlEntry &ctl, uint16_t number) {
  if (number > UINT8_MAX) return;
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  // Only the in-use mark is cleared. The other fields stay until the record is taken again, and an
  // unknown number changes nothing.
  if (LogDev *d = logdev_find_locked(ctl.number, uint8_t(number))) d->ld_Status = 0;
}

std::vector<DevAddr> physdev_addresses(const CtlEntry &ctl) {
  std::vector<DevAddr> out;
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  for (const PhysDev *d : g_phys)
    if (d->present && d->ctl_number == ctl.number) out.push_back({d->channel, d->target, d->lun});
  return out;
}

// The device leaves address lookups at once, while its record can still be reached by index.
void physdev_mark_gone(const CtlEntry &ctl, DevAddr a) {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  if (PhysDev *d = physdev_find_locked(ctl.number, a.channel, a.target, a.lun)) d->present = 0;
}

} // namespace kiv
