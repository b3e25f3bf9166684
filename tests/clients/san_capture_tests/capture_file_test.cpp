// The capture file's byte layout and the entry ring, without a server.
#include <gtest/gtest.h>

#include <cstring>

#include "clients/san/link/capture_file.h"
#include "clients/san/link/capture_ring.h"
#include "protocol/bytes.h"
#include "tests/clients/san_capture_tests/capture_relay.h"

using namespace san;
using capturetest::DataPage;
using capturetest::PageWithLength;

namespace {

// The 0xEE filler is neither the pad byte nor zero, so IsPad cannot take record bytes for a pad.
// The type goes into byte 0, so size must be at least 1.
std::vector<uint8_t> RecordOf(size_t size, uint8_t type = 99) {
  std::vector<uint8_t> r(size, 0xEE);
  r[0] = type;
  return r;
}

// Whether bytes [from, to) of header are a pad: byte 13, then zeros.
bool IsPad(const std::vector<uint8_t> &header, size_t from, size_t to) {
  // An empty range counts as a pad, because a page that is filled exactly needs no pad byte.
  if (from == to) return true;
  if (header[from] != kHeaderPadByte) return false;
  for (size_t i = from + 1; i < to; ++i)
    if (header[i] != 0) return false;
  return true;
}

TEST(CaptureHeader, ARecordThatWouldCrossThePageEndStartsTheNextPageAfterPadding) {
  CaptureHeaderPages pages;
  pages.Add(RecordOf(3900));
  // The 196 bytes from 3900 to 4095 become the pad, and this record moves whole to offset 4096
  // instead of being split.
  pages.Add(RecordOf(256, 10)); // would end at 4156
  const auto header = pages.Finish({1, 2, 3});
  ASSERT_EQ(header.size(), 2 * kCapturePageSize);
  EXPECT_TRUE(IsPad(header, 3900, 4096));
  EXPECT_EQ(header[4096], 10);
  EXPECT_EQ(header[4096 + 256], 16) << "the end record follows the last record";
}

TEST(CaptureHeader, ARecordEndingExactlyAtThePageEndIsNotPadded) {
  CaptureHeaderPages pages;
  pages.Add(RecordOf(3840));
  // 3840 + 256 = 4096, so the bound is inclusive: a record may touch the page end, and only the
  // third record opens a new page.
  pages.Add(RecordOf(256, 10)); // ends at 4096 exactly
  pages.Add(RecordOf(128, 11));
  const auto header = pages.Finish({1, 2, 3});
  ASSERT_EQ(header.size(), 2 * kCapturePageSize);
  EXPECT_EQ(header[3840], 10);
  EXPECT_EQ(header[4096], 11) << "the next page starts with the next record";
}

TEST(CaptureHeader, TheTrailerEndsThePageOfTheEndRecord) {
  struct Case {
    size_t used; // bytes of records before the end record
    size_t pages;
    size_t end_at; // where the end record lies
  } cases[] = {
      {192, 1, 192},
      {4071, 1, 4071},   // end record and trailer fill the page exactly: no pad
      {4072, 2, 4096},   // they would not fit: the next page takes them
      {4096, 2, 4096},   // a full page: no pad at all
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.used);
    CaptureHeaderPages pages;
    // Builds the used bytes from records of at most 256 bytes: 4071 is fifteen of 256 and one of
    // 231. No piece crosses the page end, so Add puts in no pad of its own and end_at stays
    // predictable.
    for (size_t left = c.used; left > 0;) {
      const size_t n = std::min<size_t>(left, 256);
      pages.Add(RecordOf(n));
      left -= n;
    }
    // Each byte of the three values differs, so a swapped byte order or a misplaced field shows up
    // in the checks below.
    const auto header = pages.Finish({0xA1A2A3A4, 0xB1B2B3B4, 0xC1C2});
    ASSERT_EQ(header.size(), c.pages * kCapturePageSize);
    EXPECT_EQ(header[c.end_at], 16);
    // The end record takes 5 bytes and the trailer 20. With 4071 bytes used, 4071 + 5 + 20 = 4096
    // and the range checked here is empty; with 4072 it runs from 4101 to the second page's
    // trailer.
    EXPECT_TRUE(IsPad(header, c.end_at + 5, header.size() - kCaptureTrailerSize));
    const uint8_t *t = &header[header.size() - kCaptureTrailerSize];
    EXPECT_EQ(proto::get_u32le(t), 0u);
    EXPECT_EQ(proto::get_u32le(t + 4), 0xA1A2A3A4u);
    EXPECT_EQ(proto::get_u32le(t + 8), 0xB1B2B3B4u);
    EXPECT_EQ(proto::get_u16le(t + 12), 0xC1C2);
    EXPECT_EQ(std::memcmp(t + 16, "8BB8", 4), 0);
    const auto values = ReadTrailer(std::span(header).last(kCaptureTrailerSize));
    ASSERT_TRUE(values);
    EXPECT_EQ(values->a, 0xA1A2A3A4u);
  }
}

TEST(CaptureHeader, RecordsCarryTheirFields) {
  const auto title = TitleRecord();
  ASSERT_EQ(title.size(), 64u);
  EXPECT_STREQ(reinterpret_cast<const char *>(&title[4]), "Performance Analysis Data");
  const auto created = CreatedOnRecord(0);
  ASSERT_EQ(created.size(), 128u);
  const std::string text(reinterpret_cast<const char *>(&created[4]));
  EXPECT_EQ(text.rfind("Created on ", 0), 0u);
  // The prefix has 11 characters and the C time text 25, its line feed included.
  EXPECT_EQ(text.size(), 11u + 25u) << "the C library's time text and its line feed";
  std::vector<uint8_t> info(256);
  // Each info byte holds its own offset, so a byte found in the record tells where it was copied
  // from.
  for (size_t i = 0; i < info.size(); ++i) info[i] = uint8_t(i);
  const auto ctl = ControllerRecord(2, info);
  ASSERT_EQ(ctl.size(), 256u);
  EXPECT_EQ(ctl[0], 10);
  EXPECT_EQ(ctl[4], 2);
  const std::vector<uint8_t> bytes9to14(ctl.begin() + 9, ctl.begin() + 15);
  // The copy is not one block: source byte 23 is skipped between 22 and 24, and record byte 8
  // stays 0.
  EXPECT_EQ(bytes9to14, (std::vector<uint8_t>{20, 21, 22, 24, 25, 26}));
  EXPECT_EQ(std::vector<uint8_t>(ctl.begin() + 28, ctl.begin() + 32), (std::vector<uint8_t>{36, 37, 38, 39}));
  EXPECT_EQ(ctl[60], 109);
  EXPECT_EQ(ctl[8], 0);
  const auto block = TroubleShooterBlock({1, 2, 3});
  EXPECT_EQ(std::memcmp(block.data(), "Performance TroubleShooter", 26), 0);
  // The block stores b before a, while the trailer has a first, so the two layouts cannot share
  // offsets.
  EXPECT_EQ(proto::get_u32le(&block[64]), 2u);
  EXPECT_EQ(proto::get_u32le(&block[68]), 1u);
  const auto back = ReadTroubleShooterBlock(block);
  EXPECT_EQ(back.a, 1u);
  EXPECT_EQ(back.b, 2u);
  EXPECT_EQ(back.c, 3);
}

TEST(CaptureDataPage, EntriesOnlyWithinTheUsedLength) {
  struct Case {
    uint16_t used;
    size_t entries;
  } cases[] = {{11, 0}, {12, 0}, {28, 1}, {27, 0}, {4092, 255}, {4093, 0}, {65535, 0}};
  // The count is (used - 12) / 16, rounded down: 27 gives 0, 28 gives 1 and 4092 gives 255. A
  // length above 4092 gives 0 entries, not as many as would fit.
  for (const Case &c : cases) EXPECT_EQ(DataPageEntries(PageWithLength(c.used, 1)), c.entries) << c.used;
  // A page can also be marked by 16 in byte 8 with byte 0 left zero. The length 60 in bytes 10 and
  // 11 gives (60 - 12) / 16 = 3.
  std::vector<uint8_t> by_byte8(kCapturePageSize, 0);
  by_byte8[8] = 16;
  proto::put_u16le(&by_byte8[10], 12 + 16 * 3);
  EXPECT_EQ(DataPageEntries(by_byte8), 3u);
  // No value means that this is no data page, which differs from a data page with 0 entries.
  EXPECT_FALSE(DataPageEntries(capturetest::OtherPage()));
  EXPECT_FALSE(DataPageEntries(std::vector<uint8_t>(11, 7))) << "too short to hold the mark and L";
}

TEST(CaptureRing, KeepsTheNewest40000AndFollowsTheFillPosition) {
  CaptureRing ring;
  ASSERT_TRUE(ring.Allocate());
  auto entries = [](size_t n, uint32_t first) {
    // The stamps start at first and rise by 1, so until the ring wraps, an entry's stamp equals
    // its slot once the ring has restarted at 0.
    const auto page = DataPage(n, first, 1, first);
    return std::vector<uint8_t>(page.begin() + 12, page.begin() + 12 + 16 * n);
  };
  ring.Put(entries(10, 100), true);
  EXPECT_EQ(ring.count(), 10u);
  EXPECT_EQ(ring.oldest(), 0u);
  EXPECT_EQ(ring.newest(), 9u);
  ring.Put({}, false); // a page with no entries keeps the ring as it is
  EXPECT_EQ(ring.count(), 10u);
  ring.Put(entries(5, 0), true); // the first page after a start restarts it
  EXPECT_EQ(ring.count(), 5u);
  EXPECT_EQ(EntryTime(ring.at(ring.newest())), 4u);
  // 156 pages more of 255: 39,785 entries, then one page wraps by 40.
  uint32_t next = 5;
  for (int i = 0; i < 156; ++i, next += 255) ring.Put(entries(255, next), false);
  EXPECT_EQ(ring.count(), 39785u);
  EXPECT_EQ(ring.oldest(), 0u);
  // 39,785 + 255 = 40,040, so the last 40 entries overwrite slots 0 to 39. Slot 40 then holds the
  // oldest entry, with stamp 40, and slot 39 the newest, with stamp 40,039.
  ring.Put(entries(255, next), false);
  next += 255;
  EXPECT_EQ(ring.count(), 40000u);
  EXPECT_EQ(ring.oldest(), 40u) << "the oldest index is the fill position";
  EXPECT_EQ(ring.newest(), 39u);
  EXPECT_EQ(EntryTime(ring.at(ring.newest())), next - 1);
  EXPECT_EQ(EntryTime(ring.at(ring.oldest())), next - 40000);
}

} // namespace
