// What the shell asks of the views other windows bring: the controller
// view's operations, and placeholders that record them until the
// controller view, the Target ID view and the Global Status view come.
#pragma once

#include <QWidget>
#include <cstdint>

#include "clients/platform/window_messages.h"

namespace host {

class CConfigEditor;
class ConfigEngine;
struct ControllerViewTables;
struct WizardRecord;

// The configuration state the controller view owns for its controller:
// what Open, Save and Clear Configuration and a configuration session work
// on. Every pointer is set while a view exists.
struct ControllerWorkspace {
  ControllerViewTables *tables = nullptr;
  ConfigEngine *engine = nullptr;
  WizardRecord *wizard = nullptr;
  CConfigEditor *displayed = nullptr; // the editor the view draws from
  CConfigEditor *working = nullptr;   // the editor ReloadConfiguration re-reads
  bool complete() const { return tables && engine && wizard && displayed && working; }
};

// The controller view's operations the frame and the selection dialog run.
class ControllerViewApi {
public:
  virtual ~ControllerViewApi() = default;
  // The position of the shown controller in the frame's controller box.
  virtual void SetControllerIndex(int position) = 0;
  // The next refresh lays the view out anew.
  virtual void RequestFullReload() = 0;
  // RefreshAll: reloads and redraws the view.
  virtual void RefreshAll() = 0;
  // The last device load found an unconfigured disk.
  virtual bool HasUnconfiguredDisk() const = 0;

  // What the menu commands ask of the view; the defaults answer for a view
  // that has loaded nothing.
  // IsArrayController: the controller is an array controller, not a plain
  // host adapter (bit 7 of its type code clear).
  virtual bool IsArrayController() const { return false; }
  // The last device load found at least one disk.
  virtual bool HasDisks() const { return false; }
  // The view shows its Enclosure button.
  virtual bool HasEnclosures() const { return false; }
  // IsFirmwareNewerThan609 of the view's last refresh: 1 or 0.
  virtual int IsFirmwareNewerThan609() const { return 0; }
  // LoadLogicalDrives: the logical drives again; brings bytes 1, 2 and 4 of
  // the controller's activity entry up to date and clears its refresh mark.
  virtual void LoadLogicalDrives() {}
  // CollectHotSpareDrives: the engine's spare list from the view's hot spares.
  virtual void CollectHotSpareDrives() {}
  // The configuration state; empty pointers while the view has none.
  virtual ControllerWorkspace Workspace() { return {}; }
  // The box of a server the view's controller cannot be reached on.
  virtual void ShowServerConnectionBox() const {}

  // What the maintenance dialogs ask of the view.
  // GetArrayCapacity: blocks of disk array `array` of the connection's
  // tables (0 for an index outside them).
  virtual uint32_t GetArrayCapacity(int) const { return 0; }
  // CanCheckConsistency (drive, ask): the firmware checks that drive's
  // consistency (ask: the drive's own parameter is read again).
  virtual bool CanCheckConsistency(int, bool) { return false; }
  // ReloadConfiguration: the working editor re-reads the connection's
  // tables (full: its groups are released first).
  virtual void ReloadConfiguration(bool) {}
  // GetLogicalDriveNumber: the drive shown in row 0-31; -1 for other rows.
  virtual int GetLogicalDriveNumber(int) const { return -1; }
  // IsControllerReady: the view holds its controller's last refresh, on
  // which the device operations act.
  virtual bool IsControllerReady() const { return false; }
  // The logical drives the controller reported at the view's last refresh
  // (not a plan read into the connection's tables); -1 when unknown.
  virtual int ControllerLogicalDriveCount() const { return -1; }
  // WizardClosed: the configuration wizard has closed; what the view's
  // refreshes left to it while it was open is brought up to date.
  virtual void WizardClosed() {}
  // FindTopologyDevice: the device number of the physical device at the
  // address in the view's configuration topologies (the first match), -1
  // when none lists it.
  virtual int FindTopologyDevice(int, int) const { return -1; }
};

// Stands for the controller view: records what it was asked, and counts
// WM_REFRESH_CONTROLLER (0x420).
class ControllerViewPlaceholder : public QWidget, public ControllerViewApi {
public:
  explicit ControllerViewPlaceholder(QWidget *parent = nullptr);
  void SetControllerIndex(int position) override { controller_index = position; }
  void RequestFullReload() override { full_reload = true; }
  void RefreshAll() override { ++refreshes; }
  bool HasUnconfiguredDisk() const override { return unconfigured_disk; }

  int controller_index = 0;
  bool full_reload = false;
  bool unconfigured_disk = false;
  int refreshes = 0;
  int refresh_messages = 0;

protected:
  bool event(QEvent *event) override;

private:
  plat::LiveWindow live_{this};
};

// An empty view under a title (the Global Status and Target ID views until
// theirs come).
class EmptyView : public QWidget {
public:
  EmptyView(const char *object_name, QWidget *parent = nullptr);
};

} // namespace host
