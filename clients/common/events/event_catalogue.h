// The built-in event catalogue that both clients compile in: 253 event
// definitions in ascending code order (user event id = code, alarm words
// 0), then the end entry (code -1, "Unknown", priority 0).
#pragma once

#include <array>
#include <cstddef>

#include "clients/common/events/event_definition.h"

namespace common {

constexpr size_t kCatalogueEvents = 253;
constexpr size_t kCatalogueSize = kCatalogueEvents + 1; // with the end entry

// DefaultEventDefinitions: built on first use, never changed.
const std::array<CEventDefinition, kCatalogueSize> &DefaultEventDefinitions();

// The catalogue entry of code: the first with that code, else the end entry.
const CEventDefinition &CatalogueEntry(int32_t code);

} // namespace common
