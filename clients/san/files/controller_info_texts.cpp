/*
 * Turns raw controller records into display texts keyed by field number, without talking to a
 * controller or keeping state. FsiRecordTexts works from a single information record;
 * ClassicRecordTexts combines a server record with two further replies and starts from what
 * ServerRecordTexts yields. The two share numbers for fields they have in common, such as 121 for
 * the firmware version. Input shorter than the expected size gives no texts at all, and that check
 * is what keeps the fixed offsets within bounds. PartnerButtonsFor separately decides which
 * partner actions are offered.
 */
#include "clients/san/files/controller_info_texts.h"

#include <cstdio>
#include <cstring>

#include "clients/san/files/device_info_texts.h"
#include "clients/san/link/partner_control.h"
#include "protocol/bytes.h"

namespace san {
namespace {

// Information record offsets.
constexpr size_t kBusType = 1, kBusSpeed = 4, kBusWidth = 6, kHostPorts = 8, kFwMajor = 64, kFwMinor = 65,
                 kFwBuild = 67, kBattery = 148, kLogicalDrives = 160, kPhysDevices = 166, kChannels = 176,
                 kMemoryMb = 208, kCacheMb = 210, kStatusWord = 532, kPortWord = 536, kWwn0 = 540, kIds0 = 548,
                 kWwn1 = 552, kIds1 = 560, kLinkSpeed = 564, kInfoEnd = 566;
// Server record offsets.
constexpr size_t kRecBus = 2, kRecDevices = 4, kRecMemType = 7, kRecLds = 10, kRecFwMinor = 12, kRecFwMajor = 13,
                 kRecFwBuild = 18, kRecChannels = 20, kRecCache = 44, kRecBusFlags = 58, kRecKind = 93,
                 kRecFeatures = 94, kRecOsController = 96, kRecHostPorts = 99, kRecModel = 128;
// The model name takes the rest of the record, from byte 128 to its end.
constexpr size_t kModelLength = kServerRecordSize - kRecModel;
// Replies of the old commands.
constexpr size_t kDualStatusWord = 12, kDualPortWord = 16, kHostWwn = 116;

// The result is cut at 95 characters. Arguments pass straight to snprintf, so their types must
// match the format.
std::string Format(const char *format, auto... values) {
  char text[96];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}
std::string Number(long value) { return std::to_string(value); }
std::string YesNo(bool yes) { return yes ? "Yes" : "No"; }

std::string Wwn(const uint8_t *w) {
  return Format("%02x%02x %02x%02x%02x %02x%02x%02x", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

// The port word: controller number, port number, port ID.
struct PortWord {
  unsigned controller, port, id;
};
// Controller is bits 0-3, port is bit 13 and ID is bits 16-22: 0x00052001 gives controller 1, port
// 1, ID 5. The port can only be 0 or 1, which makes it usable as an index.
PortWord PortOf(uint32_t word) { return {word & 0x0F, (word >> 13) & 1, (word >> 16) & 0x7F}; }

// Type letters whose controllers sit on a fibre loop.
bool FibreLoopType(int type) { return type == 'c' || type == 'e' || (type >= 'g' && type <= 'm'); }

// The bus speed code (bits 2-4 of the bus flags) in MB/s; 0 for ASYNC.
int BusSpeedMb(uint16_t flags) {
  // The mask leaves multiples of 4 from 0 to 28; the one without a case of its own is 4, which
  // gives 5 MB/s.
  switch (flags & 0x1C) {
  case 0: return 0;
  case 8: return 8;
  case 12: return 10;
  case 16: return 20;
  case 20: return 40;
  case 24: return 80;
  case 28: return 160;
  default: return 5;
  }
}

} // namespace

std::string InfoBusTypeText(uint8_t code) {
  switch (code) {
  case 0: return "SCSI";
  case 1: return "Fibre";
  case 3: return "PCI";
  default: return "Reserved";
  }
}

FieldTexts FsiRecordTexts(std::span<const uint8_t> info, int type_code, bool dual_capable) {
  FieldTexts t;
  // The end offset of 566 covers the last bytes read, the link speeds at 564 and 565 for ports 0
  // and 1.
  if (info.size() < kInfoEnd) return t;
  const uint8_t *b = info.data();
  t[121] = Format("%d.%02d-%02d", b[kFwMajor], b[kFwMinor], b[kFwBuild]);
  t[119] = Format("%d MB", proto::get_u16le(b + kCacheMb));
  t[120] = Format("%d MB", proto::get_u16le(b + kMemoryMb));
  t[1736] = YesNo(b[kBattery] & 1);
  t[1919] = Number(b[kHostPorts]);
  t[376] = Number(b[kChannels]);
  t[1950] = InfoBusTypeText(b[kBusType]);
  t[1945] = Format("%d %s", b[kBusWidth], "Bits");
  const PortWord port = PortOf(proto::get_u32le(b + kPortWord));
  // For the M type the speed is a code kept per port, so the port word must be decoded first.
  // Other types hold one 16-bit figure in MB/Sec.
  t[1947] = type_code == kTypeLetterM ? LinkSpeedText(b[kLinkSpeed + port.port])
                                      : Format("%d %s", proto::get_u16le(b + kBusSpeed), "MB/Sec");
  t[375] = Number(proto::get_u16le(b + kPhysDevices));
  t[1541] = Number(proto::get_u16le(b + kLogicalDrives));
  t[2511] = dual_capable ? PartnerStatusText(proto::get_u32le(b + kStatusWord)) : "N/A";
  t[1917] = YesNo(dual_capable);
  t[2536] = Format("c%dp%d", port.controller, port.port);
  // Without a partner only this controller's own two ports are shown.
  const bool show0 = dual_capable || port.controller == 0, show1 = dual_capable || port.controller != 0;
  // With no partner and controller number 0, fields 2535 and 2537 show port IDs while 2538 and
  // 2539 read "N/A"; any other controller number reverses this.
  t[2535] = show0 ? PortIdText(b[kIds0]) : "N/A";
  t[2537] = show0 ? PortIdText(b[kIds0 + 1]) : "N/A";
  t[2538] = show1 ? PortIdText(b[kIds1]) : "N/A";
  t[2539] = show1 ? PortIdText(b[kIds1 + 1]) : "N/A";
  t[2512] = Wwn(b + kWwn0);
  t[2534] = Wwn(b + kWwn1);
  return t;
}

FieldTexts ServerRecordTexts(std::span<const uint8_t> record) {
  FieldTexts t;
  if (record.size() < kServerRecordSize) return t;
  const char *model = reinterpret_cast<const char *>(&record[kRecModel]);
  // A name that fills its field has no NUL, so the length is bounded by the field.
  t[1715] = std::string(model, strnlen(model, kModelLength));
  t[1921] = Number(record[kRecOsController]);
  t[1923] = Number(record[kRecOsController + 1]);
  t[1925] = Number(record[kRecOsController + 2]);
  return t;
}

FieldTexts ClassicRecordTexts(const ClassicSources &s) {
  FieldTexts t = ServerRecordTexts(s.record);
  // One short source discards everything, including the model text already taken from the record.
  if (s.record.size() < kServerRecordSize || s.dual.size() < kDualReplySize || s.report.size() < kReport28Size)
    return {};
  const uint8_t *r = s.record.data();
  t[1919] = Number(r[kRecHostPorts]);
  const PortWord port = PortOf(proto::get_u32le(&s.dual[kDualPortWord]));
  t[2508] = Number(port.controller);
  t[2509] = Number(port.port);
  t[2518] = Number(port.id);
  const uint8_t *w = &s.report[kHostWwn];
  // The report supplies six bytes; the first two of the eight places are the literal "XX XX".
  t[2510] = Format("XX XX %02x %02x %02x %02x %02x %02x", w[0], w[1], w[2], w[3], w[4], w[5]);
  t[375] = Number(r[kRecDevices]);
  t[1541] = Number(r[kRecLds]);
  t[376] = Number(r[kRecChannels]);
  // The memory type in brackets where the record names one.
  const std::string memory = MemoryTypeName(r[kRecMemType]);
  t[119] = Format("%d MB", proto::get_u32le(r + kRecCache) >> 20) + (memory.empty() ? "" : " (" + memory + ")");
  t[121] = Format("%d.%02d-%02d", r[kRecFwMajor], r[kRecFwMinor], proto::get_u16le(r + kRecFwBuild));
  // Loop controllers get fixed texts, and their bus flags are not consulted.
  if (FibreLoopType(s.type_code)) {
    t[1950] = "FC-AL";
    t[1945] = "1";
    t[1947] = Format("100 %s", "MB/Sec");
  } else {
    const uint16_t flags = proto::get_u16le(r + kRecBusFlags);
    // The two low bits give 8, 16, 32 or 64 bits; only the first two widths have a name to add.
    const int width = 8 << (flags & 3);
    t[1950] = BusTypeName(r[kRecBus]);
    t[1945] = width == 8 || width == 16 ? Format("%d %s(%s)", width, "Bits", width == 8 ? "Narrow" : "Wide")
                                        : Format("%d %s", width, "Bits");
    const int speed = BusSpeedMb(flags);
    t[1947] = speed ? Format("%d %s", speed, "MB/Sec") : "ASYNC";
  }
  // Here the record's own feature word tells whether a partner is possible, where FsiRecordTexts
  // is told by its caller.
  const uint16_t features = proto::get_u16le(r + kRecFeatures);
  const bool dual = features & kFeatureDual;
  t[2511] = dual ? PartnerStatusText(proto::get_u32le(&s.dual[kDualStatusWord])) : "N/A";
  t[1917] = YesNo(dual);
  t[1736] = YesNo(features & kFeatureBattery);
  // Replaces the model set by ServerRecordTexts, so it has to come after that call. A title
  // shorter than 8 characters is used whole.
  if (s.edition == 1 && r[kRecKind] == 'h') t[1715] = s.product_title.substr(0, 8);
  return t;
}

// Without admin rights both buttons keep their defaults. A marked long operation holds back
// relinquish but not kill.
PartnerButtons PartnerButtonsFor(int status, bool admin, bool long_operation_marked) {
  if (!admin) return {};
  PartnerButtons b;
  b.kill = status == kDualNexus;
  b.relinquish = (status == kDualFailed || status == kDualKilled) && !long_operation_marked;
  return b;
}

} // namespace san
