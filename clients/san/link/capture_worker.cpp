// The capture worker: fetches the collected pages page by page, stores
// them in the capture file and keeps their entries in the ring.
#include <cstdio>

#include "clients/san/link/server_connection.h"

namespace san {

namespace {
constexpr uint32_t kFirstWaitMs = 4000; // the server needs a moment after the start
constexpr uint32_t kNoPageWaitMs = 100;
constexpr size_t kPageAt = 96; // the page follows the 96-byte reply frame
} // namespace

// link: a copy of this connection (its own buffer; the socket and its
// exchange lock shared), so the user-interface thread may send the stop
// request on this one meanwhile. The worker's stop request does not wait
// for the worker.
int CServerConnection::PerfCaptureThread(std::shared_ptr<CServerConnection> link) {
  CaptureState &c = m_Capture;
  std::mutex &ring_lock = context_->capture_ring_lock;
  const auto finish = [&](int code, bool send_stop) {
    // What failed on the link is the capture's to report.
    if (const uint32_t status = link->m_Capture.last_record_status) c.last_record_status = status;
    if (c.worker_error == 0) c.worker_error = link->m_CommError ? link->m_CommError : link->m_LastServerError;
    c.file.reset();
    c.running = false;
    if (send_stop) link->SendCaptureStop(c.header_form ? kCaptureStopHeader : kCaptureStop, 0);
    c.worker_alive = false;
    return code;
  };
  bool have_ring;
  {
    std::lock_guard hold(ring_lock);
    c.first_time = 0;
    have_ring = c.ring.allocated();
    c.ring.Clear();
  }
  c.last_record_status = 0;
  if (!have_ring) {
    c.worker_error = capture_error::kNoRing;
    return finish(1, true);
  }
  c.running = true;
  context_->clock->SleepMs(kFirstWaitMs);

  uint32_t page = 0;
  if (link->SendCaptureFirstPage(page) != 0) return finish(1, true);
  c.current_page = page;

  while (!c.stop) {
    uint32_t delivered = 0;
    if (link->SendCaptureNextPage(c.current_page, delivered) != 0) return finish(1, true);
    if (!c.file || std::ferror(c.file.get())) return finish(1, true);
    if (delivered == c.current_page) {
      context_->clock->SleepMs(kNoPageWaitMs); // no new page yet
      continue;
    }
    const std::span<const uint8_t> data(&link->m_Buffer[kPageAt], kCapturePageSize);
    if (const std::optional<size_t> n = DataPageEntries(data)) {
      std::lock_guard hold(ring_lock);
      if (!c.display) {
        c.ring.Put(data.subspan(kDataPageHead, *n * kCaptureEntrySize), c.first_page);
        c.first_page = false;
        if (c.ring.count() > 0) {
          if (c.first_time == 0) c.first_time = EntryTime(c.ring.at(c.ring.oldest()));
          c.last_time = EntryTime(c.ring.at(c.ring.newest()));
        }
      }
    }
    // Every page delivered is stored, and the next one asked for: asking
    // for the same number again could only bring the same page.
    ++c.current_page;
    if (WriteCapturePage(*link, data) != 0) return finish(1, true);
  }
  return finish(0, false);
}

} // namespace san
