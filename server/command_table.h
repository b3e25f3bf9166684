// The table of client commands: for each code its name, the right it needs
// and its handler. The rights decision of the session loop is made here and
// nowhere else; rules that depend on a pass-through request's own fields
// (data to the device, reading sub-opcodes) stay in those handlers.
#pragma once

#include <cstdint>
#include <span>

#include "server/connection.h"

namespace kivserv {

// A handler reads the request in the connection's buffer, builds the reply
// in place (fields and kh_Status) and returns the reply length; the loop
// then sends it.
using Handler = uint32_t (*)(Connection &);

enum class Right : uint8_t {
  kBeforeSignOn, // S: served before sign-on too
  kSignedOn,     // -: any signed-on user
  kAdmin,        // A: the administrator right (else 0xF080, before any driver request)
};

struct CommandEntry {
  uint8_t code;
  const char *name;
  Right right;
  // For an S entry that serves only some requests of its code before
  // sign-on: true when this request may run unsigned. Null: every request.
  bool (*serves_unsigned)(const Connection &);
  Handler handler;
};

// The suite's table: codes 1 to 49, entry i for code i + 1.
std::span<const CommandEntry> command_table();

// The entry of code in table, or null when the code is not a command.
const CommandEntry *find_command(std::span<const CommandEntry> table, uint8_t code);

// Whether the connection may run this request now. Returns 0 when it may;
// otherwise the status of the refusal:
//   0xF09C  not signed on and not served before sign-on (also any non-command code)
//   0xF220  signed on, and the code is not a command
//   0xF080  signed on without the administrator right, for an A entry
uint16_t check_rights(const CommandEntry *entry, const Connection &conn);

// Stand-in for a handler that is not built yet: 0xF220, 16-byte reply.
uint32_t handler_not_built(Connection &conn);

// Sets kh_Status and returns 16: the bare status reply.
uint32_t status_reply(Connection &conn, uint16_t status);

} // namespace kivserv
