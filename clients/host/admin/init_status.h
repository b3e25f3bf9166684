// What the Initialize Status dialog follows, without widgets: the
// logical drives whose initialisation runs on the current controller, in
// the foreground (started by this client, cancellable) or in the
// background (the firmware's own), each with its percentage, polled on a
// private copy of the current connection. The dialog (init_status_dlg.h)
// binds its list and buttons to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

class CServerConnection;
struct CClientApp;

inline constexpr int kInitForeground = 0;
inline constexpr int kInitBackground = 1;
inline constexpr size_t kMostInitRows = 32;

class InitStatusModel {
public:
  // Copies the application's current connection, server and controller.
  InitStatusModel(CClientApp &app, int mode);
  ~InitStatusModel();

  struct Row {
    uint16_t drive = 0;
    int percent = 0;
    bool selected = false;
  };
  const std::vector<Row> &Rows() const { return rows_; }
  int Mode() const { return mode_; }
  // "Initialize Status (Controller-%d)" or the background one.
  std::string Caption() const;

  // Open (the dialog's start): one progress read of each logical drive
  // the controller reports; drives below 100 % become rows. In the
  // foreground the activity entry's initialisation byte counts them.
  // False when the window is to close at once: no rows, or the
  // controller's information unreadable (its error shown, the
  // initialisation byte cleared).
  bool Open();

  enum class Poll {
    Rows,    // rows are left
    Empty,   // no row left: the initialisation byte cleared, the window goes
    Skipped, // a request or box of this dialog is still open
  };
  // Tick (timer 16): each row's progress, last row first. A foreground
  // drive that ended gets its initialised mark in the configuration
  // engine; one whose poll failed otherwise goes unmarked.
  Poll Tick();

  void Select(size_t row, bool selected);
  void SelectAll(bool selected);

  struct Buttons {
    bool shown = true; // the Cancel column, "Select All ", "Clear  All", "Cancel ..."
    bool select_all = false, clear_all = false, cancel = false;
  };
  Buttons ButtonsShown() const;

  // Cancel ("Cancel ..."): asks, then stops the selected drives'
  // initialisation, last first; a drive whose stop was refused keeps its
  // row. Skipped when No was answered (or a request is open); otherwise
  // Tick's answer of the poll that follows, or Empty.
  Poll Cancel();

  // The question of Cancel for selected rows on the current interface.
  static std::string CancelQuestion(size_t selected, bool new_interface);

  CServerConnection &Connection() const { return *link_; }

private:
  struct Progress {
    enum Kind { Running, Ended, Lost } kind = Lost;
    int percent = 100;
  };
  Progress ForegroundProgress(uint16_t drive);
  Progress BackgroundProgress(uint16_t drive);
  Progress ProgressOf(uint16_t drive);
  void SetInitActivity(uint8_t value);
  void MarkInitialized(uint16_t drive, bool initialized);

  CClientApp &app_;
  std::unique_ptr<CServerConnection> link_;
  int mode_ = kInitForeground;
  int server_ = 0;
  uint8_t controller_ = 0;
  bool busy_ = false;
  std::vector<Row> rows_;
};

inline constexpr const char *kCancelInitCaption = "Cancel Initialization";

} // namespace host
