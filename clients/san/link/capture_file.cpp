/*
 * Builds and parses the fixed byte layouts of a capture file in memory, with no file access of its
 * own. The record makers return zero-filled blocks of fixed size with the type in byte 0, and
 * CaptureHeaderPages strings them into 4096-byte pages. Its records go in through Add, and one
 * Finish closes the header with the end record and trailer. ReadTrailer and
 * ReadTroubleShooterBlock recover the start values that the writing side stored, so each pair must
 * keep the same offsets.
 */
#include "clients/san/link/capture_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "protocol/bytes.h"

namespace san {

using proto::get_u16le;
using proto::get_u32le;
using proto::put_u16le;
using proto::put_u32le;

namespace {

constexpr uint8_t kTitle = 1, kCreatedOn = 3, kController = 10, kPhysDevice = 11, kLogDrive = 12, kHeaderEnd = 16;
constexpr size_t kTitleSize = 64, kCreatedOnSize = 128, kControllerSize = 256, kDeviceSize = 128, kEndSize = 5;
constexpr char kTitleText[] = "Performance Analysis Data";
constexpr char kTrailerMark[] = "8BB8";
constexpr char kTroubleShooterText[] = "Performance TroubleShooter";
constexpr size_t kDataUsedLength = 10;
// 12 + 255 x 16 = 4092, so a full page leaves its last four bytes outside the entries.
constexpr size_t kDataLengthMax = kDataPageHead + kPageEntriesMax * kCaptureEntrySize; // 4092

std::vector<uint8_t> Record(uint8_t type, size_t size) {
  std::vector<uint8_t> r(size, 0);
  r[0] = type;
  return r;
}

void PutTrailerValues(uint8_t *at, const CaptureStartValues &v) {
  put_u32le(at + 4, v.a);
  put_u32le(at + 8, v.b);
  put_u16le(at + 12, v.c);
}

} // namespace

std::optional<size_t> DataPageEntries(std::span<const uint8_t> page_head) {
  if (page_head.size() < kDataPageHead) return std::nullopt; // the mark and L lie in the first 12 bytes
  // Either mark is enough; a page is refused only when both bytes differ.
  if (page_head[0] != 7 && page_head[8] != 16) return std::nullopt;
  const size_t used = get_u16le(&page_head[kDataUsedLength]);
  // A used length of 44 gives (44 - 12) / 16 = 2 entries; a remainder below 16 bytes is dropped.
  if (used < kDataPageHead || used > kDataLengthMax) return 0;
  return (used - kDataPageHead) / kCaptureEntrySize;
}

uint32_t EntryTime(std::span<const uint8_t> entry) { return get_u32le(&entry[4]); }

std::vector<uint8_t> TitleRecord() {
  auto r = Record(kTitle, kTitleSize);
  // sizeof counts the closing zero, so 26 bytes are copied to bytes 4-29.
  std::memcpy(&r[4], kTitleText, sizeof kTitleText);
  return r;
}

std::vector<uint8_t> CreatedOnRecord(std::time_t when) {
  auto r = Record(kCreatedOn, kCreatedOnSize);
  char text[26] = {};
  std::tm local{};
  localtime_r(&when, &local);
  asctime_r(&local, text); // 24 characters and a line feed
  // The line feed from asctime_r stays in the record, and the size limit keeps the text inside it.
  std::snprintf(reinterpret_cast<char *>(&r[4]), kCreatedOnSize - 4, "Created on %s", text);
  return r;
}

std::vector<uint8_t> ControllerRecord(uint8_t controller, std::span<const uint8_t> info_reply) {
  auto r = Record(kController, kControllerSize);
  r[4] = controller;
  // Record bytes from the reply's (header included): 9-11 = 20-22,
  // 12-14 = 24-26, 28-31 = 36-39, 60 = 109.
  struct Span {
    size_t to, from, n;
  };
  // Each span is checked alone: a short reply leaves zeros only for the spans it does not fully
  // cover.
  for (const Span s : {Span{9, 20, 3}, Span{12, 24, 3}, Span{28, 36, 4}, Span{60, 109, 1}})
    if (s.from + s.n <= info_reply.size()) std::memcpy(&r[s.to], &info_reply[s.from], s.n);
  return r;
}

std::vector<uint8_t> PhysDeviceRecord(uint8_t controller, uint8_t channel, uint8_t target) {
  auto r = Record(kPhysDevice, kDeviceSize);
  r[4] = controller;
  r[5] = channel;
  r[6] = target;
  r[7] = 0; // LUN
  return r;
}

std::vector<uint8_t> LogDriveRecord(uint8_t type_code, uint8_t controller, uint8_t logical_drive) {
  auto r = Record(kLogDrive, kDeviceSize);
  r[4] = type_code;
  r[5] = controller;
  r[6] = logical_drive;
  return r;
}

void CaptureHeaderPages::PadPage() {
  const size_t used = bytes_.size() % kCapturePageSize;
  if (used == 0) return; // the page is full: nothing to pad
  bytes_.push_back(kHeaderPadByte);
  // With 4000 bytes used, this leaves one byte 13 and 95 zeros, and the next record starts on a
  // page boundary.
  bytes_.resize(bytes_.size() + (kCapturePageSize - used - 1), 0);
}

void CaptureHeaderPages::Add(std::span<const uint8_t> record) {
  const size_t used = bytes_.size() % kCapturePageSize;
  // A record that exactly fills the page goes in unpadded.
  if (used + record.size() > kCapturePageSize) PadPage();
  bytes_.insert(bytes_.end(), record.begin(), record.end());
}

std::vector<uint8_t> CaptureHeaderPages::Finish(const CaptureStartValues &values) {
  // The end record and the trailer must share a page, 25 bytes together. At 4071 bytes used they
  // just fit with no padding between them; from 4072 on, the page is padded and both go to a new
  // one.
  if (bytes_.size() % kCapturePageSize + kEndSize + kCaptureTrailerSize > kCapturePageSize) PadPage();
  const auto end = Record(kHeaderEnd, kEndSize);
  bytes_.insert(bytes_.end(), end.begin(), end.end());
  // Padding up to the trailer, which ends the page.
  const size_t used = bytes_.size() % kCapturePageSize;
  if (used != kCapturePageSize - kCaptureTrailerSize) {
    bytes_.push_back(kHeaderPadByte);
    bytes_.resize(bytes_.size() + (kCapturePageSize - kCaptureTrailerSize - used - 1), 0);
  }
  uint8_t trailer[kCaptureTrailerSize] = {};
  PutTrailerValues(trailer, values);
  std::memcpy(&trailer[16], kTrailerMark, 4);
  bytes_.insert(bytes_.end(), trailer, trailer + kCaptureTrailerSize);
  // The bytes are moved out, so the object is spent after this call.
  return std::move(bytes_);
}

std::optional<CaptureStartValues> ReadTrailer(std::span<const uint8_t> page_end) {
  if (page_end.size() < kCaptureTrailerSize) return std::nullopt; // the trailer is 20 bytes
  // Counted from the end of the span, so a caller may pass a whole page or just its last 20 bytes.
  const uint8_t *t = page_end.data() + page_end.size() - kCaptureTrailerSize;
  if (std::memcmp(&t[16], kTrailerMark, 4) != 0) return std::nullopt;
  return CaptureStartValues{get_u32le(&t[4]), get_u32le(&t[8]), get_u16le(&t[12])};
}

std::array<uint8_t, kTroubleShooterBlockSize> TroubleShooterBlock(const CaptureStartValues &values) {
  std::array<uint8_t, kTroubleShooterBlockSize> block{};
  std::memcpy(block.data(), kTroubleShooterText, sizeof kTroubleShooterText - 1);
  // B comes before A here, the reverse of the trailer's order.
  put_u32le(&block[64], values.b);
  put_u32le(&block[68], values.a);
  put_u16le(&block[72], values.c);
  return block;
}

CaptureStartValues ReadTroubleShooterBlock(std::span<const uint8_t, kTroubleShooterBlockSize> block) {
  return {get_u32le(&block[68]), get_u32le(&block[64]), get_u16le(&block[72])};
}

} // namespace san
