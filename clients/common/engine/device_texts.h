// The texts both clients' device and controller information dialogs make
// of the codes in kivserv's replies: bus and memory kinds, transfer rates,
// bus widths and a dead drive's failure cause.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace common {

// 1 "EISA", 2 "MCA", 3 "PCI", 4 "VESA", 5 "ISA", 6 "SCSI", else "".
const char *BusTypeName(uint8_t code);
// Bits 5-7: 0x80 "ECC", 0x40 "PAR"; bits 0-4: 1 "DRAM", 2 "EDRAM", 3
// "EDO", 4 "SDRAM"; both: "<prefix>/<type>", else the one present.
std::string MemoryTypeName(uint8_t code);
// MHz by code & 0x1C: 0x08 8, 0x0C 10, 0x10 20, 0x14 40, 0x18 80, 0x1C
// 160, anything else 5.
int TransferRateMHz(uint16_t code);
// TransferRateMHz shifted left by the width code in bits 0-1 (x1, x2, x4).
int NegotiatedTransferRate(uint16_t code);
// Inquiry capability bits: bit 6 32, bit 5 16, else 8.
int InquiryBusWidth(uint8_t flags);
// 8 "8 Bits(Narrow)", 16 "16 Bits(Wide)", else "<n> Bits".
std::string FormatBusWidth(int bits);

// The failure-cause names of a dead drive, indexed by the cause byte, each
// blank-padded to 14 characters; bytes without a name hold "UnknownCode".
using FailureCauseTable = std::array<std::string, 256>;
const FailureCauseTable &FailureCauseNames();
// "%02x-%s": the cause byte in hex and its padded name.
std::string FormatFailureCause(uint8_t cause);

} // namespace common
