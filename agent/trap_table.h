// The trap table: every driver event code with its trap class, which says
// which parts of the event's address its trap (and its a9 row) carries;
// and the trap of one event.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "agent/agent_services.h"
#include "agent/ber.h"

namespace agent {

struct TrapRow {
  uint32_t code;
  uint8_t trap_class;   // 0 to 16
};

// The 253 rows, sorted by code.
std::span<const TrapRow> trap_table();

// The class of an event code, or -1 when the table has no row for it.
int trap_class(uint32_t code);

// One event as the driver's 32-byte event record gives it.
struct DriverEvent {
  uint32_t sequence = 0;   // word 4
  uint32_t code = 0;       // word 8
  uint32_t time = 0;       // word 12, already converted to host time
  uint8_t address[4] = {}; // bytes 16-19: controller, channel, target, LUN or logical drive
};

// Decodes a 32-byte event record (false when shorter).
bool decode_event(std::span<const uint8_t> record, DriverEvent &event);

// The var-binds of an event's trap, in the class's order; each names an a9
// column (a9_prefix, the 12-sub-identifier table prefix, and the column)
// and carries an INTEGER. Empty for a code without a row.
std::vector<VarBind> trap_varbinds(const Oid &a9_prefix, const DriverEvent &event);

// Sends the event's trap: enterpriseSpecific, the code as specific trap.
// An event without a row sends nothing (true: nothing was due). false when
// a due trap could not be sent.
bool send_event_trap(TrapSender &traps, const Oid &a9_prefix, const DriverEvent &event);

} // namespace agent
