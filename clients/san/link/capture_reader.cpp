// Reading capture files back for display: the header's end, the bounds of
// the entries, the search by time stamp and the loads of a time window
// into the entry ring. The reader has its own stream and never writes.
#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "clients/platform/bounded_read.h"
#include "clients/san/link/server_connection.h"

namespace san {

namespace ce = capture_error;

namespace {
constexpr uint32_t kLoadLimit = 39500;       // a load stops once more entries than this are in
constexpr uint32_t kRingFileLoadPages = 99;  // pages one load of a ring-mode file reads at most
constexpr uint32_t kFileEntryMax = 10000;
constexpr uint32_t kCursorWrapForward = 9998, kCursorTop = 9999;
constexpr size_t kPageHeadRead = 36;

// Pages count from 1, so page 3 starts at 8192. Page 0 would wrap around; PageEntries turns it
// away before it gets here. The widening to 64 bits comes before the multiplication, which could
// otherwise overflow.
uint64_t PageOffset(uint32_t page) { return uint64_t(page - 1) * kCapturePageSize; }
uint64_t EntryOffset(uint32_t page, size_t index) {
  return PageOffset(page) + kDataPageHead + index * kCaptureEntrySize;
}
} // namespace

// Seeks before each read, so callers need not care where an earlier call left the stream. A short
// read counts as failure, though out may then be partly overwritten.
bool CServerConnection::ReadAt(uint64_t offset, uint8_t *out, size_t n) {
  std::FILE *f = m_Capture.display_file.get();
  if (!f || std::fseek(f, long(offset), SEEK_SET) != 0) return false;
  return std::fread(out, 1, n, f) == n;
}

std::optional<size_t> CServerConnection::PageEntries(uint32_t page) {
  if (page == 0) return std::nullopt;
  uint8_t head[kPageHeadRead];
  // Asks for 36 bytes although DataPageEntries needs only 12, so a page cut off before byte 36 is
  // also reported as no data page.
  if (!ReadAt(PageOffset(page), head, sizeof head)) return std::nullopt;
  return DataPageEntries(head);
}

int CServerConnection::OpenCaptureForDisplay() {
  CaptureState &c = m_Capture;
  if (c.worker_alive) {
    m_CommError = ce::kRunning;
    return -1;
  }
  {
    // The ring is emptied before the new file is opened, so a failed open leaves no entries of the
    // previous file behind.
    std::lock_guard hold(context_->capture_ring_lock);
    c.ring.Clear();
    c.loaded = c.ring_first = c.ring_last = 0;
  }
  // The user's choice: a FIFO or device is refused, not waited on.
  const int fd = plat::OpenRegularFile(c.file_name);
  // Once fdopen succeeds the stream owns the descriptor; only when it fails must the descriptor be
  // closed by hand.
  c.display_file.reset(fd >= 0 ? ::fdopen(fd, "rb") : nullptr);
  if (!c.display_file) {
    if (fd >= 0) ::close(fd);
    m_CommError = ce::kOpen;
    return -1;
  }
  {
    std::lock_guard hold(context_->capture_ring_lock);
    if (!c.ring.Allocate()) {
      m_CommError = ce::kNoMemory;
      return -1;
    }
  }
  // The header end has to be known first, because the data page count is measured from it. A file
  // with one header page and no data gives first = 2 and last = 1, hence a count of 0, which
  // LoadCaptureBounds refuses.
  uint32_t first = 0, last = 0;
  if (FindHeaderEnd(&first) != 0) {
    m_CommError = ce::kOpen;
    return -1;
  }
  if (GetLastPageNumber(&last) != 0) return -1;
  c.first_data_page = c.first_written = first;
  c.last_page = c.last_written = last;
  c.page_count = last >= first ? last - first + 1 : 0;
  return LoadCaptureBounds();
}

int CServerConnection::LoadCaptureBounds() {
  CaptureState &c = m_Capture;
  if (c.page_count == 0) {
    m_CommError = ce::kNoPages;
    return -1;
  }
  CaptureEntry first{}, last{};
  // Both searches skip pages without entries, so this fails only when no page in the range yields
  // a readable entry.
  if (GetFirstEntry(first) != 0 || GetLastEntry(last) != 0) {
    m_CommError = ce::kNoPages;
    return -1;
  }
  uint32_t total = 0;
  CountEntries(&total);
  // The lock is taken only now, after the scan over all data pages, so ring users do not wait for
  // that file reading.
  std::lock_guard hold(context_->capture_ring_lock);
  c.first_time = EntryTime(first);
  c.last_time = EntryTime(last);
  c.entry_count = total;
  return 0;
}

// Finds the first data page by testing the last 20 bytes of each page for the trailer, beginning
// at offset 4076 for page 1. The trailer's start values are kept in m_Capture.start. The walk ends
// with -1 at the first page that is not wholly in the file.
int CServerConnection::FindHeaderEnd(uint32_t *first_data_page) {
  uint8_t tail[kCaptureTrailerSize];
  for (uint32_t page = 1; ReadAt(PageOffset(page + 1) - kCaptureTrailerSize, tail, sizeof tail); ++page) {
    if (const auto values = ReadTrailer(tail)) {
      m_Capture.start = *values;
      *first_data_page = page + 1;
      return 0;
    }
  }
  return -1;
}

int CServerConnection::GetLastPageNumber(uint32_t *page) {
  std::FILE *f = m_Capture.display_file.get();
  long size = -1;
  if (f && std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size < 0) {
    m_CommError = ce::kPages;
    return -1;
  }
  *page = uint32_t(uint64_t(size) / kCapturePageSize); // a partial last page does not count
  return 0;
}

// Measures the file anew, so the result can differ from page_count, which keeps the value found at
// opening.
int CServerConnection::GetDataPageCount(uint32_t *count) {
  uint32_t last = 0;
  if (GetLastPageNumber(&last) != 0) return -1;
  *count = last >= m_Capture.first_data_page ? last - m_Capture.first_data_page + 1 : 0;
  return 0;
}

// The entry number counts from 1 and is clamped to what the page holds: on a page of 40 entries, 0
// gives the first and 255 the fortieth. A page that is no data page, or is empty, returns -1
// without setting m_CommError.
int CServerConnection::ReadPageEntry(uint32_t page, uint32_t entry, CaptureEntry &out) {
  if (!m_Capture.display_file) {
    m_CommError = ce::kOpen;
    return -1;
  }
  const std::optional<size_t> n = PageEntries(page);
  if (!n || *n == 0) return -1;
  const size_t index = std::clamp<size_t>(entry, 1, *n) - 1;
  if (!ReadAt(EntryOffset(page, index), out.data(), out.size())) {
    m_CommError = ce::kOpen;
    return -1;
  }
  return 0;
}

int CServerConnection::GetFirstEntry(CaptureEntry &out) {
  for (uint32_t page = m_Capture.first_data_page; page <= m_Capture.last_page && page != 0; ++page)
    if (ReadPageEntry(page, 1, out) == 0) return 0;
  return -1;
}

int CServerConnection::GetLastEntry(CaptureEntry &out) {
  // Asking for entry 255 lets the clamp in ReadPageEntry pick the last one. The test for page 0
  // ends the walk before the unsigned counter can wrap.
  for (uint32_t page = m_Capture.last_page; page >= m_Capture.first_data_page && page != 0; --page)
    if (ReadPageEntry(page, kPageEntriesMax, out) == 0) return 0;
  return -1;
}

int CServerConnection::GetPageEntryCount(uint32_t page, uint32_t *count) {
  const std::optional<size_t> n = PageEntries(page);
  if (!n) return -1;
  *count = uint32_t(*n);
  return 0;
}

// Pages that cannot be read or are no data pages add nothing, and the call still returns 0. A
// first page of 0 is raised to 1.
int CServerConnection::SumPageEntries(uint32_t first_page, uint32_t last_page, uint32_t *sum) {
  uint32_t total = 0;
  for (uint32_t page = std::max(first_page, 1u); page <= last_page; ++page) {
    uint32_t n = 0;
    if (GetPageEntryCount(page, &n) == 0) total += n;
  }
  *sum = total;
  return 0;
}

int CServerConnection::CountEntries(uint32_t *total) {
  return SumPageEntries(m_Capture.first_data_page, m_Capture.last_page, total);
}

// Appends a range of entries to out; both indexes count from 0 and the end is included. On a page
// of 100 entries, 90 to 254 is cut to 90-99 and gives ten. A range past the page's entries is a
// success with count 0, while a page that is no data page returns -1.
int CServerConnection::ReadPageEntries(uint32_t page, uint32_t first_index, uint32_t end_index,
                                       std::vector<uint8_t> &out, uint32_t *count) {
  *count = 0;
  const std::optional<size_t> n = PageEntries(page);
  if (!n) return -1;
  if (*n == 0 || first_index >= *n) return 0;
  const size_t last = std::min<size_t>(end_index, *n - 1);
  if (last < first_index) return 0;
  const size_t entries = last - first_index + 1;
  const size_t at = out.size();
  out.resize(at + entries * kCaptureEntrySize);
  if (!ReadAt(EntryOffset(page, first_index), &out[at], entries * kCaptureEntrySize)) {
    // Takes back the room added above, so a failed read leaves the entries gathered from earlier
    // pages as they were.
    out.resize(at);
    m_CommError = ce::kPages;
    return -1;
  }
  *count = uint32_t(entries);
  return 0;
}

// Locates an entry by time, going page by page and then halving within the page; this relies on
// time stamps that do not decrease through the file. On success the caller's time is replaced by
// the stamp of the entry found. A time later than all entries gives -1. The direction matters only
// for a time that falls between two stamps of one page.
int CServerConnection::FindEntryByTime(uint32_t *time, int direction, uint32_t *page, uint32_t *index) {
  for (uint32_t p = m_Capture.first_data_page; p <= m_Capture.last_page && p != 0; ++p) {
    const std::optional<size_t> n = PageEntries(p);
    if (!n || *n == 0) continue;
    std::vector<uint8_t> entries;
    uint32_t got = 0;
    if (ReadPageEntries(p, 0, uint32_t(*n - 1), entries, &got) != 0 || got == 0) continue;
    const auto stamp = [&](size_t i) { return EntryTime(std::span(&entries[i * kCaptureEntrySize], 16)); };
    if (*time < stamp(0)) {
      *page = p;
      *index = 0;
      *time = stamp(0);
      return 0;
    }
    if (*time > stamp(got - 1)) continue;
    // Binary search, then back to the first entry of that time.
    size_t low = 0, high = got - 1, mid = 0;
    bool found = false;
    while (low <= high) {
      mid = (low + high) / 2;
      if (stamp(mid) == *time) {
        found = true;
        break;
      }
      // The indexes are unsigned, so the search must stop at mid 0 instead of letting high drop
      // below zero.
      if (stamp(mid) < *time) low = mid + 1;
      else if (mid == 0) break;
      else high = mid - 1;
    }
    // The search can stop on either side of a missing time, so the loops below settle the exact
    // neighbour. For stamps 10, 20, 30 and time 25 it stops at index 2: direction 1 keeps 30, the
    // other steps back to 20.
    size_t i = mid;
    if (found) {
      while (i > 0 && stamp(i - 1) == *time) --i;
    } else if (direction == 1) { // the first entry after the time
      while (i + 1 < got && stamp(i) < *time) ++i;
      while (i > 0 && stamp(i - 1) > *time) --i;
    } else { // the last entry before it
      while (i > 0 && stamp(i) > *time) --i;
      while (i + 1 < got && stamp(i + 1) < *time) ++i;
    }
    *page = p;
    *index = uint32_t(i);
    *time = stamp(i);
    return 0;
  }
  return -1;
}

// Reads pages from start_page (from start_index on) towards the window's
// end into the ring. Called under the capture ring lock.
int CServerConnection::LoadPages(uint32_t start_page, uint32_t start_index) {
  CaptureState &c = m_Capture;
  std::vector<uint8_t> entries;
  uint32_t loaded = 0, pages = 0, page = start_page, first = start_index;
  while (page <= c.window_end_page && page != 0) {
    // Only the window's last page is cut at the end entry; on the others 254 means all, since
    // ReadPageEntries limits it to the page.
    const uint32_t end = page == c.window_end_page ? c.window_end_entry : uint32_t(kPageEntriesMax - 1);
    uint32_t got = 0;
    ReadPageEntries(page, first, end, entries, &got); // pages that are no data pages add nothing
    loaded += got;
    ++page;
    ++pages;
    // The start index applies to the first page alone.
    first = 0;
    // Tested after each whole page, so at most 39500 + 255 = 39755 entries gather, which still
    // fits the ring's 40000.
    if (loaded > kLoadLimit) break;
    if (!c.append_mode && pages >= kRingFileLoadPages) break;
  }
  // Replaces the ring's contents rather than adding to them. The page after the last one read is
  // kept so that LoadCaptureMore can go on from there.
  c.ring.Load(entries);
  c.loaded = loaded;
  c.ring_first = 0;
  c.ring_last = loaded ? loaded - 1 : 0;
  c.next_page = page;
  c.more_to_load = page <= c.window_end_page;
  return 0;
}

// Why a load cannot run (under the ring lock): 263 nothing displayed, 265
// no ring, 261 no file; 0 when it can.
int32_t CServerConnection::LoadRefusal() const {
  if (!m_Capture.display) return ce::kNotDisplayed;
  if (!m_Capture.ring.allocated()) return ce::kNoMemory;
  if (!m_Capture.display_file) return ce::kPages;
  return 0;
}

// A time of 0 leaves that side of the window open. The window's end is stored in m_Capture because
// later LoadCaptureMore calls stop at the same place.
int CServerConnection::LoadCaptureWindow(uint32_t start_time, uint32_t end_time) {
  CaptureState &c = m_Capture;
  std::lock_guard hold(context_->capture_ring_lock);
  if (const int32_t refusal = LoadRefusal()) {
    m_CommError = refusal;
    return -1;
  }
  // An empty window is a success: the ring is cleared and 0 returned, with no error set.
  const auto empty = [&] {
    c.ring.Clear();
    c.loaded = c.ring_first = c.ring_last = 0;
    c.more_to_load = false;
    return 0;
  };
  if (start_time && end_time && start_time > end_time) return empty();
  uint32_t start_page = c.first_data_page, start_index = 0;
  if (start_time) {
    uint32_t t = start_time;
    if (FindEntryByTime(&t, 1, &start_page, &start_index) != 0) return empty(); // after the last entry
  }
  // The end of the file is the default and also serves an end time later than all entries, for
  // which the search fails.
  c.window_end_page = c.last_page;
  c.window_end_entry = uint32_t(kPageEntriesMax - 1);
  if (end_time) {
    uint32_t t = end_time, page = 0, index = 0;
    if (FindEntryByTime(&t, 0, &page, &index) == 0) {
      c.window_end_page = page;
      c.window_end_entry = index;
    }
  }
  c.window_start_page = start_page;
  c.window_start_entry = start_index;
  return LoadPages(start_page, start_index);
}

// Loads the next portion of the window in place of the current one, always from entry 0 because
// loads stop only between pages. With nothing left it returns 0 and leaves the ring alone.
int CServerConnection::LoadCaptureMore() {
  CaptureState &c = m_Capture;
  std::lock_guard hold(context_->capture_ring_lock);
  if (const int32_t refusal = LoadRefusal()) {
    m_CommError = refusal;
    return -1;
  }
  if (!c.more_to_load) return 0;
  return LoadPages(c.next_page, 0);
}

// Entry numbers count from 1. The pointer leads into the ring itself and the lock ends with the
// call, so a later load changes what it shows; CopyRingEntry copies under the lock instead.
const uint8_t *CServerConnection::GetRingEntry(uint32_t number) {
  std::lock_guard hold(context_->capture_ring_lock);
  if (number == 0 || number > kCaptureRingEntries || number > m_Capture.ring.count()) {
    m_CommError = ce::kRingIndex;
    return nullptr;
  }
  return m_Capture.ring.at(number - 1).data();
}

int CServerConnection::CopyRingEntry(uint32_t number, CaptureEntry &out) {
  std::lock_guard hold(context_->capture_ring_lock);
  if (number == 0 || number > kCaptureRingEntries || number > m_Capture.ring.count()) {
    m_CommError = ce::kRingIndex;
    return -1;
  }
  const auto entry = m_Capture.ring.at(number - 1);
  std::copy(entry.begin(), entry.end(), out.begin());
  return 0;
}

int CServerConnection::ReadFileEntry(uint32_t number, CaptureEntry &out) {
  if (number > kFileEntryMax || m_Capture.entry_count == 0) return -1;
  return ReadAt(uint64_t(number) * kCaptureEntrySize, out.data(), out.size()) ? 0 : -1;
}

// Moves forward for direction 1 and back for any other value. At the cursor's bound it returns -1
// and leaves the position unchanged.
int CServerConnection::StepCursor(int direction, uint32_t *position) {
  const CaptureState &c = m_Capture;
  if (direction == 1) {
    if (*position >= c.cursor_high) return -1;
    *position = *position == kCursorWrapForward ? 0 : *position + 1;
  } else {
    if (*position <= c.cursor_low) return -1;
    *position = *position == 0 ? kCursorTop : *position - 1;
  }
  return 0;
}

int CServerConnection::SetCaptureFileName(const std::string &name) {
  m_Capture.file_name = name; // a start refuses one that is too long
  m_Capture.temporary = false;
  return 0;
}

int CServerConnection::GetCaptureFileName(std::string *name) const {
  *name = m_Capture.file_name;
  return 0;
}

int CServerConnection::DeleteCaptureFile() {
  ::unlink(m_Capture.file_name.c_str());
  return 0;
}

int CServerConnection::CloseCaptureStream() {
  m_Capture.display_file.reset();
  // The other stream stays open while the worker is alive; only the display stream is closed
  // regardless.
  if (!m_Capture.worker_alive) m_Capture.file.reset();
  return 0;
}

int CServerConnection::SetAppendMode(uint8_t append_mode) {
  m_Capture.append_mode = append_mode;
  return 0;
}

int CServerConnection::GetAppendMode(int *append_mode) const {
  *append_mode = m_Capture.append_mode;
  return 0;
}

int CServerConnection::ReopenCaptureForAppend() {
  CaptureState &c = m_Capture;
  if (c.worker_alive) {
    m_CommError = ce::kRunning;
    return -1;
  }
  // In this mode writes go to the end of the file wherever the read position is, so seeking to the
  // start for the block does not endanger existing data. A missing file is created empty and then
  // fails the 512-byte read below.
  c.file.reset(std::fopen(c.file_name.c_str(), "a+b"));
  std::array<uint8_t, kTroubleShooterBlockSize> block{};
  if (!c.file || std::fseek(c.file.get(), 0, SEEK_SET) != 0 ||
      std::fread(block.data(), 1, block.size(), c.file.get()) != block.size()) {
    c.file.reset();
    m_CommError = ce::kOpen;
    return -1;
  }
  // Restores the start values and header size that the file was begun with, so appended data
  // continues under the same header.
  c.start = ReadTroubleShooterBlock(block);
  c.header_form = true;
  c.header_bytes = block.size();
  return 0;
}

} // namespace san
