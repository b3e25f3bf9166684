// The assisted and automatic configuration's answers without the pages:
// the answers each step page holds (radio indices, counts, capacities),
// their defaults per wizard mode, the settings record built from them, the
// RAID code they choose, the background-initialisation rule, the count
// range of the Logical Drives page, and its percent and capacity edits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clients/host/engine/config_engine.h"

namespace host {

// AssistSettings is the engine's AutoConfigSettings (its wizard field is
// the initialise answer).
using AssistSettings = AutoConfigSettings;

// The pages' answers; index 0 is the first radio button ("Yes", write
// back, the first choice).
struct AssistAnswers {
  int free_drives = 0;
  // CFaultTol.
  int fault_tolerance_index = -1;
  int hot_spare_index = -1;
  // COptimizePage.
  int raid_index = -1;
  // CLogDrvPage (capacities in MB).
  int logical_drives = 0;
  int initialise_index = 0;
  int capacity_percent = 0;
  uint64_t total_mb = 0;
  uint64_t capacity_mb = 0;
  // COptimize1Page.
  int write_cache_index = -1;
  int stripe_index = 0;
  int cache_line_index = 0;
  bool operator==(const AssistAnswers &) const = default;
};

// What LoadAssistDefaults and the mode set-up read of the controller.
struct AssistContext {
  int mode = 0;
  int free_drives = 0;           // CountUnusedDrives
  uint64_t unused_mb = 0;        // GetUnusedDriveCapacity in MB
  uint64_t add_capacity_mb = 0;  // GetAddCapacity
  uint64_t expansion_mb = 0;     // the expansion record's capacity in MB
  int max_logical_drives = 8;
  int current_logical_drives = 0; // the controller's
  int stripe_index = 0;           // the engine's default stripe and cache-line choice
  int cache_line_index = 0;
  bool background_init_support = false;
  int firmware_number = 0;
};

// The assisted RAID code: with fault tolerance 5 (RAID index 0) or 1;
// without 0 (RAID index 0) or 7 (JBOD).
int AssistedRaidCode(int fault_tolerance_index, int raid_index);

// BackgroundInitApplies: the controller initialises raid in the
// background: supported, firmware 4.05 (1029) or later, not RAID 0 or
// JBOD, and at exactly 1029 not RAID 1 or 0+1.
bool BackgroundInitApplies(bool support, int firmware_number, int raid);

// PlannerKindForMode: the BuildAutomaticConfiguration kind of a mode (5
// assisted new, 6 assisted add, 8 automatic new, 9 automatic add); 0 for
// other modes (expansion plans nothing new).
int PlannerKindForMode(int mode);

// LoadAssistDefaults with the mode's set-up after it: the answers from the
// remembered settings (whose count is lowered to the maximum) and the
// controller, then the mode's own values.
AssistAnswers LoadAssistDefaults(AssistSettings &remembered, const AssistContext &c);

// GetAssistSettings: the settings record the answers give.
AssistSettings GetAssistSettings(const AssistAnswers &a);

// RememberAssistSettings: the answers of mode's pages become the
// remembered ones (Apply, Details), except that the expansion modes (7,
// 10) keep the remembered logical-drive count.
void RememberAssistSettings(AssistSettings &remembered, const AssistAnswers &a, int mode);

// The Logical Drives page's count range by mode; live: the live model's
// logical drives (firmware newer than 6.09) or the controller's.
struct CountRange {
  int minimum = 1, maximum = 1;
};
CountRange LogicalDriveCountRange(int mode, bool newer609, int free_drives, int max_logical_drives, int live);

// The Logical Drives page's leaving check: nullopt when the count and
// percent are in range, else the message that keeps the page.
std::optional<std::string> CheckLogicalDriveAnswers(const AssistAnswers &a, const CountRange &range);

// The percent edit's text typed: a whole number up to 100 is taken and
// sets the capacity; false puts the previous percent back.
bool TypePercent(AssistAnswers &a, const std::string &text);
// The capacity edit's text typed: a whole number up to the total is taken
// and sets the percent (0 with a total of 0); false puts the previous
// capacity back.
bool TypeCapacity(AssistAnswers &a, const std::string &text);

} // namespace host

namespace host {

// The controller's stripe sizes in KB (8 on the new interface, 4
// otherwise) and the cache-line choices (8, 64).
std::vector<uint16_t> StripeSizes(bool new_interface);
inline constexpr uint16_t kCacheLineChoices[] = {8, 64};
// The stripe index of 64 KB, the first choice when nothing else is known.
inline constexpr int kStripeIndex64 = 3;

} // namespace host
