// Pages the simulated controllers answer, rendered from the model.
#pragma once

#include "sim/model.h"

#include <cstdint>
#include <vector>

namespace sim {

inline constexpr size_t kInfoPageSize = 1024, kLogicalPageSize = 256, kPhysicalPageSize = 512,
                        kInquirySize = 96, kParameterSize = 128, kEnvPageSize = 4096, kHealthPageSize = 128,
                        kEventPageSize = 64, kStatsPageSize = 64;

// Controller information (sub-opcode 1), with the scenario's raw overrides.
std::vector<uint8_t> controllerInfoPage(const Controller &c, uint64_t nowMs);
// Logical device information (sub-opcode 3) with operation flags and positions.
std::vector<uint8_t> logicalDrivePage(const Unit &unit, const LogicalDrive &d, uint64_t nowMs);
// Physical device information (sub-opcode 5).
std::vector<uint8_t> physicalDevicePage(const Device &d);
// Standard inquiry data (SPC) of a controller's SCSI generic path.
std::vector<uint8_t> controllerInquiry(const Controller &c);
// Standard inquiry data of a device behind a controller.
std::vector<uint8_t> deviceInquiry(const Device &d);

// Writes text into a fixed field, blank-padded (SPC inquiry fields).
void putBlankPadded(std::vector<uint8_t> &page, size_t offset, const std::string &text, size_t width);

} // namespace sim
