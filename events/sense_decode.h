// SCSI texts and a request-sense decoder. The event logger carries them;
// nothing calls them yet.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace kivev {

// Operation code to command name (43 codes); any other gives "%02X".
std::string scsi_cmdname(uint8_t opcode);
// The 16 sense keys (SPC-3 table 27) in short words; only the low 4 bits
// are used.
std::string scsi_sensekeyname(uint8_t key);
// Additional sense code x 256 + qualifier to text: the SCSI-2 assignments
// and the controller's own 0x8001-0x800C; any other gives "%04X".
std::string scsi_ascname(uint16_t asc_ascq);

struct SenseBlock {
  unsigned length = 0;              // sense bytes the device returned
  uint8_t opcode = 0;               // the SCSI command that got them
  std::span<const uint8_t> sense;   // the sense bytes as held
};

// Writes "SCSICMD=<name>, " and the decoded sense data. Only bytes within
// both the sense length and the bytes held are read; others count as 0.
// Returns -1 with "REQUEST SENSE did not get data" (length 0) or "not
// enough sense information" (length 3 or less); 1 after the raw bytes when
// a length up to 17 carries a response code outside 0x70-0x7F; else 0
// after the sense key, ASC, ASCQ and the ILI and end-of-medium flags.
int decode_sense(FILE *out, const SenseBlock &block);

} // namespace kivev
