// The performance capture's state, part of the connection (the capture
// and the capture file reader both work on it). The ring and its bounds,
// the times and display mode change only under the capture ring lock;
// the stop and running flags are atomic, read afresh at every test.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "clients/san/link/capture_file.h"
#include "clients/san/link/capture_ring.h"

namespace san {

// Reasons a capture request or the reader leaves in m_CommError.
namespace capture_error {
inline constexpr int32_t kTransport = 1;   // a request or reply failed at transport or framing level
inline constexpr int32_t kLowSpace = 256;  // less than 160,512 bytes free (header-form start)
inline constexpr int32_t kRunning = 257;   // a capture runs (start), or none runs (stop and wait)
inline constexpr int32_t kCreate = 258;    // the capture file could not be made, or its name is too long
inline constexpr int32_t kOpen = 259;      // a capture file could not be opened or read
inline constexpr int32_t kPages = 261;     // the file's pages could not be read
inline constexpr int32_t kRingIndex = 262; // no ring entry of that number
inline constexpr int32_t kNotDisplayed = 263; // no capture file is open for display
inline constexpr int32_t kNoMemory = 265;  // no memory for the entry ring
inline constexpr int32_t kNoRing = 272;    // the worker found no entry ring
inline constexpr int32_t kNoPages = 275;   // the capture file holds no data page
} // namespace capture_error

// The capture requests (remote driver requests, 'M' group, 64-byte record).
inline constexpr uint32_t kCaptureStartHeader = 0x60404D03; // start, header form
inline constexpr uint32_t kCaptureStopHeader = 0x60404D04;  // stop, header form
inline constexpr uint32_t kCaptureStart = 0x60404D05;
inline constexpr uint32_t kCaptureStop = 0x60404D06;
inline constexpr uint32_t kCaptureFirstPage = 0x60404D07;
inline constexpr uint32_t kCaptureNextPage = 0x60404D08;

// The name a capture records into while the user has chosen none, in the
// client's private data folder.
inline constexpr char kCaptureTempName[] = "vqrc_ht.tmp";
// Capture file names hold at most this many characters.
inline constexpr size_t kCaptureNameMax = 259;
// The header-form start needs this much free space.
inline constexpr uint64_t kCaptureFreeSpaceMin = 160512;
// The ring-file mode starts the file anew after this many data pages.
inline constexpr uint32_t kRingFilePages = 100;

struct CaptureState {
  struct CloseFile {
    void operator()(std::FILE *f) const { std::fclose(f); }
  };
  using File = std::unique_ptr<std::FILE, CloseFile>;
  std::string file_name;
  bool temporary = false;      // file_name is the temporary file in the data folder
  File file;                   // the capture's, which the worker writes
  File display_file;           // the reader's
  bool header_form = false;    // the 512-byte block instead of header pages
  uint64_t header_bytes = 0;   // bytes before the first data page

  CaptureRing ring;
  CaptureStartValues start;
  std::atomic<uint8_t> append_mode{1}; // 1: pages appended; 0: ring-file mode
  std::atomic<bool> stop{false};
  std::atomic<bool> running{false};
  std::atomic<bool> display{false}; // a file is open for display: the worker leaves the ring alone
  bool first_page = true;           // the next data page restarts the ring
  uint32_t page_counter = 1, first_written = 0, last_written = 0;
  uint32_t current_page = 0; // the page the worker asks for next
  uint32_t first_time = 0, last_time = 0;
  std::atomic<uint32_t> last_record_status{0};
  std::atomic<int32_t> worker_error{0}; // the worker's failure reason (m_CommError's values)

  std::thread worker;
  std::atomic<bool> worker_alive{false}; // from its start until its last step

  // The reader's window over a capture file.
  uint32_t first_data_page = 0, last_page = 0, page_count = 0;
  uint32_t entry_count = 0;
  uint32_t window_start_page = 0, window_start_entry = 0, window_end_page = 0, window_end_entry = 0;
  uint32_t next_page = 0;
  bool more_to_load = false;
  uint32_t loaded = 0, ring_first = 0, ring_last = 0;
  uint32_t cursor_low = 0, cursor_high = 9999;
};

} // namespace san
