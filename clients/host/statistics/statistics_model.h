// What the Statistics View holds apart from its windows: the item list and
// the sample timeline, the page buffer of 20 trace pages, the trace fetch
// over the current connection (trace_fetch.cpp), the decoder
// (trace_decoder.cpp), and the history file with its replay
// (history_replay.cpp). The sheet owns one and its timer ticks it; the
// Settings page binds to it; tests drive it without windows.
//
// Everything runs on the user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "clients/host/statistics/history_file.h"
#include "clients/host/statistics/stat_timeline.h"
#include "clients/host/statistics/trace_records.h"

namespace plat {
class Interaction;
}

namespace host {

class CServerConnection;

inline constexpr size_t kStatPages = 20;
inline constexpr size_t kStatBufferSize = kStatPages * kTracePageSize; // 81,920
inline constexpr int kStatTimerId = 20;

inline constexpr char kNoDiskSpaceText[] = "Not sufficient disk space availbale for performance data!";

// An interval mark of the history: where the sample period changed.
struct IntervalMark {
  uint32_t time = 0;
  uint16_t period = 0;
};

class StatisticsModel {
public:
  static constexpr size_t kMaxMarks = 32;

  // connection: the current connection the trace requests go through;
  // interaction: where the boxes go (none: no box).
  StatisticsModel(CServerConnection &connection, plat::Interaction *interaction);

  StatTimeline timeline;
  std::array<uint8_t, kStatBufferSize> buffer{};
  uint32_t bufferBytes = 0; // valid bytes in the buffer
  uint32_t bufferKept = 0;  // valid bytes after the last fetch of live data
  uint32_t currentPage = 0; // the daemon page the next fetch starts with
  uint32_t replayPage = 0;  // history page where the buffer's window starts
  uint32_t replayMark = 0;  // window kept for the next replay by time
  uint32_t closeRequested = 0;
  // Pause pressed on the Line Graph and not yet resumed; a trace this view
  // starts or stops is running.
  bool tracePaused = false;
  uint32_t decodeMore = 0; // the line graph takes more samples in a replay
  std::array<IntervalMark, kMaxMarks> marks{};
  uint32_t markCount = 0;
  bool markPending = false;
  uint16_t markPeriod = 0; // the pending mark's sample period
  HistoryFile history;
  // The temporary history lives in the client's data folder (UseDataFolder).
  std::string tempHistoryPath = kTempHistoryName;
  std::string historyName = kTempHistoryName;
  // The line graph adapts its sample period to an interval record (set by
  // the Line Graph page).
  std::function<void()> adaptSamplePeriod;

  CServerConnection &Connection() const { return *connection_; }

  // ---- Sampling (trace_fetch.cpp) ----

  // The start of sampling: the history file opened for a new run and the
  // server's trace enabled at the sample period in whole seconds (flag
  // 0x10; the fetch synchronises again). 0; the errno of a history file
  // that cannot be opened; -2 after the statistics box (the history closed).
  int StartTrace();
  // The end of sampling: the server's trace disabled when this view
  // enabled it (no box: the view is going).
  void StopTrace();

  // One tick of timer 20: the fetch, then the decode the shown graph
  // needs. Returns true when the sheet is to close (a request failed). A
  // tick that starts while another runs (a box of the first is open) does
  // nothing.
  bool Tick();
  // Takes the pages the daemon filled since the last fetch into the buffer
  // and the history file; shows the statistics box and sets closeRequested
  // when a trace request fails.
  void FetchTracePages();
  // The statistics error box by the connection's error fields.
  void ShowStatisticsError();
  // The text ShowStatisticsError shows.
  std::string StatisticsErrorText() const;

  // ---- Decoding (trace_decoder.cpp) ----

  // Decodes from timeline.decodePos up to bufferBytes into the items.
  void DecodeTraceBuffer();
  // The replay pass over the buffer: time base, pauses, interval marks.
  void ScanTraceMarks();

  // ---- History (history_replay.cpp) ----

  // The temporary history's folder; historyName follows unless the user named a file.
  void UseDataFolder(const std::string &folder);
  // Opens historyName for a new sampling run (flag 0x20). 0 or the errno.
  int OpenHistory();
  // Closes the history file; the temporary one is deleted.
  void CloseHistory();
  // The page of the last page reply to the end of the history.
  void AppendHistoryPage(std::span<const uint8_t> page);
  // The received part of the newest page, after the whole pages.
  void FlushHistoryTail();
  // Rebuilds the graphs from the history: 0 from the start, 1 the last 20
  // pages, 2 and 3 at the window start searching forwards and backwards.
  void StartReplay(int mode);
  // 1 when the window was found, 0 otherwise.
  int ReadHistoryWindow(int mode);
  int SeekHistoryTime(int mode);

private:
  // Reads the window at replayPage; the pages read (a partial one counts).
  uint32_t ReadWindow();
  void NoteMarkTime();
  void AddCounters(uint8_t type, std::span<const uint8_t> record);
  // The line graph's replay can take no more samples: stop decoding.
  bool ReplayFull();
  void ShowBox(const std::string &text);
  // Takes a page of the last reply into the buffer (at most 4096 bytes).
  void TakePage(uint32_t dataLength, bool newest);
  // Whether a synchronising header lies in the reply's page.
  static bool HoldsHeader(std::span<const uint8_t> page, uint32_t dataLength);

  CServerConnection *connection_;
  plat::Interaction *interaction_;
  bool ticking_ = false;
  bool historyBoxShown_ = false; // the disk-space box of this episode is shown
  uint32_t newestOffset_ = 0;    // buffer offset of the newest page's copy
  bool tookPages_ = false;       // the last fetch copied something
};

} // namespace host
