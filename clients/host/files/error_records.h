// The driver daemon's bad-block and request-sense records as kiv2cl keeps
// them: the replies of requests 43 and 45 exactly as they arrive (32 and
// 48 bytes, header included), the list rows they show as, the ".bbd" and
// ".rsd" files (records back to back, then a 4-byte trailer) and the text
// listing written beside a saved file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace host {

inline constexpr size_t kBadBlockRecordSize = 32;
inline constexpr size_t kReqSenseRecordSize = 48;
// The trailers that end each file (u32, little-endian).
inline constexpr uint32_t kBadBlockTrailer = 0x3ADE68B2;
inline constexpr uint32_t kReqSenseTrailer = 0x3ADE67EC;

inline constexpr const char *kCouldNotOpenFile = "Could not open this file";
inline constexpr const char *kCouldNotWriteFile = "Could not write this file";
inline constexpr const char *kIncompatibleFile = "Incompatible file error";
inline constexpr const char *kTempFileMissing =
    "This file either doesn't exist or is in use, or doesn't contain performance data. Select correct file.";
inline constexpr const char *kVendorSpecificSense = "Vendor specific";
inline constexpr const char *kUnknownSenseCode = "Unknown additional sense code";
// The sense key of vendor-specific sense data (SCSI SPC, sense key table).
inline constexpr uint8_t kVendorSpecificSenseKey = 9;

// What one kind of record is: its size, trailer, file filter and columns.
struct ErrorRecordKind {
  size_t record_size;
  uint32_t trailer;
  const char *filter;
  const char *extension;
  std::vector<const char *> columns;
  std::vector<int> widths; // in average character widths
};
const ErrorRecordKind &BadBlockKind();
const ErrorRecordKind &ReqSenseKind();

// The sequence number (u32 at 16) of a record of at least 20 bytes; 0 for
// a shorter one.
uint32_t RecordSequence(std::span<const uint8_t> record);

// The column texts of a bad-block record ("Seq", "Device Address", "Bad
// Block Number", "Time"); the record must be 32 bytes, else no row.
std::vector<std::string> BadBlockRow(std::span<const uint8_t> record);
// The column texts of a request-sense record ("Seq", "Device Address",
// "Sense Message", "Sense Data", "Time"); 48 bytes, else no row.
std::vector<std::string> ReqSenseRow(std::span<const uint8_t> record);
std::vector<std::string> ErrorRow(const ErrorRecordKind &kind, std::span<const uint8_t> record);
// Sense bytes as two upper-case hexadecimal digits and a blank each.
std::string SenseBytesText(std::span<const uint8_t> sense);
// The local time of t as the 24-character date text, "" when it cannot be
// converted.
std::string RecordTimeText(uint32_t t);

// The saved file's body: the whole records of records (an incomplete tail
// is dropped), then the trailer.
std::string ErrorFileBody(const ErrorRecordKind &kind, std::span<const uint8_t> records);
// The text listing beside a saved file: the source line, the heading, the
// dash line, then each row (top row first).
std::string ErrorListingText(const ErrorRecordKind &kind, const std::string &server_name,
                             const std::vector<std::vector<std::string>> &rows);
// The listing's path: the chosen file's folder, its name without the
// extension, "_txt." and the extension ("/logs/errs.bbd" gives
// "/logs/errs_txt.bbd"). The name splits at the last '/'.
std::string ErrorListingPath(const std::string &path);

// Reading a saved file back.
enum class ErrorFileRead { kOk, kCannotOpen, kIncompatible };
// The file's whole records in file order into records (only on kOk). A
// file whose last 4 bytes are not kind's trailer is kIncompatible; the
// trailer and a short tail are not records.
ErrorFileRead ReadErrorFile(const ErrorRecordKind &kind, const std::string &path,
                            std::vector<std::vector<uint8_t>> &records);

} // namespace host
