/*
 * Turns raw code bytes into short display texts and transfer figures. The bus, memory and width
 * functions decode their argument alone and keep no state, and codes they do not know fall to a
 * default instead of failing. Failure causes go through one 256-entry table, built on the first
 * request and then shared read-only, from which FormatFailureCause takes the name it joins to the
 * hex code.
 */
#include "clients/common/engine/device_texts.h"

#include <cstdio>
#include <initializer_list>

namespace common {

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
  // 0x80 is tested before 0x40, so a code with both reads as ECC; bit 5 is ignored. 0x84 gives
  // "ECC/SDRAM", 0x40 gives "PAR" and 0 gives an empty text.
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

int TransferRateMHz(uint16_t code) {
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

// 0x19 holds rate code 0x18 and width code 1, so 80 << 1 gives 160.
int NegotiatedTransferRate(uint16_t code) { return TransferRateMHz(code) << (code & 3); }

int InquiryBusWidth(uint8_t flags) { return (flags & 0x40) ? 32 : (flags & 0x20) ? 16 : 8; }

std::string FormatBusWidth(int bits) {
  if (bits == 8) return "8 Bits(Narrow)";
  if (bits == 16) return "16 Bits(Wide)";
  return std::to_string(bits) + " Bits";
}

namespace {

constexpr size_t kCauseNameWidth = 14;

// Names from first_code onwards, one code each.
void Place(FailureCauseTable &t, int first_code, std::initializer_list<const char *> names) {
  int code = first_code;
  for (const char *n : names) t[size_t(code++)] = n;
}

FailureCauseTable BuildFailureCauses() {
  FailureCauseTable t;
  // The fallback goes in first, so the gaps between the groups below need no handling and any
  // cause byte finds a name.
  t.fill("UnknownCode");
  t[0x00] = "NoCause";
  char name[24]; // room for any int, so the compiler sees no truncation
  for (int i = 1; i <= 0x13; ++i) {
    std::snprintf(name, sizeof name, "WrtRecov%02d", i);
    t[size_t(i)] = name;
  }
  for (int i = 0; i < 4; ++i) {
    std::snprintf(name, sizeof name, "StartDev%02d", i + 1);
    t[size_t(0x20 + i)] = name;
  }
  Place(t, 0x30, {"BusReset01", "BusReset02"});
  Place(t, 0x40, {"MaxConsecBusy", "DoubleCc", "MaxSelTimeout", "CcDeferred", "MaxPerr", "MaxResCnflct",
                  "MaxCcUatten", "MaxCmdTmout"});
  Place(t, 0x50, {"DevStatus01", "DevStatus02"});
  Place(t, 0x60, {"Restart01", "Restart02", "Restart03", "NewCfigFail"});
  Place(t, 0x70, {"ScanSelTmo", "ScanMaxCc", "DevInsertFail", "DevInsertOffl", "UncfigDev01", "UncfigDev02",
                  "UncfigDev03", "BadCodId01", "BadCodId02", "DevRoamDead", "DevRoamFail", "DevRoamRplcd",
                  "ScanInqFail"});
  Place(t, 0x80, {"RbldOffline", "RbldTooSmall", "RbldFailed", "RbldTerminated", "RbldOffline02"});
  t[0xA0] = "NoSpareTrack";
  // Runs after all names are placed, so the fallback is padded too. resize would also cut a longer
  // name; "RbldTerminated" fills the 14 exactly.
  for (std::string &s : t) s.resize(kCauseNameWidth, ' ');
  return t;
}

} // namespace

const FailureCauseTable &FailureCauseNames() {
  static const FailureCauseTable table = BuildFailureCauses();
  return table;
}

std::string FormatFailureCause(uint8_t cause) {
  char code[4];
  std::snprintf(code, sizeof code, "%02x", cause);
  return std::string(code) + "-" + FailureCauseNames()[cause];
}

} // namespace common
