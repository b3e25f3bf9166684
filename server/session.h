// The session loop of kivserv: framing of client requests on the client
// descriptor, one reply per request, the rights check of the command table,
// and the process's start against kivdrvd.
#pragma once

#include <span>

#include "server/command_table.h"
#include "server/connection.h"

namespace kivserv {

// Reads one request into the connection's buffer. Returns its length (16 to
// 32768), 0 at end of file (or after a reply could not be written), -1 on
// a read error. Malformed requests are answered here with a 16-byte reply
// and the next request is read:
//   0xF1D1  kh_Length below 16 (once 16 bytes are in), or more bytes
//           arrived than kh_Length says (the extra bytes are dropped)
//   0xF1D0  kh_Length above 32768; the announced remainder is read and dropped
int readcmd(Connection &conn);

// Sets bit 7 of kh_Cmd and kh_Length = length, and writes the first length
// bytes of the buffer to the client in one write (going on after a partial
// write or EINTR). Returns true; false when the write failed (the caller
// then ends the connection with exit status 0).
bool send_ack(Connection &conn, uint32_t length);

// Serves requests until the connection ends: before sign-on only what the
// table allows unsigned, afterwards every command with its rights. Returns
// the process's exit status: 2 for a read error before sign-on, else 0.
// Closes the client descriptor and the driver connection before it returns.
int serve(Connection &conn, std::span<const CommandEntry> table = command_table());

// The whole process: opens the driver connection (returns 0 without a
// reply when it cannot be opened), sends the start-up bus scan and reads
// the driver version, then serves client_fd. Returns the exit status.
int kivserv_main(const ServerConfig &config, int client_fd);

} // namespace kivserv
