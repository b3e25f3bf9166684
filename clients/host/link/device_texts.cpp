#include "clients/host/link/device_texts.h"

namespace host {

const char *BusTypeName(uint8_t code) {
  switch (code) {
  case 1: return "EISA";
  case 2: return "MCA";
  case 3: return "PCI";
  case 4: return "VESA";
  case 5: return "ISA";
  case 6: return "SCSI";
  default: return "";
  }
}

std::string MemoryTypeName(uint8_t code) {
  const char *prefix = (code & 0x80) ? "ECC" : (code & 0x40) ? "PAR" : "";
  const char *type = "";
  switch (code & 0x1F) {
  case 1: type = "DRAM"; break;
  case 2: type = "EDRAM"; break;
  case 3: type = "EDO"; break;
  case 4: type = "SDRAM"; break;
  default: break;
  }
  if (*prefix && *type) return std::string(prefix) + "/" + type;
  return std::string(prefix) + type;
}

int SyncRateFromCode(uint8_t code) {
  switch (code & 0x1C) {
  case 0x08: return 8;
  case 0x0C: return 10;
  case 0x10: return 20;
  case 0x14: return 40;
  case 0x18: return 80;
  case 0x1C: return 160;
  default: return 5;
  }
}

int TransferRateFromCode(uint8_t code) { return SyncRateFromCode(code) << (code & 3); }

int BusWidthFromFlags(uint8_t flags) { return (flags & 0x40) ? 32 : (flags & 0x20) ? 16 : 8; }

const char *DeviceTypeName(uint8_t type) {
  switch (type) {
  case 0: return "Disk";
  case 1: return "Tape";
  case 3: return "Processor";
  case 5: return "CDROM";
  case 12: return "Array Controller (RAID)";
  case 13: return "Enclosure";
  case 199:
  case 204: return "Host";
  default: return "Others";
  }
}

std::string FormatBusWidth(int bits) {
  if (bits == 8) return "8 Bits(Narrow)";
  if (bits == 16) return "16 Bits(Wide)";
  return std::to_string(bits) + " Bits";
}

} // namespace host
