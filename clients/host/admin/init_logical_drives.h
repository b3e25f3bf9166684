// What the Initialize Logical Drives dialog lists, asks and sends, without
// widgets: the current controller's logical drives split into those not
// yet initialised and those that are, the selection summary, the
// confirmations of OK and the foreground starts. The dialog
// (init_logical_drives_dlg.h) binds its two lists and buttons to it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct CClientApp;
class CConfigEditor;

// One row of either list.
struct InitDriveRow {
  int index = 0;           // the logical drive's index in the view's working editor
  uint32_t number = 0;     // the logical drive's number
  uint32_t size_mb = 0;
  bool background = false; // the firmware initialises it in the background anyway
  bool selected = false;
};

class InitLogDrvModel {
public:
  enum List { kUninitialized = 0, kInitialized = 1 };

  // Takes server and controller from the application.
  explicit InitLogDrvModel(CClientApp &app);

  // Load (the dialog's start): reads the controller's configuration, has
  // the controller view re-read its model and lists the drives of its
  // working editor (size 0 and planned drives left out). 0, or -1 when
  // the configuration cannot be read.
  int Load();

  std::vector<InitDriveRow> &Rows(List list) { return rows_[list]; }
  const std::vector<InitDriveRow> &Rows(List list) const { return rows_[list]; }
  void SelectAll(List list, bool selected);

  // What the buttons and the two edits show.
  struct Summary {
    std::array<bool, 2> select_all{}; // by List
    std::array<bool, 2> clear_all{};
    int count = 0;          // edit 83
    uint64_t total_mb = 0;  // edit 82
    bool ok = false;
  };
  Summary Summarize() const;

  // Confirm (OK): asks for each selected background drive whether to
  // initialise it in the foreground anyway (No and No to All unselect it;
  // Cancel ends here), then, while anything is still selected, the typed
  // WARNING. True when the dialog is to end with OK; false keeps it open.
  // Without the program's confirmations nothing is confirmed.
  bool Confirm();
  // Start (after OK): the device scan, then each selected drive's
  // foreground initialisation, uninitialised list first. A refused start
  // shows the server's error once; the Initialize Status window is asked
  // for when any start was taken. The number of drives started.
  int Start();

  // The question asked for a background drive.
  static std::string BackgroundQuestion(uint32_t number);

private:
  CConfigEditor *Editor() const;

  CClientApp &app_;
  int server_ = 0;
  uint8_t controller_ = 0;
  std::array<std::vector<InitDriveRow>, 2> rows_;
};

inline constexpr const char *kForegroundInitCaption = "Initiitialize this drive in the foreground?";

} // namespace host
