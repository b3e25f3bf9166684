// What the two long-operation status dialogs decide, without widgets.
//
// LongOpListModel is the modal list (CLongOpStatusDlg): the controller
// information's counters and logical-drive map, eight rows a page, each
// row's progress read from the logical drive's information.
//
// RebuildPollModel is the modeless follower (COperationStatusDlg): one
// rebuild, check or expansion polled on a private copy of the current
// connection, its title and byte 1 of the controller's activity entry.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace san {

class CClientApp;
class CServerConnection;

// Operation kinds of the list, as bits of the kinds seen.
inline constexpr int kOpBackgroundInit = 1;
inline constexpr int kOpForegroundInit = 2;
inline constexpr int kOpCheck = 4;
inline constexpr int kOpRebuild = 8;
inline constexpr int kOpExpand = 16;

// LongOpStatusText: the state text of a logical drive's status code for
// one operation kind ("In progress..." for codes outside the table).
std::string LongOpStatusText(int kind, uint16_t code);

// Percentage of done blocks of size, in 64 bits: 0 for a size of 0, at most 100.
double ProgressPercent(uint64_t done, uint64_t size);

// The follower's percentage and group caption for a status reply's size,
// remaining blocks and operation: "%3d%% " and the operation's word.
struct FollowProgress {
  int percent = 0;
  std::string caption;
};
FollowProgress FollowProgressOf(uint32_t size, uint32_t remaining, uint8_t operation);

class LongOpListModel {
public:
  static constexpr int kRowsPerPage = 8;
  static constexpr size_t kMaxRows = 33;

  struct Row {
    std::string action;
    int drive = 0;
    std::string state;
    double percent = 0;
    bool read = false;
  };
  // What one shown row says; empty texts and a hidden bar for no row.
  struct ShownRow {
    std::string action, drive_state, percent;
    bool bar_shown = false;
    int bar = 0;
  };

  // The controller of link's current controller; channel and target are
  // the application's current device (the cancels aim at them).
  LongOpListModel(CServerConnection &link, uint8_t controller, uint8_t channel, uint8_t target);

  // The dialog's start: state cleared, then the first refresh (its result).
  int Start();
  // One refresh. Returns 0, or the failed information read's result (the
  // caller shows the connection error; the rows stay).
  int Refresh();
  // The 5-second timer: a changed list is taken over at the second tick.
  int Tick();
  void NextPage();
  void PrevPage();
  // "Cancel Long Op" and "Cancel BG Init": the request's result (-3 when
  // nothing was to be cancelled).
  int CancelLongOp();
  int CancelBackgroundInit();

  // Idle: the last refresh read the counters and none runs (the
  // controller's long operations and initialisations are over).
  bool Idle() const { return read_ && counters_ == std::array<uint16_t, 5>{}; }
  ShownRow Shown(int row_on_page) const;
  int Page() const { return page_; }
  int Kinds() const { return kinds_; }
  const std::vector<uint8_t> &Current() const { return current_; }
  const std::vector<uint8_t> &Snapshot() const { return snapshot_; }
  const Row &RowAt(size_t index) const { return rows_[index]; }
  int CancelBgDrive() const { return cancel_bg_drive_; }

  bool next_enabled = false, prev_enabled = false;
  bool cancel_long_enabled = false, cancel_bg_enabled = false;
  std::string cancel_long_text = "Cancel Long Op";

private:
  void ReadProgress(int kind, int drive, size_t row);
  void UpdateCancelButtons(int kind);

  CServerConnection &link_;
  uint8_t controller_, channel_, target_;
  std::array<uint16_t, 5> counters_{};
  bool read_ = false; // the counters come from a successful read
  int kinds_ = 0;
  std::vector<uint8_t> current_, snapshot_;
  bool snapshot_taken_ = false, list_changed_ = false;
  int ticks_ = 0;
  int page_ = 0;
  int cancel_bg_drive_ = 0;
  std::array<Row, kMaxRows> rows_{};
};

class RebuildPollModel {
public:
  struct View {
    std::string title;         // the window's caption ("" until one is known)
    std::string drive_text;    // 172
    std::string group_caption; // 381
    int percent = 0;
    bool cancel_hidden = false;
  };
  // A copy of the application's current connection; server, controller,
  // channel and target of the application at creation.
  explicit RebuildPollModel(CClientApp &app);
  ~RebuildPollModel();

  // The start: one status request (its outcome unused) and the title by
  // the activity byte.
  void Open();
  // One poll. False when it failed: the activity byte is 0, the dialog goes.
  bool Tick();
  // "Cancel ...": asks; true when the dialog is to go (asked and answered
  // anything but No).
  bool Cancel();
  // "Close": 4, 5, 6 back to 1, 2, 3.
  void Close();

  const View &Shown() const { return view_; }
  uint8_t Activity() const;
  CServerConnection &Connection() { return *link_; }

private:
  void SetActivity(uint8_t value);
  void SetTitle(const char *title);

  CClientApp &app_;
  std::unique_ptr<CServerConnection> link_;
  int server_ = 0;
  uint8_t controller_ = 0, channel_ = 0, target_ = 0;
  uint8_t last_drive_ = 0;
  View view_;
};

} // namespace san
