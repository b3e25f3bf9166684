// The live trace road: every tick of timer 20 asks the daemon for the
// pages filled since the last tick (the newest, still being filled, again
// each time), takes them into the page buffer for the decoder and appends
// every completed page to the history file. The server's page numbers and
// lengths are not trusted: a copy takes at most 4096 bytes, the buffer
// starts over rather than overflow, and one tick takes at most 20 pages.
#include <algorithm>
#include <cstring>
#include <string>

#include "clients/host/link/server_connection.h"
#include "clients/host/statistics/statistics_model.h"
#include "clients/platform/interaction.h"
#include "protocol/status.h"

namespace host {

using namespace timeline_flags;

StatisticsModel::StatisticsModel(CServerConnection &connection, plat::Interaction *interaction)
    : connection_(&connection), interaction_(interaction) {}

void StatisticsModel::ShowBox(const std::string &text) {
  if (!interaction_) return;
  plat::BoxRequest box;
  box.text = text;
  box.buttons = plat::BoxButtons::Ok;
  box.icon = plat::BoxIcon::Error;
  interaction_->ShowBox(box);
}

std::string StatisticsModel::StatisticsErrorText() const {
  const CServerConnection &c = *connection_;
  if (c.m_LastServerError)
    return "Performance Statistics can't proceed. Server error code = " + std::to_string(c.m_LastServerError);
  if (c.m_LastTransportFailure) return "Performance Statistics can't proceed. Communication failure.";
  if (c.m_TraceStatus) return "Error in statistics data. Error code = " + std::to_string(c.m_TraceStatus);
  return "Error";
}

void StatisticsModel::ShowStatisticsError() { ShowBox(StatisticsErrorText()); }

int StatisticsModel::StartTrace() {
  if (!(timeline.flags & kHistoryOpen))
    if (const int error = OpenHistory()) return error;
  if (connection_->EnablePerfTrace(uint8_t(std::min(timeline.samplePeriod / 100, 255))) != 0) {
    ShowStatisticsError();
    CloseHistory();
    return -2;
  }
  timeline.flags = (timeline.flags | kTracing) & ~(kSynchronised | kAccumulating);
  closeRequested = 0;
  tracePaused = false;
  return 0;
}

void StatisticsModel::StopTrace() {
  if (!(timeline.flags & kTracing)) return;
  connection_->DisablePerfTrace();
  timeline.flags &= ~kTracing;
  tracePaused = false;
}

bool StatisticsModel::Tick() {
  if (ticking_) return false; // a box of the running tick is open
  ticking_ = true;
  FetchTracePages();
  if (closeRequested) {
    ticking_ = false;
    return true;
  }
  StatTimeline &t = timeline;
  const bool decode = t.graphKind == kGraphBar || (t.graphKind == kGraphLine && t.live);
  if (decode) {
    DecodeTraceBuffer();
    // The newest page comes again next tick at the buffer's start: the next
    // decode goes on where this one stopped inside it.
    if (tookPages_) t.decodePos = t.decodePos >= newestOffset_ ? t.decodePos - newestOffset_ : 0;
    bufferBytes = 0;
    t.pageIndex = 0;
  }
  ticking_ = false;
  return false;
}

bool StatisticsModel::HoldsHeader(std::span<const uint8_t> page, uint32_t dataLength) {
  bool found = false;
  WalkTraceRecords(page.first(std::min<size_t>(dataLength, page.size())), {}, TracePages::One,
                   [&](const TraceRecord &record) { return !(found = record.type == proto::perf::kHeader); });
  return found;
}

void StatisticsModel::TakePage(uint32_t dataLength, bool newest) {
  const std::span<const uint8_t> page = connection_->TracePage();
  const uint32_t n = std::min<uint32_t>(dataLength, uint32_t(kTracePageSize));
  if (uint64_t(bufferBytes) + kTracePageSize > buffer.size()) { // no room: the buffer starts over
    bufferBytes = 0;
    timeline.decodePos = 0;
    timeline.pageIndex = 0;
  }
  std::memcpy(&buffer[bufferBytes], page.data(), n);
  newestOffset_ = bufferBytes;
  bufferBytes += n;
  tookPages_ = true;
  // A completed page fills its 4096 bytes, so page k stays at k x 4096.
  if (!newest && n < kTracePageSize) {
    std::memset(&buffer[bufferBytes], 0, kTracePageSize - n);
    bufferBytes = newestOffset_ + uint32_t(kTracePageSize);
  }
}

void StatisticsModel::FetchTracePages() {
  CServerConnection &c = *connection_;
  StatTimeline &t = timeline;
  tookPages_ = false;
  const auto fail = [&] {
    ShowStatisticsError();
    closeRequested = 1;
  };
  // "No trace" ends sampling like a failed exchange; another status is a page the daemon dropped.
  const auto dropped = [&] {
    return c.m_TraceStatus != 0 && c.m_TraceStatus != proto::status::kPerfGetNoTrace &&
           c.m_TraceStatus != proto::status::kPerfFirstNoTrace;
  };

  if (!(t.flags & kSynchronised)) {
    t.decodePos = bufferKept = bufferBytes = 0;
    if (c.FirstPerfTraceData() != 0) return fail();
    currentPage = c.TracePageNo();
    const uint32_t newest = c.TraceLastPageNo();
    // The daemon holds 16 pages: a wider span is not believed past 20.
    const uint32_t lowest = std::max(currentPage, newest >= kStatPages ? newest - uint32_t(kStatPages - 1) : 0u);
    bool found = false;
    for (uint32_t i = newest; !found && i >= lowest; --i) {
      if (c.GetPerfTraceData(i) != 0) return fail();
      if (HoldsHeader(c.TracePage(), c.TraceDataLength())) {
        found = true;
        currentPage = i;
      }
      if (i == 0) break;
    }
    if (!found) return; // searched again next tick
    t.flags |= kSynchronised;
  } else {
    uint32_t newest = 0;
    bool have = false;
    for (size_t attempt = 0; attempt <= kStatPages && !have; ++attempt) {
      if (c.GetPerfTraceData(currentPage) == 0) {
        have = true;
        break;
      }
      if (!dropped()) return fail();
      // A failed page reply carries no newest page: ask where the ring is now.
      if (c.FirstPerfTraceData() != 0) return fail();
      newest = c.TraceLastPageNo();
      currentPage = std::max(currentPage, c.TracePageNo());
      if (currentPage > newest) return; // nothing new
    }
    if (!have) return;
  }

  // The reply holds page currentPage.
  uint32_t newest = c.TraceLastPageNo();
  if (currentPage > newest) return;
  const bool live = t.live != 0;
  if (live) {
    const uint64_t outstanding = uint64_t(newest - currentPage) + 1;
    if (uint64_t(bufferBytes) + outstanding * kTracePageSize > buffer.size()) {
      bufferBytes = 0;
      t.decodePos = 0;
      t.pageIndex = 0;
    } else {
      bufferBytes -= bufferBytes % uint32_t(kTracePageSize); // the partial newest page comes again
    }
    TakePage(c.TraceDataLength(), currentPage == newest);
  }
  if (currentPage != newest) AppendHistoryPage(c.TracePage());
  uint32_t last = currentPage;
  for (uint32_t i = currentPage + 1, taken = 1; i > currentPage && i <= newest && taken < kStatPages; ++i, ++taken) {
    if (c.GetPerfTraceData(i) != 0) return fail();
    newest = std::max(newest, c.TraceLastPageNo());
    if (live) TakePage(c.TraceDataLength(), i == newest);
    if (i != newest) AppendHistoryPage(c.TracePage());
    last = i;
  }
  if (live) bufferKept = bufferBytes;
  // The newest page is fetched again next tick; when the tick ran out of
  // room before it, the next tick goes on after the last complete page.
  currentPage = last == newest ? newest : last + 1;
}

} // namespace host
