// A relay before the real server side for the capture tests: no deliverable
// serves the six capture requests (0x60404D03-08), so the relay answers
// those itself, from a page source the test fills and a few fault knobs,
// and passes every other frame to kivserv and its reply back, unchanged.
// Each client connection gets a connection to the server of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "clients/san/link/capture_file.h"

namespace capturetest {

// The size of a capture file's pages, header and data alike.
inline constexpr size_t kPage = san::kCapturePageSize;

// How the relay answers a request it has been told to spoil.
enum class Fault {
  WrongLength,  // the reply is four bytes longer than it should be
  WrongCode,    // command byte 175 instead of 174
  Status,       // status word 0xF0A0
  ErrorByte,    // error byte 5
  RecordStatus, // record word 0 = 0xF123
};

// The server side of the capture requests. Pages are numbered from 1; the
// first-page request answers page 0 (none yet), and the request for the
// page after P delivers page P + 1, or answers P again while it has none.
struct PageSource {
  std::mutex lock;
  san::CaptureStartValues start{0x11111111, 0x22222222, 0x3333};
  std::vector<std::vector<uint8_t>> pages; // what is delivered, in order
  size_t delivered = 0;
  size_t unchanged_before_each = 0; // "no new page" answers before each page
  size_t unchanged_left = 0;
  std::map<uint32_t, Fault> faults;   // spoils the next request of a code (once)
  uint8_t failing_command = 0;        // a forwarded command answered 0xF09C instead
  std::map<uint32_t, int> requests;   // capture requests seen, by code

  // Adds pages under the lock.
  void Add(std::vector<uint8_t> page);
  size_t Delivered();
  int Requests(uint32_t code);
};

// A data page of n entries (n at most 255): byte 0 = 7, L = 12 + 16 n;
// entry i holds i + first_index in bytes 0-3 and time stamp time + i x step.
std::vector<uint8_t> DataPage(size_t n, uint32_t time, uint32_t step = 1, uint32_t first_index = 0);
// A data page whose used length is L (entries as above where they fit).
std::vector<uint8_t> PageWithLength(uint16_t used_length, uint32_t time);
// A page that is no data page.
std::vector<uint8_t> OtherPage();

class CaptureRelay {
public:
  explicit CaptureRelay(uint16_t server_port);
  ~CaptureRelay();
  CaptureRelay(const CaptureRelay &) = delete;
  CaptureRelay &operator=(const CaptureRelay &) = delete;

  uint16_t port() const { return port_; }
  PageSource &source() { return source_; }
  // Connections the relay holds open now.
  int OpenConnections() const { return open_; }

private:
  void Accept();
  void Serve(int client);
  bool Answer(int client, std::vector<uint8_t> &request);

  uint16_t server_port_;
  uint16_t port_ = 0;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> open_{0};
  PageSource source_;
  std::thread acceptor_;
  std::mutex threads_lock_;
  std::vector<std::thread> threads_;
};

} // namespace capturetest
