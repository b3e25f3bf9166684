// What the shell asks of the views other windows bring: the controller
// view's operations, and placeholders that record them until the
// controller view, the Target ID view and the Global Status view come.
#pragma once

#include <QWidget>
#include <cstdint>

#include "clients/platform/window_messages.h"

namespace host {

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
