// The texts kiv2cl's device and controller information dialogs make of
// the codes in kivserv's replies: bus and memory kinds, transfer rates,
// bus widths and SCSI device types.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// 1 "EISA", 2 "MCA", 3 "PCI", 4 "VESA", 5 "ISA", 6 "SCSI", else "".
const char *BusTypeName(uint8_t code);
// Bits 5-7: 0x80 "ECC", 0x40 "PAR"; bits 0-4: 1 "DRAM", 2 "EDRAM", 3
// "EDO", 4 "SDRAM"; both: "<prefix>/<type>", else the one present.
std::string MemoryTypeName(uint8_t code);
// MHz by code & 0x1C: 0x08 8, 0x0C 10, 0x10 20, 0x14 40, 0x18 80, 0x1C
// 160, anything else 5.
int SyncRateFromCode(uint8_t code);
// SyncRateFromCode shifted left by bits 0-1 (MB/s).
int TransferRateFromCode(uint8_t code);
// Inquiry flags: bit 6 32, bit 5 16, else 8.
int BusWidthFromFlags(uint8_t flags);
// 0 "Disk", 1 "Tape", 3 "Processor", 5 "CDROM", 12 "Array Controller
// (RAID)", 13 "Enclosure", 199 or 204 "Host", else "Others".
const char *DeviceTypeName(uint8_t type);
// 8 "8 Bits(Narrow)", 16 "16 Bits(Wide)", else "<n> Bits".
std::string FormatBusWidth(int bits);

} // namespace host
