/*
 * Keeps the controller entries in a fixed array of atomic pointers in which an entry's position is
 * its controller number. ctl_append builds an entry in a pool block under the driver lock, stores
 * its pointer and then raises the count. Lookups by number or raw number read the count first and
 * then the slots, without the lock, so they meet only finished entries. Fields that may change
 * later are read through ctl_copy, and ctl_info_record turns such a copy into a controller record.
 */
#include "driver/ctl_table.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "driver/dbg_log.h"
#include "driver/locks.h"
#include "driver/pools.h"
#include "driver/standins.h"
#include "driver/tka.h"
#include "protocol/controller_models.h"

namespace kiv {

namespace {

// Published entries; slot n is written once, before the count passes n.
std::array<std::atomic<CtlEntry *>, kMaxControllers> g_entries{};

constexpr uint8_t kFixedNewInterfaceByte19 = 0x20;
constexpr uint32_t kSectorSize = 512;

// Compares both the raw number and the kind, because an internal and an external controller may
// carry the same raw number. Both are read without the driver lock, which holds only while an
// entry's routing stays unchanged after it is published.
CtlEntry *find_raw(uint8_t raw, bool external) {
  for (uint8_t n = 0, count = ctl_count(); n < count; ++n) {
    // The acquire load pairs with the release store in ctl_append, so the fields behind the
    // pointer are visible once the pointer is.
    CtlEntry *e = g_entries[n].load(std::memory_order_acquire);
    if (e && e->raw == raw && e->external == external) return e;
  }
  return nullptr;
}

} // namespace

uint8_t ctl_count() { return tka().tka_Controllers.load(std::memory_order_acquire); }

CtlEntry *kiv_find_ctp_given_ctlnum(uint8_t number) {
  // Number 255, which means no controller, always ends here, since the count never passes 255.
  if (number >= ctl_count()) return nullptr;
  return g_entries[number].load(std::memory_order_acquire);
}

CtlEntry *kiv_qrc_getctp(uint8_t raw) { return find_raw(raw, false); }
CtlEntry *kiv_s2s_getctp(uint8_t raw) { return find_raw(raw, true); }

CtlEntry *ctl_find_by_hw_address(const std::array<uint8_t, 6> &address) {
  // Without this test a zero address would match the first entry whose own address is all zero.
  if (address == std::array<uint8_t, 6>{}) return nullptr;
  for (uint8_t n = 0, count = ctl_count(); n < count; ++n) {
    CtlEntry *e = g_entries[n].load(std::memory_order_acquire);
    // ctl_copy takes the driver lock anew for each entry, so the caller must not hold it.
    if (e && ctl_copy(*e).hw_address == address) return e;
  }
  return nullptr;
}

CtlEntry *ctl_append(const CtlEntry &filled) {
  const char *who = filled.external ? "kiv_s2s_getfreectp" : "kiv_qrc_getfreectp";
  void *block = descriptor_pool().take();
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  TkaArea &t = tka();
  uint8_t number = t.tka_Controllers.load();
  // Both failures share one exit, so the block may be null here or a good one that found the table
  // full. It goes back to the pool after the driver lock is released.
  if (!block || number >= kMaxControllers) {
    hold.unlock();
    descriptor_pool().release(block);
    dbg_pr(DBG_SCAN, "%s: adding ctl# %d FAILED", who, int(number));
    return nullptr;
  }
  CtlEntry *e = std::construct_at(static_cast<CtlEntry *>(block), filled);
  e->number = number;
  // The slot must be filled before the count rises; in the other order a concurrent lookup could
  // accept the number and still read a null slot.
  g_entries[number].store(e, std::memory_order_release);
  t.tka_Controllers.store(uint8_t(number + 1), std::memory_order_release);
  if (e->external) t.tka_ExternalEntries++;
  return e;
}

CtlEntry ctl_copy(const CtlEntry &entry) {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  return entry;
}

std::array<char, 16> ctl_model_name(uint8_t type) {
  std::array<char, 16> name;
  name.fill(' ');
  if (auto model = proto::controller_model_name(type)) {
    // A model name longer than 16 characters is cut, and a shorter one keeps the blanks filled in
    // above.
    for (size_t i = 0; i < model->size() && i < name.size(); ++i) name[i] = (*model)[i];
  } else {
    // The digits are not hexadecimal: a type 0x3C without a row gives '3' and then '0' + 12, which
    // is '<'.
    name[0] = char('0' + (type >> 4));
    name[1] = char('0' + (type & 0x0F));
  }
  return name;
}

// Reads many fields without locking, so callers pass a copy from ctl_copy to get values that
// belong together.
proto::ControllerInfo ctl_info_record(const CtlEntry &e) {
  proto::ControllerInfo r;
  r.number = e.number;
  r.slot = e.slot;
  r.bus_type = e.bus_type;
  r.bus_number = e.external ? 0 : e.pci_bus;
  r.bus_flags = e.bus_flags;
  // The index into entry12 is the record byte less 12, so index 1 is byte 13; bytes left unset
  // keep the record's defaults.
  r.entry12[1] = e.physdevs;          // 13
  r.entry12[2] = e.physdevs_offline;  // 14
  r.entry12[4] = e.logdevs_offline;   // 16
  r.entry12[5] = e.logdevs_critical;  // 17
  r.entry12[6] = e.logdevs;           // 18
  r.entry12[7] = (e.flags & kCtlNewInterface) ? kFixedNewInterfaceByte19 : 0;
  r.kdrv_version = e.kdrv_version;
  r.kdrv_build = e.kdrv_build;
  r.fw_minor = e.fw_minor;
  r.fw_major = e.fw_major;
  r.fw_more[0] = e.fw_turn;           // 34: the turn, as the firmware byte readers take it
  r.fw_build = e.fw_build;
  r.fw_turn = e.fw_turn;
  r.kdrv_rec240 = e.kdrv_byte240;
  r.flags = e.flags;
  r.phys_channels = e.phys_channels;
  r.channels = e.channels;
  r.max_targets = e.max_targets;
  r.byte63 = 1;
  r.enclosures = e.enclosures;
  r.memory_type = e.memory_type;
  r.irq = e.irq;
  r.irq_mode = 1;
  r.rebuild_rate = e.rebuild_rate;
  r.interface_index = e.interface_index;
  r.type_code = e.type_code;
  r.state = e.state;
  r.max_commands = e.max_commands;
  r.max_tagged = e.tagged;
  r.cache_size = e.memory_bytes;
  r.memory_size = e.memory2_bytes;
  r.logical_sector_size = kSectorSize;
  r.physical_sector_size = kSectorSize;
  r.eprom_size = e.eprom_bytes;
  r.size124 = e.buffer_bytes;
  r.kdrv_rec136 = e.kdrv_word136;
  r.kdrv_rec168 = e.kdrv_word168;
  r.pci_address = e.pci_address;
  r.kdrv_rec164 = e.kdrv_word164;
  r.host_ports = e.host_ports;
  r.host_ports2 = e.host_ports;
  r.host_controller = e.host;
  r.channel = e.channel;
  r.target = e.target;
  r.partner = e.partner;
  for (size_t i = 0; i < e.hw_address.size(); ++i) r.entry160[i] = e.hw_address[i];
  r.name = e.name;
  r.dual_active = e.dual_active;
  r.identity = e.serial;
  return r;
}

bool find_controller_info(uint8_t number, proto::ControllerInfo &out) {
  CtlEntry *e = kiv_find_ctp_given_ctlnum(number);
  if (!e) return false;
  // The copy is taken under the lock and converted after it is released; out is left untouched
  // when the number is unknown.
  out = ctl_info_record(ctl_copy(*e));
  return true;
}

} // namespace kiv
