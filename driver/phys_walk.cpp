/*
 * Works out which device address a physical-device walk asks for next and when the walk is over.
 * Nothing is stored here: the rules come from the controller entry, and the caller carries the
 * address from each reply to the next command.
 */
#include "driver/phys_walk.h"

#include "platform/status.h"

namespace kiv {

namespace {
constexpr size_t kPhysPageChannel = 1, kPhysPageTarget = 2, kPhysPageLun = 3;
constexpr uint8_t kLastChannel = 7, kNarrowLastTarget = 15;
} // namespace

WalkRules walk_rules(const CtlEntry &ctl) {
  const uint8_t type = ctl.type_code;
  return {type == 29 || type == 36 || is_external_type(type), !ctl.external};
}

// Controller 2, channel 3 gives 2 * 8 + 3 = 19.
uint8_t device_channel_byte(const CtlEntry &ctl, uint8_t channel) { return uint8_t(ctl.number * 8 + (channel & 7)); }

DevAddr page_address(const CmdDesc &d) {
  return {d.area[kPhysPageChannel], d.area[kPhysPageTarget], d.area[kPhysPageLun]};
}

bool next_walk_address(DevAddr got, WalkRules rules, DevAddr &next, const char *&end) {
  DevAddr after;
  if (rules.luns && got.lun != 0xFF) {
    after = {got.channel, got.target, uint8_t(got.lun + 1)};
  } else if (!rules.wide && got.target >= kNarrowLastTarget) {
    // Channel 2, target 15 goes on to channel 3, target 0.
    after = {uint8_t(got.channel + 1), 0, 0};
  } else {
    if (got.target == 0xFF) {
      end = "target 255";
      return false;
    }
    after = {got.channel, uint8_t(got.target + 1), 0};
  }
  if (after.channel > kLastChannel) {
    end = "channel 7";
    return false;
  }
  next = after;
  return true;
}

bool walk_end_status(uint16_t status) { return (status & 0x7FFF) == (CTL_STATUS_NO_MORE_DEVICES & 0x7FFF); }

} // namespace kiv
