// The statistics settings file (".ksf"): the sample period and the item
// list of the Settings page, little-endian, no padding:
//   u16 title length, the title "Statistics Settings File." (no NUL),
//   u32 sample period in seconds, u16 item count, then per item:
//   u16 selector count S, S selectors of 3 bytes (address, target,
//   logical), u16 name length M, the name (no NUL), colour index, pen
//   style, operation, item kind, item flags (one byte each).
// Nothing else of an item (pen, samples, Graph Options fields, values) is
// kept: a loaded item starts with its defaults.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "clients/host/statistics/stat_item.h"

namespace host {

inline constexpr char kSettingsFileTitle[] = "Statistics Settings File.";
inline constexpr char kSettingsExtension[] = "ksf";
inline constexpr char kSettingsFilter[] = "Settings Files (*.ksf) |*.ksf|All Files (*.*)|*.*||";
inline constexpr char kSettingsOpenFailedText[] = "Could not open the file to save settings.";
inline constexpr char kSettingsNeverSavedText[] = "Settings was never saved.";
inline constexpr char kNotSettingsText[] =
    "This file doesn't contain Performance Settings data. Select correct file.";

// The sample period a file may carry, in seconds.
inline constexpr uint32_t kFileMinPeriod = 1, kFileMaxPeriod = 600;
// The colour table's last index and the pen styles the line-style combo offers.
inline constexpr uint8_t kLastColourIndex = 12;
inline constexpr uint8_t kPenStyles[] = {0, 6, 1, 2, 3, 4};
bool IsPenStyle(uint8_t style);

using StatItemList = std::vector<std::unique_ptr<StatItem>>;

struct StatisticsSettings {
  uint32_t periodSeconds = 1;
  StatItemList items;
};

// The file's bytes for period and items, in list order. Item counts,
// selector counts and name lengths above 65535 cannot be written: the
// caller's lists never reach them (nullopt).
std::optional<std::string> EncodeStatisticsSettings(uint32_t periodSeconds, const StatItemList &items);

// The settings of a file's bytes, checked whole before anything is made:
// every length inside the bytes (checked before it is trusted), the title,
// a period of 1-600, colours 0-12, a known pen style, operations 0-10.
// nullopt when any check fails. Bytes after the last item are ignored.
std::optional<StatisticsSettings> DecodeStatisticsSettings(std::span<const uint8_t> bytes);

enum class SettingsFileResult {
  kDone,
  kCannotOpen,  // save: the file could not be made; open: not there or unreadable
  kWriteFailed, // save: the bytes were not all written; the old file is kept
  kNotSettings, // open: not a settings file (a check failed)
};

// Writes path through a temporary file beside it that replaces it when
// whole, so a failure keeps the old file.
SettingsFileResult SaveStatisticsSettings(const std::string &path, uint32_t periodSeconds, const StatItemList &items);
// Reads path without waiting on it; out is set only on kDone. kCannotOpen
// when it cannot be opened or read, kNotSettings for a file that is no
// regular file (a FIFO, a device), is too large or fails the decode.
SettingsFileResult OpenStatisticsSettings(const std::string &path, StatisticsSettings &out);

} // namespace host
