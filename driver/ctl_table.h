// The controller table: controller entries numbered from 0 in the order
// they were found. An entry is published whole (append) and never removed;
// lookups walk the table without the driver lock, and everything an entry
// holds beyond its routing is read through a copy taken under the lock.
#pragma once

#include <array>
#include <cstdint>

#include "driver/ctl_entry.h"
#include "driver/locks.h"
#include "protocol/qrc_records.h"

namespace kiv {

inline constexpr size_t kMaxControllers = 255; // controller numbers are bytes; 255 means none

// Number of entries (tka_Controllers).
uint8_t ctl_count();

// The entry with that controller number, or null (`kiv_find_ctp_given_ctlnum`).
CtlEntry *kiv_find_ctp_given_ctlnum(uint8_t number);
// The internal (`kiv_qrc_getctp`) or external (`kiv_s2s_getctp`) entry of
// a raw controller, or null.
CtlEntry *kiv_qrc_getctp(uint8_t raw);
CtlEntry *kiv_s2s_getctp(uint8_t raw);
// The entry whose hardware address is these 6 bytes; null when the address
// is all zero or no entry has it.
CtlEntry *ctl_find_by_hw_address(const std::array<uint8_t, 6> &address);

// Appends a completely filled entry (`kiv_qrc_getfreectp`,
// `kiv_s2s_getfreectp`): takes a descriptor-pool block, copies `filled` into
// it with the next controller number and publishes it. Null (logged "...
// adding ctl# %d FAILED") when no block can be had or the table is full.
CtlEntry *ctl_append(const CtlEntry &filled);

// Copies an entry under the driver lock. The caller must not hold it.
CtlEntry ctl_copy(const CtlEntry &entry);
// Runs change(entry) under the driver lock: a scan writes only the fields
// it owns on the live entry, so counts and state bits that another writer
// set since it started are never put back to older values. change must not
// touch the routing, take the driver lock or add events. The caller must
// not hold the lock.
template <typename Change> void ctl_update(CtlEntry &entry, Change &&change) {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  change(entry);
}

// The model name of a type code, 16 characters blank-padded: the model
// table's, or for a type without a row '0' + its high nibble, '0' + its low
// nibble and 14 blanks. Built per call.
std::array<char, 16> ctl_model_name(uint8_t type);

// The `qrc_controller_info_s` image of an entry (byte 4 its number).
proto::ControllerInfo ctl_info_record(const CtlEntry &entry);

} // namespace kiv
