// The capture file reader on files made here: header ends, entry bounds,
// the search by time, window loads, ring access and damaged files.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"
#include "tests/clients/san_capture_tests/capture_relay.h"
#include "tests/clients/support/chosen_fifo.h"
#include "tests/clients/support/client_test_support.h"

namespace capturetest {
namespace {

using san::CaptureEntry;
namespace ce = san::capture_error;

// A capture file: header pages (header_records extra 256-byte records)
// and the pages given.
std::vector<uint8_t> CaptureFile(const std::vector<std::vector<uint8_t>> &pages, size_t header_records = 0) {
  // The title takes 64 bytes and each extra record 256. Fifteen extras end at 3904 and still leave
  // room for the end record and trailer; a sixteenth would end at 4160, so from there on the
  // header has two pages.
  san::CaptureHeaderPages header;
  header.Add(san::TitleRecord());
  for (size_t i = 0; i < header_records; ++i) header.Add(std::vector<uint8_t>(256, 10));
  // The three values come back as the capture's start values when the file is opened, so a test
  // can check that the right trailer was read.
  std::vector<uint8_t> bytes = header.Finish({5, 6, 7});
  for (const auto &p : pages) bytes.insert(bytes.end(), p.begin(), p.end());
  return bytes;
}

// The members depend on their order: conn is built from context, and path from dir.
class CaptureReader : public ::testing::Test {
protected:
  // This body runs before any member is destroyed, so the capture is closed while dir still
  // exists. Left to the members, dir would go before conn.
  ~CaptureReader() override { conn.CloseCapture(); }
  // Writes the file and opens it for display. Returns the open's result.
  int Open(const std::vector<uint8_t> &bytes, uint8_t append = 1) {
    // The stream is a temporary that closes at the end of this statement, so all bytes are written
    // before the open below reads them. It also truncates, so a second Open replaces the earlier
    // file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    // The mode is set before the open because it decides how much one window load takes, as the
    // test with 120 pages shows.
    conn.SetAppendMode(append);
    return conn.PerformanceCapture(2, path);
  }
  // Ring numbers count from 1 at the oldest entry. The entry's first four bytes are its index; a
  // failed copy is reported by the expectation.
  uint32_t EntryIndex(uint32_t ring_number) {
    CaptureEntry e{};
    EXPECT_EQ(conn.CopyRingEntry(ring_number, e), 0) << ring_number;
    return proto::get_u32le(e.data());
  }

  san::ClientContext context;
  san::CServerConnection conn{context};
  kivtest::TempDir dir{"capture-reader-"};
  std::string path = dir.file("c.paf");
};

TEST_F(CaptureReader, FindsTheDataPagesBehindATwoPageHeader) {
  // Twenty extra records make two header pages, so the data pages are 3 and 5 with a foreign page
  // 4 between them. That page counts in page_count but adds nothing to entry_count, 10 + 5 = 15.
  // The last stamp is 300 + 4 = 304.
  ASSERT_EQ(Open(CaptureFile({DataPage(10, 100), OtherPage(), DataPage(5, 300, 1, 10)}, 20)), 0) << conn.m_CommError;
  EXPECT_EQ(conn.m_Capture.first_data_page, 3u);
  EXPECT_EQ(conn.m_Capture.last_page, 5u);
  EXPECT_EQ(conn.m_Capture.page_count, 3u);
  EXPECT_EQ(conn.m_Capture.entry_count, 15u);
  EXPECT_EQ(conn.m_Capture.first_time, 100u);
  EXPECT_EQ(conn.m_Capture.last_time, 304u);
  EXPECT_EQ(conn.m_Capture.start.a, 5u);
  CaptureEntry e{};
  ASSERT_EQ(conn.ReadPageEntry(3, 255, e), 0);
  EXPECT_EQ(san::EntryTime(e), 109u) << "entry 255 of a page of 10 is its tenth";
  EXPECT_EQ(conn.ReadPageEntry(4, 1, e), -1) << "no data page";
  uint32_t count = 0;
  EXPECT_EQ(conn.GetPageEntryCount(5, &count), 0);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(conn.GetDataPageCount(&count), 0);
  EXPECT_EQ(count, 3u);
}

TEST_F(CaptureReader, DamagedFilesAreRefused) {
  // No trailer anywhere.
  EXPECT_EQ(Open(std::vector<uint8_t>(3 * kPage, 1)), -1);
  EXPECT_EQ(conn.m_CommError, ce::kOpen);
  // Header pages only, and a partial page after them.
  auto header_only = CaptureFile({});
  // The 100 bytes are less than a page, so they do not count as a page after the header.
  header_only.resize(header_only.size() + 100, 7);
  EXPECT_EQ(Open(header_only), -1);
  EXPECT_EQ(conn.m_CommError, ce::kNoPages);
  // A missing file.
  EXPECT_EQ(conn.PerformanceCapture(2, dir.file("none.paf")), -1);
  EXPECT_EQ(conn.m_CommError, ce::kOpen);
  // A FIFO is refused at once, not waited on.
  clienttest::ChosenFifo fifo(dir.file("pipe.paf"));
  ASSERT_TRUE(fifo.made());
  // Opening a FIFO for reading normally blocks until a writer comes, so the refusal must come
  // without such a wait.
  EXPECT_TRUE(fifo.Answers([&] { EXPECT_EQ(conn.PerformanceCapture(2, fifo.path()), -1); }))
      << "the open waited for a writer";
  EXPECT_EQ(conn.m_CommError, ce::kOpen);
  // Loads need a file open for display.
  conn.CloseCapture();
  // Cleared by hand, so that the refusal below does not depend on what CloseCapture leaves in the
  // flag.
  conn.m_Capture.display = false;
  EXPECT_EQ(conn.LoadCaptureWindow(0, 0), -1);
  EXPECT_EQ(conn.m_CommError, ce::kNotDisplayed);
}

TEST_F(CaptureReader, FindsATimeAtItsFirstEntry) {
  auto page = DataPage(8, 0);
  const uint32_t stamps[] = {10, 20, 20, 20, 30, 40, 40, 50};
  // An entry's stamp is its second four bytes, after the index; entries start at byte 12 of the
  // page.
  for (size_t i = 0; i < 8; ++i) proto::put_u32le(&page[12 + 16 * i + 4], stamps[i]);
  ASSERT_EQ(Open(CaptureFile({DataPage(3, 1), page})), 0);
  struct Case {
    uint32_t time;
    int direction;
    uint32_t page, index, found;
  } cases[] = {
      {20, 1, 3, 1, 20}, // equal stamps step back to the first
      {40, 0, 3, 5, 40},
      {25, 1, 3, 4, 30}, // none equal: the next one
      {25, 0, 3, 3, 20}, // or the one before
      {0, 1, 2, 0, 1},   // before the first entry: the first entry
      {5, 1, 3, 0, 10},  // between pages: the next page's first
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.time);
    // The time is both input and output: it comes back as the stamp found. Indexes count from 0
    // here. For 25 with direction 0 the answer is index 3, the last of the three 20s, since
    // stepping back to the first applies to an exact match.
    uint32_t t = c.time, page_no = 0, index = 0;
    ASSERT_EQ(conn.FindEntryByTime(&t, c.direction, &page_no, &index), 0);
    EXPECT_EQ(page_no, c.page);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(t, c.found);
  }
  // 51 lies after the last stamp, 50, so there is no next entry to give and the search fails.
  uint32_t late = 51, p = 0, i = 0;
  EXPECT_EQ(conn.FindEntryByTime(&late, 1, &p, &i), -1);
}

TEST_F(CaptureReader, AWindowLoadsItsEntriesIntoTheRing) {
  std::vector<std::vector<uint8_t>> pages;
  // Page i holds stamps from 100 * (i + 1) and indexes from 10 * i, so stamp 205 has index 15 and
  // stamp 303 has index 23.
  for (uint32_t i = 0; i < 4; ++i) pages.push_back(DataPage(10, 100 * (i + 1), 1, 10 * i));
  ASSERT_EQ(Open(CaptureFile(pages)), 0);
  // Both ends are inclusive: five entries from the second page and four from the third.
  ASSERT_EQ(conn.LoadCaptureWindow(205, 303), 0);
  EXPECT_EQ(conn.m_Capture.ring.count(), 9u); // stamps 205-209 and 300-303
  EXPECT_EQ(EntryIndex(1), 15u);
  EXPECT_EQ(EntryIndex(9), 23u) << "the newest is reachable too";
  EXPECT_FALSE(conn.m_Capture.more_to_load);
  CaptureEntry e;
  EXPECT_EQ(conn.CopyRingEntry(0, e), -1);
  EXPECT_EQ(conn.m_CommError, ce::kRingIndex);
  // Number 0 and a number above the ring's 40,000 slots are refused, and so is 10, which is within
  // the ring but past the 9 entries loaded.
  EXPECT_EQ(conn.CopyRingEntry(40001, e), -1);
  EXPECT_EQ(conn.CopyRingEntry(10, e), -1);
  EXPECT_EQ(conn.GetRingEntry(0), nullptr);
  ASSERT_NE(conn.GetRingEntry(9), nullptr);
  EXPECT_EQ(proto::get_u32le(conn.GetRingEntry(9)), 23u);
  // A start before the first entry starts there; one after the end gives
  // an empty window.
  ASSERT_EQ(conn.LoadCaptureWindow(1, 0), 0);
  EXPECT_EQ(conn.m_Capture.ring.count(), 40u);
  ASSERT_EQ(conn.LoadCaptureWindow(300, 200), 0);
  EXPECT_EQ(conn.m_Capture.ring.count(), 0u);
}

TEST_F(CaptureReader, ALongWindowLoadsInParts) {
  // 156 pages of 255: 39,780 entries, more than one load takes.
  std::vector<std::vector<uint8_t>> pages;
  for (uint32_t i = 0; i < 156; ++i) pages.push_back(DataPage(255, 1 + 255 * i, 1, 255 * i));
  ASSERT_EQ(Open(CaptureFile(pages)), 0);
  EXPECT_EQ(conn.m_Capture.entry_count, 39780u);
  ASSERT_EQ(conn.LoadCaptureWindow(0, 0), 0);
  // The load stops after 155 whole pages, 39,525 entries, although the file's 39,780 would fit in
  // the ring.
  EXPECT_EQ(conn.m_Capture.ring.count(), 155u * 255);
  EXPECT_TRUE(conn.m_Capture.more_to_load);
  ASSERT_EQ(conn.LoadCaptureMore(), 0);
  // The second part replaces the first instead of adding to it, so ring number 1 is now the entry
  // with index 39,525.
  EXPECT_EQ(conn.m_Capture.ring.count(), 255u);
  EXPECT_EQ(EntryIndex(1), 155u * 255);
  EXPECT_FALSE(conn.m_Capture.more_to_load);
}

TEST_F(CaptureReader, AnAppendFileLoadsPastPage99AndARingFileInParts) {
  std::vector<std::vector<uint8_t>> pages;
  for (uint32_t i = 0; i < 120; ++i) pages.push_back(DataPage(2, 10 + 2 * i, 1, 2 * i));
  ASSERT_EQ(Open(CaptureFile(pages), 1), 0);
  ASSERT_EQ(conn.LoadCaptureWindow(0, 0), 0);
  EXPECT_EQ(conn.m_Capture.ring.count(), 240u);
  EXPECT_FALSE(conn.m_Capture.more_to_load);
  conn.CloseCapture();
  // The same bytes in the other mode: a load stops after 99 data pages, or 198 entries, and the
  // remaining 21 pages need a second load.
  ASSERT_EQ(Open(CaptureFile(pages), 0), 0);
  ASSERT_EQ(conn.LoadCaptureWindow(0, 0), 0);
  EXPECT_EQ(conn.m_Capture.ring.count(), 99u * 2);
  EXPECT_TRUE(conn.m_Capture.more_to_load);
  ASSERT_EQ(conn.LoadCaptureMore(), 0);
  EXPECT_EQ(conn.m_Capture.ring.count(), 21u * 2);
  EXPECT_EQ(EntryIndex(1), 99u * 2);
}

TEST_F(CaptureReader, CursorAndFileEntries) {
  ASSERT_EQ(Open(CaptureFile({DataPage(3, 1)})), 0);
  uint32_t position = 9998;
  // A forward step from 9998 lands on 0, but 9999 itself is refused, and a backward step from 0
  // does not wrap round.
  EXPECT_EQ(conn.StepCursor(1, &position), 0);
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(conn.StepCursor(0, &position), -1) << "the lower bound";
  position = 9999;
  EXPECT_EQ(conn.StepCursor(1, &position), -1) << "the upper bound";
  CaptureEntry e;
  // This counts 16-byte units from the start of the file, header included, so unit 0 begins with
  // the title record's type, 1.
  ASSERT_EQ(conn.ReadFileEntry(0, e), 0);
  EXPECT_EQ(e[0], 1) << "the file's first 16 bytes";
  EXPECT_EQ(conn.ReadFileEntry(10001, e), -1);
}

TEST_F(CaptureReader, RandomFilesAreReadSafely) {
  // The fixed seed gives the same files on every run, so a failing round can be repeated.
  std::mt19937 random(2611);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::vector<uint8_t>> pages;
    const int count = int(random() % 6);
    for (int i = 0; i < count; ++i) {
      std::vector<uint8_t> page(kPage);
      for (auto &b : page) b = uint8_t(random());
      // About half of the pages get the data page mark, so random lengths in bytes 10 and 11 reach
      // the entry count.
      if (random() % 2) page[0] = 7; // marked, with whatever length it holds
      pages.push_back(std::move(page));
    }
    auto bytes = CaptureFile(pages, random() % 20);
    // The cut is at most 2999 bytes, less than a page, so the size cannot go below zero. With no
    // data pages it removes the header's own trailer, and the open may fail.
    bytes.resize(bytes.size() - random() % 3000); // maybe a partial page
    if (Open(bytes) == 0) {
      // The results are ignored on purpose: any answer will do, as long as the reader survives the
      // bytes.
      conn.LoadCaptureWindow(0, 0);
      conn.LoadCaptureWindow(uint32_t(random()), uint32_t(random()));
      conn.LoadCaptureMore();
      CaptureEntry e;
      for (uint32_t m = 0; m < 5; ++m) conn.CopyRingEntry(m, e);
    }
    conn.CloseCapture();
  }
}

} // namespace
} // namespace capturetest
