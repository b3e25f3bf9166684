/*
 * Decides what the assisted configuration pages offer and accept, from the wizard mode, the number
 * of drives and the answers so far. The activation functions return which choices are enabled or
 * preset, and the limits bound the number of logical drives. Only the two capacity functions
 * change the answers passed in; they keep percent and megabytes in step and return both as text
 * for the boxes.
 */
#include "clients/san/engine/assist_rules.h"

#include <charconv>

namespace san {
namespace {

// Both tables share one order, the long text of each choice and then the short ones, so
// RaidLevelOnActivation can copy either by index.
constexpr std::array<const char *, 4> kNoToleranceTexts = {
    "Data striping, no fault tolerance (RAID 0) improves performance by striping data across two or more physical "
    "devices.",
    "No data striping, no fault tolerance (JBOD) configures a single physical device on the controller.",
    "Data striping, no fault tolerance (RAID 0)", "No data striping, no fault tolerance (JBOD)"};
constexpr std::array<const char *, 4> kToleranceTexts = {
    "Parity error correction (RAID 5, RAID 3) optimizes capacity and performance and requires at least three "
    "devices.",
    "Fully redundant drives (RAID 1, RAID 0+1) offer high performance but reduces available capacity by one-half. "
    "RAID 1 is used if there are two available devices; RAID 0+1 if there are three or more.",
    "Parity error correction (RAID 5, RAID 3)", "Fully redundant drives (RAID 1, RAID 0+1)"};

bool AddOrExpand(int mode) { return mode == kWizardAssistedAdd || mode == kWizardAssistedExpand; }

// A whole unsigned decimal number, nothing else.
std::optional<uint32_t> Number(const std::string &text) {
  uint32_t value = 0;
  const char *end = text.data() + text.size();
  // Parsing must use up the whole text, so "12x", "-1", an empty box and a number above 32 bits
  // all give nullopt.
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || at != end) return std::nullopt;
  return value;
}

CapacityBoxes Shown(const AssistAnswers &a) { return {std::to_string(a.percent), std::to_string(a.chosen_mb)}; }

} // namespace

FaultTolEnables FaultTolOnActivation(int mode, int n) {
  FaultTolEnables e;
  if (AddOrExpand(mode)) {
    e.hot_spare = false;
  } else if (n <= 2) {
    e.hot_spare = false;
    e.fault_tolerance = n != 1;
  }
  return e;
}

RaidLevelView RaidLevelOnActivation(int mode, const AssistAnswers &a) {
  RaidLevelView v;
  v.answer = a.raid_choice;
  const bool tolerant = a.fault_tolerance == kAnswerFirst;
  const int n = a.unconfigured;
  // With fault tolerance chosen, two drives allow only the mirrored choice, and so do three when
  // one becomes the hot spare; the second answer is then preset and locked.
  if (mode != kWizardAssistedExpand &&
      ((a.hot_spare == kAnswerFirst && n == 3) || (tolerant && n == 2))) {
    v.answer = kAnswerSecond;
    v.enabled = false;
  }
  const auto &texts = tolerant ? kToleranceTexts : kNoToleranceTexts;
  for (size_t i = 0; i < texts.size(); ++i) v.texts[i] = texts[i];
  if (!tolerant) {
    if (AddOrExpand(mode)) {
      v.answer = kAnswerFirst;
      v.enabled = false;
    } else if (n == 1) {
      v.answer = kAnswerSecond;
      v.enabled = false;
    }
  }
  return v;
}

CountLimits LogicalDriveLimits(int mode, int max_logical_drives, int controller_logical_drives, int n) {
  // Tested before the mode, so a single drive gives exactly one logical drive even when expanding.
  if (n == 1) return {1, 1};
  if (mode == kWizardAssistedAdd) return {1, max_logical_drives - controller_logical_drives};
  if (mode == kWizardAssistedExpand) return {0, 1};
  return {1, max_logical_drives};
}

std::string CountRangeMessage(const CountLimits &l) {
  return "Please enter an integer between " + std::to_string(l.low) + " and " + std::to_string(l.high) + ".";
}

CapacityBoxes PercentTyped(AssistAnswers &a, const std::string &text) {
  const std::optional<uint32_t> value = Number(text);
  // Rejected text changes nothing, and the boxes go back to the last accepted values.
  if (!value || *value > 100) return Shown(a);
  a.percent = int(*value);
  // Multiplied in 64 bits before dividing, so large capacities do not overflow: 33 percent of 5000
  // MB is 1650.
  a.chosen_mb = uint32_t(uint64_t(a.available_mb) * *value / 100);
  return Shown(a);
}

// The typed megabytes are kept exactly and the percent is rounded down: 1000 of 3000 MB shows 33,
// while typing 33 percent would give 990 MB.
CapacityBoxes MegabytesTyped(AssistAnswers &a, const std::string &text) {
  const std::optional<uint32_t> value = Number(text);
  if (!value || *value > a.available_mb) return Shown(a);
  a.chosen_mb = *value;
  // Nothing available: only 0 passes, and the percent has no value; 0 shows.
  a.percent = a.available_mb ? int(uint64_t(*value) * 100 / a.available_mb) : 0;
  return Shown(a);
}

} // namespace san
