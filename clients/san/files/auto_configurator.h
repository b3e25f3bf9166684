// CAutoConfigurator: a whole configuration for the current controller from
// the rule that the rules file "autoconfig.dat" gives for the number of
// usable disks: drive groups of so many drives, the logical drives on each
// (RAID level, cache policy, stripe size, size) and hot spares.
//
// One object serves one run: construct, Run, read GetErrorText when Run
// is false. The run surveys the engine's device records, reads and parses
// the rule, checks it against the controller's limits and plans it into
// the engine's working ConfigModel, the wizard's stripe size and the LUN
// map an opened configuration brings (FileLunMap). It never talks to the
// controller.
//
// The rule language, the parser and the checks are in auto_rule_parser.cpp;
// the rules file, its defaults and the error texts in auto_rules_file.cpp;
// the disk survey and the planner in auto_planner.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "clients/san/link/controller_description.h"

namespace san {

class ConfigEngine;

// Error codes; GetErrorText gives their texts.
enum AutoConfigError : int {
  kAutoOk = 0,
  kAutoNoDisks = 1,
  kAutoFileNotFound = 2,
  kAutoValueMissing = 3,
  kAutoNotWriteable = 4,
  kAutoFlagIllegal = 5,
  kAutoDiskKeyMissing = 6,
  kAutoTooManyLogicalDrives = 7,
  kAutoTooManyGroupsDefined = 8,
  kAutoMissingDriveCount = 9,
  kAutoMixedGrouping = 10,
  kAutoMissingGroupStart = 11,
  kAutoMissingGroupEnd = 12,
  kAutoMissingTerminator = 13,
  kAutoStripeSyntax = 14,
  kAutoMissingWhiteSpace = 15,
  kAutoUnknownCachePolicy = 16,
  kAutoUnknownRaidLevel = 17,
  kAutoSizeSyntax = 18,
  kAutoMultiplierSyntax = 19,
  kAutoMultiplierRange = 20,
  kAutoTooManyDisks = 21,
  kAutoTooManyLogicalDisks = 22,
  kAutoTooManyGroups = 23,
  kAutoIllegalRaidLevel = 24,
  kAutoIllegalStripeSize = 25,
  kAutoIllegalSize = 26,
  kAutoSpanningDisabled = 27,
  kAutoCapacityMismatch = 28,
};

inline constexpr int kAutoGroupCount = 64;   // drive groups of one rule
inline constexpr int kAutoDriveCount = 8;    // logical drives of one group
inline constexpr int kAutoSizeClasses = 32;  // distinct disk sizes
inline constexpr int kAutoMapChannels = 6;   // the disk map's channels
inline constexpr int kAutoMapTargets = 16;   // and targets per channel
inline constexpr uint32_t kAutoSmallestSizeMb = 8;
inline constexpr uint32_t kAutoLargestSizeMb = 2097151;

inline constexpr char kAutoRulesFileName[] = "autoconfig.dat";
inline constexpr char kAutoRulesSection[] = "AutoWizard";

// Group kinds.
inline constexpr uint8_t kAutoUnused = 0;
inline constexpr uint8_t kAutoArrayGroup = 1;
inline constexpr uint8_t kAutoSpareGroup = 2;

// RAID kinds of the rule language.
inline constexpr uint32_t kAutoR0 = 1, kAutoR1 = 2, kAutoR3 = 3, kAutoR5 = 4, kAutoR0Plus1 = 5, kAutoJbod = 6;
// Cache policies.
inline constexpr uint32_t kAutoWriteBack = 1, kAutoWriteThrough = 2;

// Size classes of a group: every logical drive sized, some, none.
inline constexpr uint8_t kAutoAllSized = 1, kAutoMixedSized = 2, kAutoNoneSized = 3;

// Disk-map entry bits; bits 0-4 the disk's size class.
inline constexpr uint8_t kAutoDiskUsable = 0x80;
inline constexpr uint8_t kAutoDiskSpare = 0x40;
inline constexpr uint8_t kAutoDiskMember = 0x20;
inline constexpr uint8_t kAutoDiskTaken = 0xE0;
inline constexpr uint8_t kAutoDiskClass = 0x1F;

// One logical drive of a rule.
struct AutoDriveRule {
  uint8_t defined = 0;
  uint8_t number = 0;     // assigned by CheckRules
  uint8_t size_given = 0;
  uint32_t size_mb = 0;
  uint32_t raid_kind = 0;    // kAutoR0 .. kAutoJbod
  uint32_t cache_policy = 0; // kAutoWriteBack, kAutoWriteThrough
  uint32_t stripe_kb = 0;
  uint32_t raw_mb = 0;       // planner: raw size on the group's drives
  uint32_t per_drive_mb = 0; // planner: its piece of each drive
  bool operator==(const AutoDriveRule &) const = default;
};

// One drive group (or the spares) of a rule.
struct AutoGroupRule {
  uint8_t kind = kAutoUnused;
  uint8_t group_start = 0; // the group opened a "G(" block
  uint8_t size_class = 0;  // planner: kAutoAllSized .. kAutoNoneSized
  uint32_t drive_count = 0;     // drives of one disk array: data drives plus the "+p" drives
  uint32_t span_multiplier = 1; // disk arrays each logical drive spans
  uint32_t total_drives = 0;    // drive_count x span_multiplier
  uint64_t sized_raw_mb = 0;    // planner: raw sizes of the sized logical drives
  uint32_t logical_drive_count = 0;
  uint64_t per_drive_mb = 0;    // planner: what each drive must hold
  uint32_t smallest_drive_mb = 0; // planner: the smallest drive taken
  std::array<AutoDriveRule, kAutoDriveCount> drives{};
  bool operator==(const AutoGroupRule &) const = default;
};

// What the run reads besides the engine.
struct AutoConfigSetup {
  std::string rules_file;                      // "autoconfig.dat" in the client's data folder
  bool span_enabled = false;                   // "ENABLE_SYSTEM_DRIVE_SPAN" (ClientSettings::span_enabled)
  std::array<uint16_t, 4> stripe_sizes = kStripeSizeTable; // the connection's m_StripeSizes (KB)
};

// The rules file's path in the client's data folder.
std::string AutoConfigRulesPath(const std::string &data_folder);

class CAutoConfigurator {
public:
  CAutoConfigurator(ConfigEngine &engine, AutoConfigSetup setup);

  // Clears the error, disk key and value offset, then CollectDisks,
  // ReadRules, ParseRule, CheckRules and PlanConfiguration, stopping at
  // the first that fails. true when all succeed; else the error code says
  // why and the working model may hold part of a plan.
  bool Run();

  // The rules file: the three flags, then SelectRule. false with errors
  // 2 (no file), 3 (a value missing or empty, no keys), 5 (a flag not
  // 1/0/true/false) or 6 (no rule key from 1 to the available disks).
  bool ReadRules();
  // The rule for the available disks: the largest decimal key from 1 to
  // the available disks. false with error 3 or 6.
  bool SelectRule();
  // One value of the rules file; error 3 when it is missing or empty.
  bool ReadRuleValue(std::string_view section, std::string_view key, std::string &value);
  // "1"/"true" 1, "0"/"false" 0, in any case; else error 5.
  bool ParseFlag(std::string_view text, int &flag);
  // The rule text into the group records; errors 7-20, 23 and 27, with
  // the value offset where parsing stopped.
  bool ParseRule();
  // Checks the parsed rule against the controller and numbers the logical
  // drives; errors 21, 22, 24, 25 and 26.
  bool CheckRules();
  // Writes the three flags and the default rules; error 4 on the first
  // write that fails.
  bool WriteDefaultRules();
  // The text of the current error code, with the rules file's name.
  std::string GetErrorText() const;

  // The planner's steps (auto_planner.cpp).
  // Surveys the engine's device records into the working model, the
  // available disks, the size classes and the disk map; error 1 when no
  // disk is usable.
  bool CollectDisks();
  // Plans the checked rule into the working model; errors 21 and 28.
  bool PlanConfiguration();

  int ErrorCode() const { return error_; }
  const std::string &ErrorKey() const { return error_key_; }
  int DiskKey() const { return disk_key_; }
  int ValueOffset() const { return value_offset_; }
  int SparesBestFit() const { return spares_best_fit_; }
  int LogDriveChannelBalanced() const { return channel_balanced_; }
  int LunMappingSequential() const { return lun_sequential_; }
  const std::array<AutoGroupRule, kAutoGroupCount> &Groups() const { return groups_; }
  // The rule text and the usable disks, which ReadRules and CollectDisks
  // set; callers that parse a rule of their own set them too.
  std::string &RuleText() { return rule_text_; }
  const std::string &RuleText() const { return rule_text_; }
  uint32_t &AvailableDisks() { return available_; }
  uint32_t AvailableDisks() const { return available_; }
  const std::array<uint32_t, kAutoSizeClasses> &ClassSizes() const { return class_size_; }
  const std::array<uint32_t, kAutoSizeClasses> &ClassCounts() const { return class_count_; }
  uint8_t DiskMapEntry(int channel, int target) const { return disk_map_[channel][target]; }

private:
  bool Fail(int code) {
    error_ = code;
    return false;
  }
  bool Fail(int code, uint64_t argument1, uint64_t argument2 = 0) {
    argument1_ = argument1;
    argument2_ = argument2;
    return Fail(code);
  }

  // Planner steps.
  bool TotalRequests();
  int LargestAvailableClass() const;
  void TakeSpare();
  bool AllocateDrives(AutoGroupRule &group);
  bool FindBestFitDisk(uint64_t requirement, int start_channel, int &channel, int &target) const;
  bool SizeLogicalDrives(AutoGroupRule &group);
  void WriteModelDrives(const AutoGroupRule &group);
  // The engine's device index of a disk-map place.
  uint16_t DeviceAt(int channel, int target) const;

  ConfigEngine &engine_;
  AutoConfigSetup setup_;

  std::string error_key_;
  int disk_key_ = 0;
  int value_offset_ = 0;
  uint64_t argument1_ = 0, argument2_ = 0;
  int spares_best_fit_ = 0, channel_balanced_ = 0, lun_sequential_ = 0;
  int selected_key_ = 0;
  std::string rule_text_;
  std::array<AutoGroupRule, kAutoGroupCount> groups_{};
  uint32_t available_ = 0;
  uint64_t requested_spares_ = 0, requested_array_drives_ = 0, leftover_ = 0;
  std::array<uint32_t, kAutoSizeClasses> class_count_{};
  std::array<uint32_t, kAutoSizeClasses> class_size_{}; // MB, ascending
  std::array<std::array<uint8_t, kAutoMapTargets>, kAutoMapChannels> disk_map_{};
  int error_ = kAutoOk;
};

} // namespace san
