// The assisted pages' rules without windows: which answers a page offers
// for the mode and the unconfigured drives, what it fixes, the texts of
// the RAID level choices, and the Logical Drives page's limits and its two
// capacity boxes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "clients/san/engine/wizard_modes.h"

namespace san {

// The Fault Tolerance page's radio pairs on activation.
struct FaultTolEnables {
  bool fault_tolerance = true;
  bool hot_spare = true;
};
FaultTolEnables FaultTolOnActivation(int mode, int unconfigured);

// The RAID Level page on activation: the answer it shows, whether its
// radios stay enabled, and the four texts (414, 1706, 415, 416).
struct RaidLevelView {
  int answer = kAnswerFirst;
  bool enabled = true;
  std::array<std::string, 4> texts;
};
RaidLevelView RaidLevelOnActivation(int mode, const AssistAnswers &answers);

// The Logical Drives page's count limits for the mode.
struct CountLimits {
  int low = 1;
  int high = 8;
};
CountLimits LogicalDriveLimits(int mode, int max_logical_drives, int controller_logical_drives, int unconfigured);
// The range message of a count outside the limits.
std::string CountRangeMessage(const CountLimits &limits);

// A typed percent: the answers take it (and the MB that follows) when it
// is a number of at most 100; else the percent to put back.
// Returns the text each box shows afterwards: {percent, MB}.
struct CapacityBoxes {
  std::string percent;
  std::string mb;
};
CapacityBoxes PercentTyped(AssistAnswers &answers, const std::string &text);
// A typed MB: the answers take it when it is a number not above the
// available capacity (the percent follows; 0 with nothing available).
CapacityBoxes MegabytesTyped(AssistAnswers &answers, const std::string &text);

} // namespace san
