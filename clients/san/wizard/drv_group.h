// CDrvGroup: the wizard's "2. Disk Arrays" page. Drives are dragged
// between the unused drives, the disk arrays and back; hot spares are
// made and removed; the logical drives of the plan are listed. The
// decisions are DiskArraysLogic's (clients/san/engine/disk_arrays_page.h);
// the page loads the lists from the controller window, the engine or the
// server link, routes the mouse and keys, and carries the commit that the
// manual pages' Apply buttons run (CommitArrays).
#pragma once

#include <memory>

#include "clients/san/engine/disk_arrays_page.h"
#include "clients/san/wizard/wizard_page.h"

class QPushButton;

namespace san {

class CUnusedDrvWnd;
class CArrayWnd;
class CLogDrvWnd;

// What the Disk Arrays page asks of the sheet's logical-drive page.
class CLogicalDrivesPage {
public:
  virtual ~CLogicalDrivesPage() = default;
  // CLogDrvConf::ResetPlan.
  virtual void ResetPlan() = 0;
  // An expansion's appended logical drive taken back: the count falls by
  // one and its entry is emptied.
  virtual void TakeBackLastDrive() = 0;
  // The page's logical-drive count (the commit's).
  virtual int PlannedCount() const = 0;
};

// The controller window's cells as the lists read them.
CellGrid ControllerCells();
// The server link's disk arrays with the cells' sizes and kinds.
std::vector<std::vector<CDiskItem>> ControllerArrays();
// The controller's logical drives as the expansion reads them.
std::vector<ControllerDriveSpan> ControllerDriveSpans();

class CDrvGroup : public CWizardPage {
public:
  // view_only: the Details sheet's copy (no editing buttons, "Close").
  CDrvGroup(CRaidSheet &sheet, bool view_only = false);
  ~CDrvGroup() override;
  void OnSetActive() override;
  bool OnKillActive() override;
  // CommitArrays: the commit that page's Apply runs with its count of
  // logical drives.
  void CommitArrays(CWizardPage &page, int count);
  DiskArraysLogic &Logic() { return *logic_; }
  void RepaintWindows();
  void ClearAll();

  CUnusedDrvWnd *unusedWnd = nullptr;
  CArrayWnd *arrayWnd = nullptr;
  CLogDrvWnd *logDrvWnd = nullptr;
  const bool view_only;

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  PageWindow WindowAt(QPoint point, QPoint &local) const;
  void ApplyModeButtons();
  void LoadFromController();
  void AppendExpansionDrive();
  void FocusWindow();
  CLogicalDrivesPage *LogicalPage() const;

  std::unique_ptr<DiskArraysLogic> logic_;
  QObject *unused_label_ = nullptr; // "&Unused Disk Drives (MB):", Alt+U
  QObject *arrays_label_ = nullptr; // "&Disk Arrays (MB):", Alt+D
  QPushButton *add_array_ = nullptr;
  QPushButton *make_spare_ = nullptr;
  QPushButton *clear_all_ = nullptr;
  QPushButton *apply_ = nullptr;
  QPushButton *save_ = nullptr;
  QPushButton *cancel_ = nullptr;
  bool dragging_cursor_ = false;
  bool activated_ = false; // shown once: its spares are the user's
};

} // namespace san
