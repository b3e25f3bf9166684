// The dual-controller side of the controller information dialogs: the
// partner status and port texts, and the Kill Partner and Relinquish
// Partner sequences with their timing (the waits go through the
// connection's clock, so tests run them on fake time; the windows keep
// painting through them).
#pragma once

#include <cstdint>
#include <string>

namespace san {

class CServerConnection;

// Dual-controller statuses (bits 8-15 of the partner status word).
inline constexpr int kDualSimplex = 0, kDualBooting = 1, kDualNexus = 2, kDualFailed = 3, kDualRemoved = 4,
                     kDualKilled = 5;

// PartnerStatusText: the text of a partner status word; "Unknown Status =
// %x" for values outside the table.
std::string PartnerStatusText(uint32_t word);
// LinkSpeedText: 1 "1 Gb/sec" ... 4 "10 Gb/sec", else "Unknown".
std::string LinkSpeedText(uint8_t code);
// PortIdText: "%d", or "N/A" for 0xFF.
std::string PortIdText(uint8_t id);

// What the partner buttons and status field show after a sequence, and
// the box it ends with (none when text is empty).
struct PartnerOutcome {
  bool kill_enabled = false;
  bool relinquish_enabled = false;
  bool status_shown = false;  // status_text replaces the dialog's partner status
  std::string status_text;
  std::string box_text, box_caption;
  bool sent = false;          // the kill or relinquish request went out
};

// The sequences over the current connection and controller. fsi picks the
// new-interface requests (information record, kill, relinquish) over the
// old commands (85, 81, 83 and the enquiry).
class PartnerControl {
public:
  PartnerControl(CServerConnection &connection, bool fsi) : link_(connection), fsi_(fsi) {}

  // Kill: needs status 2; sends the kill, waits 30 s, then polls every 2 s
  // (90 times) for a status other than 2 and a readable one (a failed read,
  // 255, is no kill); then looks for a background operation for 30 s.
  PartnerOutcome Kill();
  // Relinquish: refused while long_operation_marked or for statuses 0, 1,
  // 2 and 4; else sends it, waits 30 s, then polls every 2 s (90 times)
  // until the status is 2.
  PartnerOutcome Relinquish(bool long_operation_marked);

  // The dual-controller status: 0-5, or 255 when the read failed. quiet:
  // no box for a failed read (the new interface's polls).
  int ReadStatus(bool quiet);
  // Does the controller run a background operation (information record
  // counters at 400-410, or byte 42 of the enquiry)?
  bool BackgroundOperationRuns();
  // The partner status word (information record 532, or command 85 bytes
  // 12-15); 0 when it cannot be read.
  uint32_t ReadStatusWord();

private:
  // Up to 90 polls, 2 s apart, after 30 s; true when done(status) held.
  template <class Done> bool Poll(Done done);
  uint8_t Controller() const;

  CServerConnection &link_;
  bool fsi_;
};

} // namespace san
