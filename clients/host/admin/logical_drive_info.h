// What the Logical Drive Information dialog reads, decides and sends,
// without widgets: the drive's texts and the buttons it offers, the
// consistency check, the write-cache switch and the locate command, for
// the application's current logical drive. The dialog
// (logical_drive_info_dlg.h) binds its controls to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clients/common/engine/controller_activity.h"
#include "clients/host/link/maintenance_replies.h"

namespace host {

class CServerConnection;
struct CClientApp;

class LogDrvInfoModel {
public:
  // Takes server, controller and logical drive from the application.
  explicit LogDrvInfoModel(CClientApp &app);

  struct View {
    std::string caption;       // "Logical Drive - %d Information"
    std::string physical_size; // 129, "%u MB"
    std::string logical_size;  // 279
    std::string raid;          // 132
    std::string stripe;        // 1738, "%u KB"
    std::string cache_line;    // 1739
    std::string write_cache;   // 1545, "Enabled" / "Disabled"
    std::string write_cache_button; // 1705
    std::string state;         // 261
    std::string speed = "No", capacity = "No", fault_tolerant = "No"; // 1740-1742
    bool check_enabled = false;
    bool write_cache_enabled = false;
    bool locate_shown = false; // new interface only
  };
  const View &Shown() const { return view_; }
  bool WriteCache() const { return write_cache_; }
  int Drive() const { return drive_; }
  uint8_t Controller() const { return controller_; }

  // Load (the dialog's start and after a write-cache change): 0, or -1
  // when the controller's or the drive's information cannot be read
  // (the dialog then ends with the server's connection error).
  int Load();

  // The usage bar's cells over a bar width pixels wide.
  std::vector<UsageCell> UsageCells(int width) const;

  // OnConsistencyCheck: true when the dialog is to end (a check started,
  // or another operation runs; the status window is asked for when a
  // check runs). A refused start shows the server's error, and a
  // question left with Escape starts nothing: false.
  bool ConsistencyCheck();
  // OnWriteCache: enables (after the warning) or disables the drive's
  // write-back cache (new interface: its parameter under the controller
  // lock; older controllers: the configuration written again), then
  // reloads the controller view and the dialog. Load's result, or 0 when
  // the user declined or the I/O check ended it.
  int SwitchWriteCache();
  // OnLocate / its timer: one locate command for the drive; true when
  // the controller took it.
  bool Locate();

private:
  common::CControllerActivity Activity() const;
  void SetActivity(uint8_t value);
  // A Yes/No question with No the default; its answer (IDCANCEL when the
  // user left it and escape_cancels, or without an interaction).
  int Ask(const std::string &text, const char *caption, bool escape_cancels = false);
  // Older controllers keep the policy in the configuration: it is
  // rewritten through the configuration engine. False when the I/O check
  // ended it (nothing written).
  bool WriteOldCachePolicy(bool write_back);

  CClientApp &app_;
  CServerConnection &link_;
  int server_ = 0;
  uint8_t controller_ = 0;
  int drive_ = 0;
  bool write_cache_ = false;
  uint32_t stripe_kb_ = 0, cache_line_kb_ = 0;
  View view_;
};

// The question before enabling the write-back cache, and the locate box.
inline constexpr const char *kWriteCacheWarning =
    "Use of write back cache may result in loss of data if power is interrupted before data in the cache has been "
    "written to disk.\n\nDo you want to proceed?";
inline constexpr const char *kLocateLogicalDriveBox = "This will affect system performance.\nWhen finished locating, click 'OK'.";

} // namespace host
