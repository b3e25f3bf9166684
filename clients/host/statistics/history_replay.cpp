// The history file of the sampling and its replay: completed pages are
// appended as they are fetched, the partial newest page is written when a
// graph needs the whole history, and a replay reads the file back into the
// page buffer window by window (20 pages) for the decoder.
#include <algorithm>
#include <cstdio>

#include "clients/host/statistics/statistics_model.h"

namespace host {

using namespace timeline_flags;

namespace {
// The 24-bit tick of an absolute-time record at p (bytes 1-3, most significant first).
uint32_t TickAt(const uint8_t *p) { return uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
constexpr uint32_t kTickMask = 0xFFFFFF;
} // namespace

void StatisticsModel::UseDataFolder(const std::string &folder) {
  const bool named = historyName != tempHistoryPath;
  tempHistoryPath = folder.empty() ? std::string(kTempHistoryName) : folder + "/" + kTempHistoryName;
  if (!named) historyName = tempHistoryPath;
}

int StatisticsModel::OpenHistory() {
  if (const int error = history.Open(historyName)) return error;
  historyBoxShown_ = false;
  timeline.flags |= kHistoryOpen;
  return 0;
}

void StatisticsModel::CloseHistory() {
  if (!(timeline.flags & kHistoryOpen)) return;
  history.Close();
  if (historyName == tempHistoryPath) std::remove(historyName.c_str());
  timeline.flags &= ~kHistoryOpen;
}

void StatisticsModel::AppendHistoryPage(std::span<const uint8_t> page) {
  if (!(timeline.flags & kHistoryOpen)) return;
  if (history.AppendPage(page) == HistoryFile::WriteResult::Written) {
    historyBoxShown_ = false;
    return;
  }
  // No room or a failed write: the page is dropped and sampling goes on;
  // the box once until a page is written again.
  if (historyBoxShown_) return;
  historyBoxShown_ = true;
  ShowBox(kNoDiskSpaceText);
}

void StatisticsModel::FlushHistoryTail() {
  if (!(timeline.flags & kLiveSource) || !(timeline.flags & kHistoryOpen)) return;
  const uint32_t kept = std::min<uint32_t>(bufferKept, uint32_t(buffer.size()));
  const uint32_t whole = kept / uint32_t(kTracePageSize) * uint32_t(kTracePageSize);
  if (kept > whole) history.WriteTail(std::span<const uint8_t>(&buffer[whole], kept - whole));
}

uint32_t StatisticsModel::ReadWindow() {
  bufferBytes = uint32_t(history.ReadAt(uint64_t(replayPage) * kTracePageSize, buffer));
  return uint32_t((bufferBytes + kTracePageSize - 1) / kTracePageSize);
}

void StatisticsModel::StartReplay(int mode) {
  for (auto &item : timeline.items) item->ClearPeriod();
  timeline.ClearCounts();
  decodeMore = 0;
  switch (mode) {
  case 1: {
    // Counted from the file's size: a replay never depends on where an append left off.
    uint64_t pages = history.Size() / kTracePageSize;
    if (pages && history.Size() % kTracePageSize == 0) --pages;
    replayPage = uint32_t(pages > kStatPages ? pages - kStatPages : 0);
    ReadHistoryWindow(0);
    break;
  }
  case 2:
  case 3:
    replayPage = replayMark;
    if (ReadHistoryWindow(mode)) break;
    [[fallthrough]];
  default:
    FlushHistoryTail();
    bufferKept = 0;
    replayPage = 0;
    markCount = 0;
    markPending = false;
    timeline.flags &= ~(kIntervalSeen | kAccumulating);
    timeline.gapCount = 0;
    ReadHistoryWindow(0);
    if (timeline.graphKind == kGraphPie) return;
    break;
  }
  replayMark = replayPage;
  DecodeTraceBuffer();
  while (decodeMore && bufferBytes == buffer.size()) {
    replayPage += uint32_t(kStatPages);
    timeline.decodePos = timeline.pageIndex = 0;
    ReadWindow();
    DecodeTraceBuffer();
  }
}

int StatisticsModel::ReadHistoryWindow(int mode) {
  const uint32_t target = timeline.windowStart & kTickMask;
  bool fullSeen = false, atStart = false;
  // Each pass reads a new window; a file has fewer windows than this.
  for (uint64_t guard = 0; guard <= history.Size() / kStatBufferSize + 2; ++guard) {
    const uint32_t n = ReadWindow();
    const bool full = bufferBytes == buffer.size();
    const auto endOfFile = [&] { // the first window again, the time window set
      replayPage = 0;
      ReadWindow();
      timeline.MoveWindowEnd();
      return 1;
    };
    if (n == 0 && mode == 2 && fullSeen) {
      // The file ends with a full window: the target is searched in it.
      replayPage -= uint32_t(kStatPages);
      ReadWindow();
    } else if (n == 0) {
      return mode == 0 && timeline.graphKind != kGraphPie && fullSeen ? endOfFile() : 1;
    }
    if (mode == 0 && timeline.graphKind == kGraphPie) {
      timeline.decodePos = timeline.pageIndex = 0;
      DecodeTraceBuffer();
      if (!full) return 1;
      replayPage += n;
      continue;
    }
    if (mode == 0) {
      ScanTraceMarks();
      if (!full) return endOfFile();
      fullSeen = true;
      replayPage += n;
      continue;
    }
    bool inWindow = false;
    if (mode == 2) {
      for (uint32_t k = n; k-- > 0;) {
        const uint8_t *page = &buffer[k * kTracePageSize];
        if (k * kTracePageSize >= bufferBytes || page[0] != proto::perf::kAbsTime) continue;
        inWindow = k * kTracePageSize + 4 <= bufferBytes && target < TickAt(page);
        break;
      }
      if (!inWindow && full && n) {
        fullSeen = true;
        replayPage += n;
        continue;
      }
    } else {
      for (uint32_t k = 0; k < n; ++k) {
        const uint8_t *page = &buffer[k * kTracePageSize];
        if (page[0] != proto::perf::kAbsTime || k * kTracePageSize + 4 > bufferBytes) continue;
        inWindow = TickAt(page) < target;
        break;
      }
      if (!inWindow && !atStart) {
        if (replayPage <= n) {
          replayPage = 0;
          atStart = true;
        } else {
          replayPage -= n;
        }
        continue;
      }
    }
    if (!SeekHistoryTime(mode)) return 0;
    // The sample period in force at the window's start.
    for (uint32_t m = 0; m < markCount && timeline.windowStart <= marks[m].time; ++m)
      timeline.samplePeriod = marks[m].period;
    return 1;
  }
  return 0;
}

int StatisticsModel::SeekHistoryTime(int mode) {
  const uint32_t target = timeline.windowStart & kTickMask;
  const uint32_t end = std::min<uint32_t>(bufferBytes, uint32_t(buffer.size()));
  bool haveTime = false, remembered = false, found = false;
  uint32_t time = 0, lastTime = 0, lastPos = 0;
  WalkTraceRecords(std::span<const uint8_t>(buffer.data(), end), {}, TracePages::Many, [&](const TraceRecord &record) {
    const uint8_t *r = record.bytes.data();
    if (record.type == proto::perf::kAbsTime) {
      time = TickAt(r);
      haveTime = true;
    } else if (record.type == proto::perf::kTimeDelta && haveTime) {
      time = (time + (uint32_t(r[2]) | uint32_t(r[3]) << 8)) & kTickMask;
    } else {
      return true;
    }
    if (time == target || (time > target && mode == 2) || (time > target && !remembered)) {
      timeline.MoveWindowTo(time, record.next);
      found = true;
    } else if (time > target) {
      timeline.MoveWindowTo(lastTime, lastPos);
      found = true;
    }
    remembered = true;
    lastTime = time;
    lastPos = record.next;
    return !found;
  });
  return found ? 1 : 0;
}

} // namespace host
