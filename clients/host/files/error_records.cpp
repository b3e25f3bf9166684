/*
 * Turns raw bad-block and request-sense records into list rows, saved files and text listings, and
 * reads saved files back. An ErrorRecordKind carries what differs between the two, and its record
 * size also decides which row builder and line layout apply. Records become column texts through
 * ErrorRow, and ErrorListingText lays those texts out; ErrorFileBody and ReadErrorFile are the two
 * directions of the binary format and must agree on record size and trailer. Nothing here keeps
 * state beyond the two constant kinds.
 */
#include "clients/host/files/error_records.h"

#include <cstdio>

#include "clients/host/events/event_log_line.h"
#include "clients/host/events/sense_texts.h"
#include "clients/platform/bounded_read.h"
#include "protocol/bytes.h"

namespace host {

namespace {

// Record offsets (both kinds share the header and the words at 16 and 20).
constexpr size_t kController = 8, kSequence = 16, kTime = 20;
// Byte 11 is the logical drive in one kind and the LUN in the other, so these offsets hold only
// for records of their own kind.
constexpr size_t kBadBlockDrive = 11, kBadBlockNumber = 24;
constexpr size_t kSenseChannel = 9, kSenseTarget = 10, kSenseLun = 11, kSenseData = 32, kSenseSize = 16;
// A saved file larger than this is no file of ours (a 256-entry ring
// saved thousands of times over).
constexpr size_t kErrorFileLimit = 64u << 20;

// snprintf returns the untruncated length, so it is capped at 159, the most the buffer holds
// beside its NUL.
std::string Format(const char *form, auto... values) {
  char text[160];
  const int n = std::snprintf(text, sizeof text, form, values...);
  return std::string(text, n < 0 ? 0 : std::min(size_t(n), sizeof text - 1));
}

// Needs at least 14 sense bytes; ReqSenseRow passes 16. The vendor-specific key is tested first,
// so the additional code is not looked up for it.
std::string SenseMessage(std::span<const uint8_t> sense) {
  if ((sense[2] & 0x0F) == kVendorSpecificSenseKey) return kVendorSpecificSense;
  // The additional sense code goes in the high byte and its qualifier in the low one: 0x29 and
  // 0x00 look up 0x2900. An index of 0 or less means no text was found.
  const int index = GetSenseTextIndex(uint16_t(sense[12] << 8 | sense[13]));
  return index > 0 ? SenseText(index) : kUnknownSenseCode;
}

} // namespace

const ErrorRecordKind &BadBlockKind() {
  // Built on the first call and kept to the program's end, so callers may hold the reference.
  // Columns and widths pair up by position, and the number of columns must fit the row builder and
  // the line layout in ErrorListingText.
  static const ErrorRecordKind kind{kBadBlockRecordSize,
                                    kBadBlockTrailer,
                                    "Bad Block Data Files (*.bbd) |*.bbd|All Files (*.*)|*.*||",
                                    "bbd",
                                    {"Seq", "Device Address", "Bad Block Number", "Time"},
                                    {5, 18, 16, 26}};
  return kind;
}

const ErrorRecordKind &ReqSenseKind() {
  static const ErrorRecordKind kind{kReqSenseRecordSize,
                                    kReqSenseTrailer,
                                    "Request Sense Data Files (*.rsd) |*.rsd|All Files (*.*)|*.*||",
                                    "rsd",
                                    {"Seq", "Device Address", "Sense Message", "Sense Data", "Time"},
                                    {5, 17, 18, 24, 26}};
  return kind;
}

uint32_t RecordSequence(std::span<const uint8_t> record) {
  return record.size() >= kSequence + 4 ? proto::get_u32le(&record[kSequence]) : 0;
}

std::string RecordTimeText(uint32_t t) { return FormatAsciiTime(int64_t(t)); }

std::string SenseBytesText(std::span<const uint8_t> sense) {
  std::string text;
  for (uint8_t b : sense) text += Format("%02X ", unsigned(b));
  return text;
}

std::vector<std::string> BadBlockRow(std::span<const uint8_t> r) {
  // The exact size test also keeps the fixed offsets below inside the record.
  if (r.size() != kBadBlockRecordSize) return {};
  // The top bit of the drive byte is masked off, so 0x83 shows as logdrv 3. The block number is
  // printed in hexadecimal, the sequence number in decimal.
  return {Format("%d", int(proto::get_u32le(&r[kSequence]))),
          Format("ctl: %d logdrv: %d", int(r[kController]), int(r[kBadBlockDrive] & 0x7F)),
          Format("%0X", unsigned(proto::get_u32le(&r[kBadBlockNumber]))),
          RecordTimeText(proto::get_u32le(&r[kTime]))};
}

std::vector<std::string> ReqSenseRow(std::span<const uint8_t> r) {
  if (r.size() != kReqSenseRecordSize) return {};
  const auto sense = r.subspan(kSenseData, kSenseSize);
  return {Format("%d", int(proto::get_u32le(&r[kSequence]))),
          Format("ctl: %d chn: %d tgt: %d lun: %d", int(r[kController]), int(r[kSenseChannel]), int(r[kSenseTarget]),
                 int(r[kSenseLun])),
          SenseMessage(sense), SenseBytesText(sense), RecordTimeText(proto::get_u32le(&r[kTime]))};
}

std::vector<std::string> ErrorRow(const ErrorRecordKind &kind, std::span<const uint8_t> record) {
  // The size alone tells the kinds apart, so they must keep different sizes; whatever is not
  // bad-block size is taken as request sense.
  return kind.record_size == kBadBlockRecordSize ? BadBlockRow(record) : ReqSenseRow(record);
}

std::string ErrorFileBody(const ErrorRecordKind &kind, std::span<const uint8_t> records) {
  // Integer division rounds down to whole records: 100 bytes of 32-byte records keep 96, and the
  // body is 100 bytes with the trailer.
  const size_t whole = records.size() / kind.record_size * kind.record_size;
  std::string body(reinterpret_cast<const char *>(records.data()), whole);
  uint8_t trailer[4];
  proto::put_u32le(trailer, kind.trailer);
  body.append(reinterpret_cast<const char *>(trailer), 4);
  return body;
}

std::string ErrorListingText(const ErrorRecordKind &kind, const std::string &server_name,
                             const std::vector<std::vector<std::string>> &rows) {
  const bool bad_blocks = kind.record_size == kBadBlockRecordSize;
  std::string text = "Source: " + server_name + "\n\n";
  // The heading and the rows share this layout, which keeps the columns aligned. A row with the
  // wrong number of texts, such as the empty one a row builder returns for a bad size, leaves n at
  // 0 and writes nothing.
  auto line = [&](const std::vector<std::string> &c) {
    char out[512];
    int n = 0;
    if (bad_blocks && c.size() == 4)
      n = std::snprintf(out, sizeof out, "%-7s %-21s %-21s %-24s\n", c[0].c_str(), c[1].c_str(), c[2].c_str(),
                        c[3].c_str());
    else if (!bad_blocks && c.size() == 5)
      n = std::snprintf(out, sizeof out, "%-5s %-30s %-24s %-49s %-24s\n", c[0].c_str(), c[1].c_str(), c[2].c_str(),
                        c[3].c_str(), c[4].c_str());
    // A line that would overflow the buffer is cut at 511 characters and then lacks its line end.
    if (n > 0) text.append(out, std::min(size_t(n), sizeof out - 1));
  };
  std::vector<std::string> heading(kind.columns.begin(), kind.columns.end());
  line(heading);
  text += std::string(bad_blocks ? 76 : 69, '-') + "\n\n";
  for (const auto &row : rows) line(row);
  return text;
}

std::string ErrorListingPath(const std::string &path) {
  const size_t slash = path.rfind('/');
  // The folder is split off before the dot is looked for, so a dot in a folder name is not taken
  // for the start of the extension.
  const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  const std::string name = path.substr(name_at);
  const size_t dot = name.rfind('.');
  const std::string title = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  return path.substr(0, name_at) + title + "_txt." + extension;
}

ErrorFileRead ReadErrorFile(const ErrorRecordKind &kind, const std::string &path,
                            std::vector<std::vector<uint8_t>> &records) {
  std::string body;
  // The size limit keeps a wrongly chosen huge file from being loaded whole; a nonzero result is
  // reported as kCannotOpen.
  if (plat::ReadFileWithin(path, kErrorFileLimit, body) != 0) return ErrorFileRead::kCannotOpen;
  // The trailer is the last 4 bytes; a file shorter than that has none.
  if (body.size() < 4 ||
      proto::get_u32le(reinterpret_cast<const uint8_t *>(body.data() + body.size() - 4)) != kind.trailer)
    return ErrorFileRead::kIncompatible;
  // Cleared only after the trailer has matched, so a failed read leaves the caller's records as
  // they were.
  records.clear();
  const auto *bytes = reinterpret_cast<const uint8_t *>(body.data());
  const size_t data = body.size() - 4; // the trailer is never part of a record
  // With 32-byte records and 70 bytes before the trailer, records start at 0 and 32, and the last
  // 6 bytes are dropped.
  for (size_t at = 0; at + kind.record_size <= data; at += kind.record_size)
    records.emplace_back(bytes + at, bytes + at + kind.record_size);
  return ErrorFileRead::kOk;
}

} // namespace host
