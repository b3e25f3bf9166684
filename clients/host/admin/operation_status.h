// What the long-operation status dialog decides, without widgets: the
// title and the activity entry when it opens, one poll of the running
// operation on a private copy of the current connection, the cancel and
// the close. The dialog (operation_status_dlg.h) binds its controls to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace host {

class CServerConnection;
struct CClientApp;

class OperationStatusModel {
public:
  // Copies the application's current connection, server, controller,
  // channel and target.
  explicit OperationStatusModel(CClientApp &app);
  ~OperationStatusModel();

  // What the dialog shows.
  struct View {
    std::string title;          // "Rebuild Status", ... ("" while none is known)
    std::string caption;        // "%s (Controller-%d)" ("" while no title is known)
    bool cancel_hidden = false; // an expansion cannot be cancelled
    bool cancel_enabled = false;
    std::string drive_text;     // text 172
    int percent = 0;
    std::string progress_text;  // group box 381
  };
  const View &Shown() const { return view_; }

  // Open (the dialog's initialisation): title by byte 1 of the controller's
  // activity entry, which moves to its value with the dialog open.
  void Open();

  enum class Poll {
    Running, // the view follows the reply
    Ended,   // the controller runs nothing: activity 0, the dialog goes
    Lost,    // the poll failed otherwise: closed as Close does
    Skipped, // a request or box of this dialog is still open
  };
  // Tick: one status request from the last drive found.
  Poll Tick();
  // Cancel ("Cancel ..."): asks, then cancels the rebuild or check on the
  // private connection. True when the dialog is to go (asked and sent,
  // whatever the answer of the server); false for No or nothing to cancel.
  bool Cancel();
  // Close: 4, 5, 6 back to 1, 2, 3 (the operation runs on without us).
  void Close();

  uint8_t LastDrive() const { return last_drive_; }
  uint8_t Activity() const;
  CServerConnection &Connection() const { return *link_; }

private:
  void SetActivity(uint8_t value);
  void ShowTitle(const char *title);

  CClientApp &app_;
  std::unique_ptr<CServerConnection> link_;
  int server_ = 0;
  uint8_t controller_ = 0;
  uint8_t channel_ = 0, target_ = 0;
  uint8_t last_drive_ = 0;
  bool busy_ = false;
  View view_;
};

} // namespace host
