// rukcl's working event table: 512 definitions, filled once from the
// built-in catalogue before the event listener starts and only read
// afterwards (so no lock guards it).
#pragma once

#include <array>
#include <cstdint>

#include "clients/common/events/event_definition.h"

namespace san {

constexpr size_t kEventTableSize = 512;

// EventDefinitionTable: every entry default-constructed (code -1) until
// InitEventTable.
std::array<common::CEventDefinition, kEventTableSize> &EventDefinitionTable();

// InitEventTable: copies the catalogue in (entries 0-252 the events, 253
// the end entry, the rest free) and sets the six use-global bits of every
// entry.
void InitEventTable();

// FindEventDefinition: the entry of code, or the end entry for an unknown
// code.
const common::CEventDefinition &FindEventDefinition(int32_t code);

// EventCodeFromUserId: the code of the first of the 512 entries with the
// user event id (-1 for a free entry), 0xFFFF when none has it.
int32_t EventCodeFromUserId(uint32_t user_event_id);

} // namespace san
