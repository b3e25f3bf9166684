// Controller model names by controller type code (byte 74 of the
// controller information record). One table serves kivdrvd's controller
// table and the IPC library's model-name lookup, so both show the same
// names. The names are the suite's own product names.
//
// Type codes: 1 and 8 (first and second generation of internal
// controllers), 16-27 (internal models), 80 (an internal bridge model),
// 96-109 (external models), 129-195 (host adapters; bit 7 set).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace proto {

inline constexpr size_t kModelNameWidth = 16; // blank-padded width in controller records

struct ControllerModel {
  uint8_t type;
  std::string_view name; // at most kModelNameWidth characters, no padding
};

// The 77 known models, in ascending type order.
std::span<const ControllerModel> controller_models();

// The model name of a type code, or nullopt for a type without a row.
std::optional<std::string_view> controller_model_name(uint32_t type);

} // namespace proto
