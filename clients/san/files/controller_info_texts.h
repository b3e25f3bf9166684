// The texts of the controller information dialogs, by control id: from
// the new interface's controller information record, from the server's
// controller record, and from the old commands 85 and 28; and which
// partner buttons a dual-controller status offers.
//
// Parsers take spans and read only the offsets their record is long
// enough for; a short record leaves the fields it lacks out.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace san {

// Control id -> text.
using FieldTexts = std::map<int, std::string>;

// Controller type codes (the type letters 'b' .. 'm').
inline constexpr int kTypeLetterM = 'm';

// Lengths of the records the dialogs read.
inline constexpr size_t kServerRecordSize = 240; // after the 16-byte reply header
inline constexpr size_t kDualReplySize = 20, kReport28Size = 128;

// The FSI dialog's fields from the information record (its data part):
// firmware, sizes, battery, ports, bus, counts, partner state and ports.
// dual_capable: bit 2 of the controller's feature word.
FieldTexts FsiRecordTexts(std::span<const uint8_t> info, int type_code, bool dual_capable);

// Model (1715) and the operating system's controller, channel and target
// (1921, 1923, 1925) from the server's controller record.
FieldTexts ServerRecordTexts(std::span<const uint8_t> record);

// The older dialog's fields from the server record, the command-85 reply
// (status word 12-15, port word 16-19) and the command-28 report (host
// WWN at 116-121). edition and product_title: the brand's, for the model
// of kind 'h' controllers of edition 1.
struct ClassicSources {
  std::span<const uint8_t> record, dual, report;
  int type_code = 0;
  int edition = 0;
  std::string product_title;
};
FieldTexts ClassicRecordTexts(const ClassicSources &sources);

// The feature word's bits (server record bytes 94-95).
inline constexpr uint16_t kFeatureBattery = 0x0001, kFeatureDual = 0x0004;

// InfoBusTypeText: the information record's bus type byte ("SCSI", "Fibre",
// "PCI", else "Reserved").
std::string InfoBusTypeText(uint8_t code);

// Which partner buttons a status offers: Kill for 2, Relinquish for 3 and
// 5 unless a long operation is marked; none for a non-administrator.
struct PartnerButtons {
  bool kill = false, relinquish = false;
};
PartnerButtons PartnerButtonsFor(int dual_status, bool admin, bool long_operation_marked);

} // namespace san
