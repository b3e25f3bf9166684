// The performance capture file (PERF_CAPTURE_FILE) and its data pages, as
// pure byte work: the writer and reader of the connection keep the file.
//
// A capture file is 4096-byte pages, page k (from 1) at (k - 1) x 4096:
//   header pages  typed records (below) written one after another; a record
//                 never crosses a page end: the rest of the page is then one
//                 byte 13 and zeros. The page of the end record (type 16)
//                 ends with the 20-byte trailer:
//                   0-3 zero, 4-7 start value A, 8-11 B, 12-13 C, 14-15 zero,
//                   16-19 "8BB8"
//   data pages    as the server delivered them, in the order fetched.
// The header-form capture writes a 512-byte block instead of the header
// pages: "Performance TroubleShooter" at 0, B at 64, A at 68, C at 72.
//
// Data page: byte 0 = 7 or byte 8 = 16 marks it; u16 at 10 is its used
// length L = 12 + 16 x n; n entries of 16 bytes from byte 12, entry bytes
// 4-7 its u32 time stamp. All integers little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <vector>

namespace san {

inline constexpr size_t kCapturePageSize = 4096;
inline constexpr size_t kCaptureEntrySize = 16;
inline constexpr size_t kCaptureRingEntries = 40000;
// Entries a page can hold (L at most 4092); entry number 255 asks for a
// page's last entry.
inline constexpr size_t kPageEntriesMax = 255;
inline constexpr size_t kDataPageHead = 12;
inline constexpr size_t kCaptureTrailerSize = 20;
inline constexpr size_t kTroubleShooterBlockSize = 512;
inline constexpr uint8_t kHeaderPadByte = 13;

using CaptureEntry = std::array<uint8_t, kCaptureEntrySize>;

// The three values a start reply gives, which the trailer keeps.
struct CaptureStartValues {
  uint32_t a = 0, b = 0;
  uint16_t c = 0;
};

// A page's entry count: nullopt when the page is no data page; 0 when its
// used length is below 12 or above 4092 (such a page holds no entry that
// could be trusted). Needs the first 12 bytes of the page (fewer: nullopt).
std::optional<size_t> DataPageEntries(std::span<const uint8_t> page_head);
// The time stamp of an entry.
uint32_t EntryTime(std::span<const uint8_t> entry);

// Header records.
std::vector<uint8_t> TitleRecord();                      // type 1, 64 bytes
std::vector<uint8_t> CreatedOnRecord(std::time_t when);  // type 3, 128 bytes
// Type 10, 256 bytes, from a controller's 256-byte command-47 reply.
std::vector<uint8_t> ControllerRecord(uint8_t controller, std::span<const uint8_t> info_reply);
std::vector<uint8_t> PhysDeviceRecord(uint8_t controller, uint8_t channel, uint8_t target); // type 11
std::vector<uint8_t> LogDriveRecord(uint8_t type_code, uint8_t controller, uint8_t logical_drive); // type 12

// Lays header records out in pages.
class CaptureHeaderPages {
public:
  // Appends one record (at most one page long), after padding the page
  // when the record would cross its end.
  void Add(std::span<const uint8_t> record);
  // Adds the end record and the trailer, and gives the whole header: a
  // whole number of pages.
  std::vector<uint8_t> Finish(const CaptureStartValues &values);

private:
  void PadPage();
  std::vector<uint8_t> bytes_;
};

// The trailer values at the end of a page: nullopt when the last four
// bytes are not "8BB8" (or fewer than 20 bytes are given).
std::optional<CaptureStartValues> ReadTrailer(std::span<const uint8_t> page_end);

// The header-form capture's 512-byte block, and its start values back.
std::array<uint8_t, kTroubleShooterBlockSize> TroubleShooterBlock(const CaptureStartValues &values);
CaptureStartValues ReadTroubleShooterBlock(std::span<const uint8_t, kTroubleShooterBlockSize> block);

} // namespace san
