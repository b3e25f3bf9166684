// What the Logical Drive Information dialog reads, decides and sends,
// without widgets: the drive's texts and the buttons it offers, the capacity
// bar's cells, Force On Line, the consistency check, the write-cache switch
// and the locate command, for the logical drive in the application's
// current-target field. The dialog (log_drv_info_dlg.h) binds its
// controls to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clients/common/engine/logical_drive_facts.h"

class QWidget;

namespace san {

class CClientApp;
class CServerConnection;

class LogDrvInfoModel {
public:
  explicit LogDrvInfoModel(CClientApp &app);

  struct View {
    std::string caption;            // "Logical Drive - %d Information"
    std::string physical_size;      // 129, "%d MB"
    std::string logical_size;       // 279
    std::string raid;               // 132
    std::string stripe, cache_line; // 1738, 1739, "%d KB"
    std::string write_cache;        // 1545, "Enabled" / "Disabled"
    std::string write_cache_button; // 1705
    std::string state;              // 261
    std::string speed, capacity, fault_tolerant; // 1740-1742 (empty: left as they were)
    bool check_enabled = false;       // 143
    bool force_online_enabled = false; // 2531
    bool write_cache_enabled = false; // 1705
    bool locate_shown = false;        // 2526: new interface only
    bool locate_enabled = false;      //       with the enclosure-locate flag
  };
  const View &Shown() const { return view_; }
  int Drive() const { return drive_; }
  bool WriteCache() const { return write_cache_; }

  // Fill: server, controller and drive from the application, then the
  // reads. 0, or -1 when a read failed (the dialog ends and reports the
  // server; nothing was sent that changes anything).
  int Fill();

  // The capacity bar's cells over width pixels: one per span of the
  // drive's configuration entry; an array of unknown (0) capacity shows
  // nothing used.
  std::vector<common::UsageCell> CapacityCells(int width) const;

  // Force On Line after the user's Yes: every member of the drive found
  // offline (or dead) is made online; a refused member shows its box and
  // the walk goes on.
  void ForceOnLine();

  // Consistency Check: what the dialog does next. Another operation runs:
  // it ends (and shows the status when that is a check). Nothing runs: the
  // question whether to restore, then the start; a question left by Escape
  // or its close button starts nothing and the dialog stays; a refused
  // start shows "Error in connecting selected server." and the dialog
  // stays; a started one ends it and shows the status.
  enum class CheckOutcome { Stay, Close, CloseAndShow };
  CheckOutcome ConsistencyCheck();
  // The running check's status: the modal list on a new-interface
  // controller from firmware 1862, else the controller window's follower.
  void ShowCheckStatus(QWidget *parent);

  // The write-cache switch (after the warning when switching on): the
  // drive's parameters (new interface) or the configuration (older) with
  // the new policy, the controller window refreshed and the dialog filled
  // again. Fill's result; 0 when the user declined.
  int SwitchWriteCache();

  // One locate command for the drive; true when the controller took it.
  bool Locate();

private:
  bool NoLongOperation();

  CClientApp &app_;
  CServerConnection &link_;
  int server_ = 0;
  uint8_t controller_ = 0;
  int drive_ = 0;
  bool write_cache_ = false;
  uint32_t stripe_kb_ = 0, cache_line_kb_ = 0;
  View view_;
};

} // namespace san
