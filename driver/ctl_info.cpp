/*
 * Decodes a controller's information block into its entry and derives the state of both halves of
 * a dual-controller pair. The decode has to come first, because the pair logic reads the two
 * status words it stored in the entry rather than the block itself. Each resulting state change
 * edits the entry's state bits and appends an event to the caller's list. The events are only
 * collected here, since the driver lock is still held.
 */
#include "driver/ctl_info.h"

#include <algorithm>
#include <cstring>

#include "driver/ctl_table.h"
#include "driver/dbg_log.h"
#include "protocol/bytes.h"
#include "protocol/event_codes.h"

namespace kiv {

namespace {

constexpr uint32_t kTaggedCommands = 64;
constexpr uint16_t kBusFlagsNewInterface = 0x40;

// Bus speed class from the speed in MHz (10, 20, 40, 80, 160), else 0xA0.
uint16_t bus_speed_flags(uint16_t mhz) {
  switch (mhz) {
  case 10: return 0xAC;
  case 20: return 0xB0;
  case 40: return 0xB4;
  case 80: return 0xB8;
  case 160: return 0xBC;
  default: return 0xA0;
  }
}

uint16_t bus_width_flags(uint8_t bits) { return bits == 16 ? 1 : bits == 32 ? 2 : bits == 64 ? 3 : 0; }

// 16 bytes up to the first NUL, trailing blanks dropped, NUL-filled.
std::array<char, 16> trimmed_name(const uint8_t *bytes) {
  std::array<char, 16> name{};
  // The length test comes before the byte test, so a name without a NUL stops at 16 characters and
  // is stored without a terminator.
  size_t n = 0;
  while (n < name.size() && bytes[n]) ++n;
  while (n > 0 && bytes[n - 1] == ' ') --n;
  std::copy_n(bytes, n, name.begin());
  return name;
}

const char *state_word(DualState s) {
  return s == DualState::Online ? "Online" : s == DualState::Critical ? "Critical" : "Offline";
}

// Applies one state to an entry (under the driver lock).
void apply_state(CtlEntry &e, DualState s, std::vector<CtlEvent> &events) {
  // The code stays 0 when the entry is already in the wanted state, so applying the same status
  // again adds no event.
  uint32_t code = 0;
  switch (s) {
  case DualState::Online:
    if (e.state & (kStateCritical | kStateOffline)) {
      e.state &= ~(kStateCritical | kStateOffline);
      code = proto::VXLEV_CTLDEV_ONLINE;
    }
    break;
  case DualState::Critical:
    if (!(e.state & kStateCritical)) {
      e.state = (e.state & ~kStateOffline) | kStateCritical;
      code = proto::VXLEV_CTLDEV_CRITICAL;
    }
    break;
  case DualState::Offline:
    if (!(e.state & kStateOffline)) {
      e.state = (e.state & ~kStateCritical) | kStateOffline;
      code = proto::VXLEV_CTLDEV_OFFLINE;
    }
    break;
  }
  if (!code) return;
  dbg_pr(DBG_SCAN, "GETDCS: %s: ctrlr - %d", state_word(s), int(e.number));
  events.push_back({&e, code});
}

} // namespace

uint8_t bus_type_of(uint8_t type) {
  if (type == 1) return 1;
  if (type == 8) return 2;
  if (type >= 16 && type <= 32) return 3;
  return 6;
}

bool kiv_setctlinfo(CtlEntry &e, std::span<const uint8_t> data) {
  if (data.size() < kCtlInfoSize) return false; // every offset below lies inside 1024 bytes
  const uint8_t *p = data.data();
  using namespace info;

  e.max_targets = *std::max_element(p + kTargets, p + kTargets + 16);
  e.phys_channels = p[kPhysChannels];
  e.channels = uint8_t(p[kPhysChannels] + p[kVirtChannels]);
  e.fw_major = p[kFwMajor];
  e.fw_minor = p[kFwMinor];
  e.fw_turn = p[kFwTurn];
  e.fw_build = p[kFwBuild];
  e.fw_version = uint16_t(e.fw_major << 8 | e.fw_minor);
  e.type_code = p[kType];
  e.name = is_external_type(e.type_code) ? trimmed_name(reinterpret_cast<const uint8_t *>(ctl_model_name(e.type_code).data()))
                                         : trimmed_name(p + kName);
  std::copy_n(p + kSerial, e.serial.size(), e.serial.begin());
  // Only the battery bit is replaced; the dual and pair-failed bits set by dual_status_apply
  // survive a new read of the information.
  e.flags = uint16_t((e.flags & ~kCtlBattery) | ((p[kFeatures] & 0x01) ? kCtlBattery : 0));
  e.dual_active = p[kFeatures] & 0x04;
  // A nonzero high half of the slot byte selects the second address field: 0x10 reads from 0x22A,
  // 0x01 from 0x21E.
  const uint8_t *hw = (p[kDcsInfo] & 0xF0) ? p + kHwAddressSlot : p + kHwAddress;
  std::copy_n(hw, e.hw_address.size(), e.hw_address.begin());
  e.memory_bytes = uint32_t(proto::get_u16le(p + kMemoryMb)) << 20;
  e.memory2_bytes = uint32_t(proto::get_u16le(p + kMemory2Mb)) << 20;
  e.eprom_bytes = uint32_t(proto::get_u16le(p + kEpromMb)) << 20;
  e.buffer_bytes = uint32_t(proto::get_u16le(p + kBufferKb)) << 10;
  e.max_commands = proto::get_u16le(p + kMaxCommands);
  e.memory_type = p[kMemoryType];
  e.rebuild_rate = p[kRebuildRate];
  e.tagged = kTaggedCommands;
  // The speed classes have their two low bits clear, so adding a width of 0 to 3 never carries. 80
  // MHz and 64 bits give 0xB8 + 3 = 0xBB, and the next line makes it 0xFB.
  e.bus_flags = uint16_t(bus_speed_flags(proto::get_u16le(p + kBusSpeed)) + bus_width_flags(p[kBusWidth]));
  e.bus_flags |= kBusFlagsNewInterface;
  e.host_ports = p[kHostPorts];
  e.bus_type = bus_type_of(e.type_code);
  e.dcs_status = proto::get_u32le(p + kDcsStatus);
  e.dcs_info = proto::get_u32le(p + kDcsInfo);
  // Internal entries keep their slot, which holds part of the PCI address instead.
  if (e.external) e.slot = p[kDcsInfo];
  return true;
}

void dual_status_apply(CtlEntry &self, CtlEntry *partner, std::vector<CtlEvent> &events) {
  const uint8_t pstat = uint8_t(self.dcs_status >> 8);
  const bool native = self.dcs_info & 0x1000;
  const uint8_t slot = uint8_t(self.dcs_info);
  dbg_pr(DBG_SCAN, "GETDCS: pstat = %x, info = %x, HWStatus = %x, stat = %x", pstat, self.dcs_info,
         uint8_t(self.dcs_status), self.dcs_status);
  dbg_pr(DBG_SCAN, "GETDCS: native = %x, pstat = %x, SlotNo = %x", native ? 1 : 0, pstat, slot);

  // Pair statuses 0 and 2 count as healthy, any other as failed. With dcs_status 0x0100 the pair
  // status is 1: if bit 12 of dcs_info is set, this entry becomes Critical and its partner
  // Offline, otherwise the two are swapped.
  const bool failed = pstat != 0 && pstat != 2;
  const DualState mine = !failed ? DualState::Online : native ? DualState::Critical : DualState::Offline;
  const DualState theirs = !failed ? DualState::Online : native ? DualState::Offline : DualState::Critical;

  self.flags = uint16_t(failed ? self.flags | kCtlPairFailed : self.flags & ~kCtlPairFailed);
  self.flags = uint16_t(pstat != 0 ? self.flags | kCtlDual : self.flags & ~kCtlDual);
  apply_state(self, mine, events);

  // The partner is touched only when it is a different entry that names this one in return, so a
  // one-sided or stale link cannot change an unrelated controller.
  if (!partner || self.partner == kNoController || self.partner == self.number || partner == &self ||
      partner->partner != self.number)
    return;
  partner->state = failed ? partner->state | kStatePartnerCritical : partner->state & ~kStatePartnerCritical;
  apply_state(*partner, theirs, events);
}

} // namespace kiv
