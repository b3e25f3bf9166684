// The controller log report of the "NVRAM Error Log" page's "Save File":
// a text file of the controller's data, its flash images, physical and
// logical drives with their arms, and every entry of its NVRAM error log.
// Reads that fail are written into the report as lines and the report
// goes on with the next section.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host {

class CServerConnection;

inline constexpr size_t kReportDescriptorSize = 352;

struct ControllerLogSources {
  CServerConnection *link = nullptr;
  uint8_t controller = 0;
  // The local date text of the platform's formatter, with its line end.
  std::string generated_on;
  // The controller's channels and targets per channel: the search steps to
  // the next channel at the last target and visits each place at most once.
  uint32_t channel_count = 0;
  uint32_t targets_per_channel = 16;
  // The logical drives the controller view keeps for the controller.
  uint32_t logical_count = 0;
  // A logical drive's arms: its spans, each (channel, target) members.
  std::function<std::vector<std::vector<std::pair<int, int>>>(int drive)> arms;
  // The flash descriptor (352 bytes); none when it cannot be read.
  std::function<std::optional<std::array<uint8_t, kReportDescriptorSize>>()> read_descriptor;
  std::string product_title, version;
};

// The whole report text.
std::string ControllerLogReport(const ControllerLogSources &s);

} // namespace host
