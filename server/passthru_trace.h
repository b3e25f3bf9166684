// The trace of the pass-through handlers (options "-l", "-L"): a 10-byte
// summary of each controller command, written to the debug log with hex
// dumps of the data that goes out and comes back.
//
// Summary: byte 0 = 0x20 (old interface) or 0x22 (new interface), byte 2 =
// the opcode or sub-opcode, bytes 7-8 = the data length (high byte first),
// and a few address or parameter bytes chosen by opcode.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kivserv {

using TraceSummary = std::array<uint8_t, 10>;

// An old-interface command: opcode, command bytes 2-7 and command byte 12.
TraceSummary old_command_summary(uint8_t opcode, std::span<const uint8_t, 6> bytes2to7, uint8_t byte12,
                                 uint32_t data_length);
// A new-interface command block (32 bytes; sub-opcode in block byte 21).
TraceSummary new_command_summary(std::span<const uint8_t, 32> block, uint32_t data_length);

// "CDB = " and the ten bytes each as "%02x ", then "  ctl = %2d\n".
void trace_summary(const TraceSummary &summary, uint8_t controller);
// "Status = %x\n".
void trace_status(uint32_t status);
// A hex dump of data (nothing for none).
void trace_data(std::span<const uint8_t> data);

} // namespace kivserv
