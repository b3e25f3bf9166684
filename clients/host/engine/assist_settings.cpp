/*
 * Turns remembered settings and the controller's state into wizard answers, keeps those answers
 * consistent while they are edited, and turns them back into a settings record. LoadAssistDefaults
 * fills an AssistAnswers, TypePercent and TypeCapacity change it, and CheckLogicalDriveAnswers
 * tests it against the range from LogicalDriveCountRange. RememberAssistSettings then stores it
 * through GetAssistSettings. Nothing is kept between calls: all state lives in the records the
 * caller passes in.
 */
#include "clients/host/engine/assist_settings.h"

#include <algorithm>
#include <cctype>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/host/engine/wizard_modes.h"

namespace host {
namespace {

constexpr int kFirmware405 = 1029; // 4.05: the first with background initialisation
constexpr int kMaxPercent = 100;

// A whole decimal number, nothing else; nullopt otherwise (also past u64).
std::optional<uint64_t> WholeNumber(const std::string &text) {
  // Nineteen digits are at most 9999999999999999999, which fits in 64 bits, so the loop can't
  // overflow. Longer text is refused even if it is only leading zeros.
  if (text.empty() || text.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (char ch : text) {
    // The cast matters: isdigit is undefined for a negative char.
    if (!std::isdigit(static_cast<unsigned char>(ch))) return std::nullopt;
    value = value * 10 + uint64_t(ch - '0');
  }
  return value;
}

// Multiplying before dividing rounds down only once: 999 at 50 percent gives 499. The clamp stops
// a negative percent from becoming a huge unsigned factor.
uint64_t Share(uint64_t total, int percent) { return total * uint64_t(std::clamp(percent, 0, kMaxPercent)) / 100; }

} // namespace

// Any index other than 0 counts as the second choice, so unset answers (-1, -1) give JBOD.
int AssistedRaidCode(int fault_tolerance_index, int raid_index) {
  if (fault_tolerance_index == 0) return raid_index == 0 ? common::kRaid5 : common::kRaid1;
  return raid_index == 0 ? common::kRaid0 : common::kRaidJbod;
}

bool BackgroundInitApplies(bool support, int firmware_number, int raid) {
  if (!support || firmware_number < kFirmware405) return false;
  if (raid == common::kRaid0 || raid == common::kRaidJbod) return false;
  return !(firmware_number == kFirmware405 && (raid == common::kRaid1 || raid == common::kRaid0Plus1));
}

int PlannerKindForMode(int mode) {
  switch (mode) {
  case kWizardAssistedNew: return kAssistedNew;
  case kWizardAssistedAdd: return kAssistedAdd;
  case kWizardAutomaticNew: return kAutomaticNew;
  case kWizardAutomaticAdd: return kAutomaticAdd;
  default: return 0;
  }
}

AssistAnswers LoadAssistDefaults(AssistSettings &remembered, const AssistContext &c) {
  AssistAnswers a;
  a.free_drives = c.free_drives;
  // This changes the caller's record, so the lowered count outlasts these answers.
  if (int(remembered.drive_count) > c.max_logical_drives) remembered.drive_count = uint32_t(c.max_logical_drives);
  a.fault_tolerance_index = remembered.fault_tolerance ? 0 : 1;
  a.hot_spare_index = remembered.hot_spares ? 0 : 1;
  a.logical_drives = int(remembered.drive_count);
  // The limit is applied while the value is still unsigned, so a huge stored share becomes 100 and
  // not a negative int.
  a.capacity_percent = int(std::min<uint32_t>(remembered.capacity_share, kMaxPercent));
  a.total_mb = c.unused_mb;
  a.capacity_mb = Share(a.total_mb, a.capacity_percent);
  a.initialise_index = remembered.wizard_field ? 0 : 1;
  a.write_cache_index = remembered.write_back ? 0 : 1;
  a.stripe_index = c.stripe_index;
  a.cache_line_index = c.cache_line_index;
  a.raid_index = remembered.raid == common::kRaid5 ? 0 : 1;

  // Few drives leave only the choices they can carry.
  auto by_free_drives = [&](bool otherwise_all_yes) {
    // One free drive gives no spare and JBOD; two give no spare and RAID 1. Any other number, 0
    // included, keeps the remembered choices unless the flag asks for a spare and RAID 5.
    if (c.free_drives == 1) {
      a.hot_spare_index = a.fault_tolerance_index = a.raid_index = 1;
    } else if (c.free_drives == 2) {
      a.hot_spare_index = 1;
      a.fault_tolerance_index = 0;
      a.raid_index = 1;
    } else if (otherwise_all_yes) {
      a.hot_spare_index = a.fault_tolerance_index = a.raid_index = 0;
    }
  };
  // The mode's values overwrite the remembered ones, so this must follow the assignments above. It
  // must also precede the background-initialisation test, which reads the final RAID indices.
  switch (c.mode) {
  case kWizardAssistedNew:
    by_free_drives(false);
    break;
  case kWizardAssistedAdd:
    a.hot_spare_index = 1;
    a.capacity_percent = kMaxPercent;
    a.total_mb = a.capacity_mb = c.add_capacity_mb;
    // With a maximum of 8, 6 existing drives and 4 remembered, the sum of 10 is too many and 2 are
    // offered.
    if (a.logical_drives + c.current_logical_drives > c.max_logical_drives)
      a.logical_drives = std::max(c.max_logical_drives - c.current_logical_drives, 0);
    break;
  case kWizardAssistedExpand:
    a.logical_drives = 0;
    a.capacity_percent = kMaxPercent;
    a.total_mb = a.capacity_mb = c.expansion_mb;
    break;
  case kWizardAutomaticNew:
    a.capacity_percent = kMaxPercent;
    a.capacity_mb = a.total_mb;
    a.write_cache_index = 1;
    a.logical_drives = 1;
    by_free_drives(true);
    break;
  case kWizardAutomaticAdd:
    a.capacity_percent = kMaxPercent;
    a.total_mb = a.capacity_mb = c.add_capacity_mb;
    a.logical_drives = 1;
    a.write_cache_index = 1;
    a.raid_index = a.fault_tolerance_index = a.hot_spare_index = 0;
    break;
  case kWizardAutomaticExpand:
    a.write_cache_index = 1;
    a.logical_drives = 0;
    a.fault_tolerance_index = a.raid_index = 0;
    a.capacity_percent = kMaxPercent;
    a.total_mb = a.capacity_mb = c.expansion_mb;
    break;
  default:
    break;
  }
  // Automatic modes leave to the controller what it initialises itself.
  if (c.mode >= kWizardAutomaticNew && c.mode <= kWizardDetailsExpansion &&
      BackgroundInitApplies(c.background_init_support, c.firmware_number,
                            AssistedRaidCode(a.fault_tolerance_index, a.raid_index)))
    a.initialise_index = 1;
  return a;
}

AssistSettings GetAssistSettings(const AssistAnswers &a) {
  AssistSettings s;
  s.fault_tolerance = a.fault_tolerance_index == 0;
  s.hot_spares = a.hot_spare_index == 0;
  // A negative count is stored as 0; a bare cast would wrap it to a huge number.
  s.drive_count = uint32_t(std::max(a.logical_drives, 0));
  s.write_back = a.write_cache_index == 0;
  s.raid = uint32_t(AssistedRaidCode(a.fault_tolerance_index, a.raid_index));
  s.wizard_field = a.initialise_index == 0;
  s.capacity_share = uint32_t(std::clamp(a.capacity_percent, 0, kMaxPercent));
  return s;
}

void RememberAssistSettings(AssistSettings &remembered, const AssistAnswers &a, int mode) {
  // Saved first because the next statement replaces the whole record.
  const uint32_t count = remembered.drive_count;
  remembered = GetAssistSettings(a);
  // The expansion modes set the count themselves (to 0 in mode 10): it
  // says nothing of how many logical drives later plans should make.
  if (mode == kWizardAssistedExpand || mode == kWizardAutomaticExpand) remembered.drive_count = count;
}

CountRange LogicalDriveCountRange(int mode, bool newer609, int free_drives, int max_logical_drives, int live) {
  CountRange r{1, max_logical_drives};
  if (mode == kWizardAssistedAdd) {
    r = {1, max_logical_drives - live};
  } else if (mode == kWizardAssistedExpand) {
    r = {0, newer609 ? max_logical_drives - live : 1};
  } else if (!newer609 && free_drives == 1) {
    r = {1, 1};
  }
  // With no room left, adding at a maximum of 8 with 8 live gives {1, 0}, which becomes {1, 1}, so
  // the minimum never exceeds the maximum.
  r.maximum = std::max(r.maximum, r.minimum);
  return r;
}

std::optional<std::string> CheckLogicalDriveAnswers(const AssistAnswers &a, const CountRange &range) {
  // The count is tested first, so its message is the one returned when both answers are out of
  // range.
  if (a.logical_drives < range.minimum || a.logical_drives > range.maximum)
    return "Please enter an integer between " + std::to_string(range.minimum) + " and " +
           std::to_string(range.maximum) + ".";
  if (a.capacity_percent < 0 || a.capacity_percent > kMaxPercent)
    return "Please enter an integer between 0 and 100.";
  return std::nullopt;
}

bool TypePercent(AssistAnswers &a, const std::string &text) {
  const std::optional<uint64_t> value = WholeNumber(text);
  // Refused text, an empty edit included, leaves the answers untouched.
  if (!value || *value > kMaxPercent) return false;
  a.capacity_percent = int(*value);
  a.capacity_mb = Share(a.total_mb, a.capacity_percent);
  return true;
}

bool TypeCapacity(AssistAnswers &a, const std::string &text) {
  const std::optional<uint64_t> value = WholeNumber(text);
  // This bound also keeps the percent computed below at 100 or less.
  if (!value || *value > a.total_mb) return false;
  a.capacity_mb = *value;
  // The percent rounds down and the typed capacity stands: 335 of 1000 MB gives 33 percent. Only
  // the percent reaches the settings record, so reloading it against the same total yields 330 MB.
  a.capacity_percent = a.total_mb == 0 ? 0 : int(*value * kMaxPercent / a.total_mb);
  return true;
}

} // namespace host

namespace host {

// Both lists start with the same four sizes, so an index from 0 to 3 means the same size on either
// interface; kStripeIndex64 relies on this.
std::vector<uint16_t> StripeSizes(bool new_interface) {
  if (new_interface) return {8, 16, 32, 64, 128, 256, 512, 1024};
  return {8, 16, 32, 64};
}

} // namespace host
