// The physical and logical device tables of all controllers together. A
// record lives in a block of the descriptor pool and is never freed: a
// device that disappears has its present word (physical) or ld_Status
// (logical) cleared, and its record is reused by the next new device of
// any address. Indexes are stable for the life of the daemon.
//
// Every field of every record is read and written under the driver lock:
// a scan or statistics reply updates its record in one locked step, and
// readers take a copy (the *_copy functions). Functions named *_locked
// expect the caller to hold the lock; the others take it themselves and
// must not be called holding it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "driver/ctl_entry.h"
#include "driver/devtable_seam.h"
#include "protocol/devtable_records.h"

namespace kiv {

// Logical drives a controller may have (its firmware's limit from 1635 on;
// the logical walk and the logical statistics stop there).
inline constexpr uint32_t kMaxLogicalDrives = 64;

// Enclosure kinds.
inline constexpr uint8_t kEnclNone = 0, kEnclCr6 = 1, kEnclScr = 2, kEnclSafTe = 3;

struct PhysDev {
  CtlEntry *ctl = nullptr;
  uint16_t index = 0;          // position in the table
  uint8_t ctl_type = 0, if_index = 0, ctl_number = 0; // copies taken when the record is (re)used
  uint8_t channel = 0, target = 0, lun = 0;
  uint8_t dev_type = 0;        // SCSI peripheral device type (inquiry byte 0)
  uint8_t inq1 = 0, inq2 = 0, inq3 = 0, inq7 = 0;
  uint8_t xfer_flags = 0;
  uint8_t pd_DevState = 1;     // the controller's state (page byte 6); 8 and 12 are dead
  uint8_t pd_Present = 0;      // bit 0: present and configured (page byte 4)
  std::array<uint8_t, 8> errors{}; // parity, soft, hard, miscellaneous, four more
  uint16_t copied32 = 0;
  uint8_t max_lun = 0;         // LUN-0 records: highest LUN present at this controller, channel, target
  uint16_t speed_flags = 0;
  uint8_t encl_kind = kEnclNone;
  std::array<uint8_t, 6> encl_config{}; // fans, supplies, sensors, slots, door lock, alarm
  uint32_t copied44 = 0, copied48 = 0;
  uint32_t temp_critical = 0, fan_status = 0, power_status = 0, too_hot = 0;
  uint32_t present = 0;        // nonzero while the record is in use
  uint32_t pd_BlockSize = 512;
  uint32_t size_blocks = 0, size_kb = 0, org_size_kb = 0;
  uint32_t reads = 0, read_blocks = 0, read_kb = 0, writes = 0, write_blocks = 0, write_kb = 0;
  proto::InquiryId inquiry_id{};
  uint16_t pd_BusSpeed = 0;
  uint8_t pd_BusWidth = 0, further147 = 0;
  bool seen = false;           // seen in the running scan
  std::array<char, 4> marker{'K', 'I', 'V', 'P'};
};

struct LogDev {
  CtlEntry *ctl = nullptr;
  uint16_t index = 0;
  uint8_t ctl_type = 0, if_index = 0, ctl_number = 0;
  uint8_t number = 0;          // logical drive number
  uint8_t ld_DevState = 1;     // 8 offline, 9 critical
  uint8_t raid_level = 0;      // bit 7 write-back
  uint8_t initializing = 0, operation = 0;
  uint32_t op_done_blocks = 0, op_done_kb = 0, init_done_blocks = 0, init_done_kb = 0;
  uint32_t ld_Status = 0;      // nonzero while the logical drive exists
  uint32_t block_size = 512, size_blocks = 0, size_kb = 0;
  uint32_t reads = 0, read_blocks = 0, read_kb = 0, read_hit_blocks = 0, read_hit_kb = 0;
  uint32_t writes = 0, write_blocks = 0, write_kb = 0;
  std::array<uint8_t, 2> copied84{};
  bool seen = false;
  std::array<char, 4> marker{'K', 'I', 'V', 'S'};
};

// `kiv_freephysdevpdp` / `kiv_freelogdevldp`: the first record not in use,
// else a new one appended; cleared but for its index and marker, filled
// with the controller's copies and the address, in use. Null when no block
// can be had ("... alloc failed").
PhysDev *kiv_freephysdevpdp(CtlEntry &ctl, uint8_t channel, uint8_t target, uint8_t lun);
LogDev *kiv_freelogdevldp(CtlEntry &ctl, uint8_t number);

// Lookups. By address and by number they consider only records in use; by
// index they return the record at that place, in use or not.
PhysDev *physdev_find_locked(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun);
// The record with that address, else the one of the controller with the
// smallest greater (channel, target, LUN).
PhysDev *physdev_find_at_or_after_locked(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun);
PhysDev *physdev_at_locked(uint32_t index);
LogDev *logdev_find_locked(uint8_t controller, uint8_t number);
LogDev *logdev_find_at_or_after_locked(uint8_t controller, uint8_t number);
LogDev *logdev_at_locked(uint32_t index);
uint32_t physdev_count();
uint32_t logdev_count();
// Every record, in index order (the lists only grow).
std::span<PhysDev *const> physdevs_locked();
std::span<LogDev *const> logdevs_locked();

// Fills (or takes) the record a new-interface information page describes;
// the record, or null when the page names no device to enter. The page is
// the walk's data area: what the reply did not fill reads 0.
PhysDev *update_physdev(CtlEntry &ctl, std::span<const uint8_t> page);
LogDev *update_logdev(CtlEntry &ctl, std::span<const uint8_t> page);

// The size limits applied to one record (its size KB capped, blocks
// recomputed). 0, or 0xF125 when no entry matches (sizes untouched).
uint32_t kiv_sizelimit_apply_locked(PhysDev &d);

// The answer records.
proto::PhysDevStat physdev_answer(const PhysDev &d, uint32_t stat_time);
proto::LogDevStat logdev_answer(const LogDev &d, uint32_t stat_time);

// The records' I/O counters set to zero.
void physdev_clear_counters(PhysDev &d);
void logdev_clear_counters(LogDev &d);

} // namespace kiv
