// The request dispatcher `kivioctl`: one handler slot per driver request
// code (the table in dispatcher.cpp). A code without a slot, or whose slot is
// still empty, is answered with 0xF224.
//
// Adding a handler: write `uint32_t my_handler(kiv::Request &req)` in your
// module, declare it in your module's header, and put it in the code's slot
// of kSlots in dispatcher.cpp.
#pragma once

#include <cstdint>
#include <span>

namespace kiv {

// What a handler gets. All spans point into the connection's message buffer.
struct Request {
  uint32_t code = 0;
  // The argument record, its size taken from the code. Word 0 is cleared
  // before the handler runs. Bytes that did not arrive read as zero.
  std::span<uint8_t> record;
  // Data-carrying codes whose data-pointer field is not 0: the data-length
  // bytes that arrived behind the record (the length is checked against what
  // arrived before the handler runs). Empty for every other request.
  std::span<uint8_t> data;
  // Everything behind the record that a reply may carry. A handler that
  // returns more data than it got (a trace page) writes it here, at the
  // start, and puts its length where its record says; the IPC server sends
  // it back (capped at 16364 payload bytes).
  std::span<uint8_t> room;
};

// A handler returns its status (0 or a 0xF0xx-0xF2xx code). The dispatcher
// puts a nonzero status into record word 0 unless the handler left a
// nonzero word 0 of its own there.
using Handler = uint32_t (*)(Request &req);

// Clears record word 0, logs the request, runs the code's handler and
// returns its status (0xF224 for a code without a handler). `context` is
// always 0.
uint32_t kivioctl(uint32_t context, Request &req);

// The daemon's name of a code ("QRCIOC_BUSCAN", ...), "UNKNOWN" for codes
// without a name (0x60104432 and 0x61004400 among them).
const char *qrc_name(uint32_t code);

// The in-process way to issue a request: copies the record (size from the
// code) in when the code has the copy-in bit, runs kivioctl, copies it back
// when it has the copy-out bit, counts the request in tka_Requests. Returns
// 0; the result is in record word 0. No data travels this way.
uint32_t kiv_local_ioctl(uint32_t code, void *record);

} // namespace kiv
