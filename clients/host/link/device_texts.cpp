/*
 * Gives the host dialogs their wording and numbers for device codes. All but the device type names
 * are passed straight to clients/common, so a change there shows here too.
 */
#include "clients/host/link/device_texts.h"

#include "clients/common/engine/device_texts.h"

namespace host {

// The codes both clients read alike are decoded in clients/common.
const char *BusTypeName(uint8_t code) { return common::BusTypeName(code); }

std::string MemoryTypeName(uint8_t code) { return common::MemoryTypeName(code); }

int SyncRateFromCode(uint8_t code) { return common::TransferRateMHz(code); }

int TransferRateFromCode(uint8_t code) { return common::NegotiatedTransferRate(code); }

int BusWidthFromFlags(uint8_t flags) { return common::InquiryBusWidth(flags); }

// The results are string literals, so callers never free them; an unlisted code such as 2 gives
// "Others".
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

std::string FormatBusWidth(int bits) { return common::FormatBusWidth(bits); }

} // namespace host
