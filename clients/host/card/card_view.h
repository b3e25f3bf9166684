// CCardView: kiv2cl's MDI child window for one controller of the current
// server. Its fields, loads and refresh live in CardViewModel; the window
// creates its labels, the logical-drive scroll bar and the Enclosure
// button, takes the view's window messages, sizes itself after a full
// refresh and closes the controller's modeless windows when it goes. Only
// one exists at a time: the application points at it while it lives.
#pragma once

#include <QWidget>
#include <memory>

#include "clients/host/card/card_view_geometry.h"
#include "clients/host/card/card_view_model.h"
#include "clients/host/card/card_view_paint.h"
#include "clients/host/card/view_scroller.h"
#include "clients/host/shell/view_seams.h"
#include "clients/platform/window_messages.h"

class QLabel;
class QScrollBar;

namespace host {

class CEnclosureButton;

// ReportUnexpectedRaidLevels: after a refresh (the creation's too), one
// "UnExpected data received from server" box when a row holds a RAID index
// above 9 (the picture reads such a row as "Unknown").
void ReportUnexpectedRaidLevels(CardViewModel &model);

class CCardView : public QWidget, public ControllerViewApi {
public:
  // Create: the view of the application's current controller (creation
  // and its full refresh); null when the controller list or the refresh
  // failed (after their boxes).
  static CCardView *Create(CClientApp &app, QWidget *parent = nullptr);
  ~CCardView() override;

  CardViewModel &Model() { return model_; }
  CardViewData &Data() { return model_.data; }

  // ControllerViewApi.
  void SetControllerIndex(int position) override { model_.data.controller_index = position; }
  void RequestFullReload() override { model_.data.not_laid_out = 1; }
  void RefreshAll() override { OnRefreshController(); }
  bool HasUnconfiguredDisk() const override { return model_.data.unconfigured_disk != 0; }
  bool IsArrayController() const override { return model_.IsArrayController(); }
  bool HasDisks() const override { return model_.data.disk_device_count > 0; }
  bool HasEnclosures() const override { return model_.data.enclosure_flag != 0; }
  int IsFirmwareNewerThan609() const override;
  void LoadLogicalDrives() override { model_.LoadLogicalDrives(); }
  void CollectHotSpareDrives() override { model_.CollectHotSpareDrives(); }
  ControllerWorkspace Workspace() override;
  void WizardClosed() override;
  void ShowServerConnectionBox() const override { model_.ShowServerConnectionBox(); }
  uint32_t GetArrayCapacity(int array) const override { return model_.GetArrayCapacity(array); }
  bool CanCheckConsistency(int drive, bool ask) override { return model_.CanCheckConsistency(drive, ask); }
  void ReloadConfiguration(bool full) override { model_.ReloadConfiguration(full); }
  int GetLogicalDriveNumber(int row) const override;
  bool IsControllerReady() const override { return true; }
  int ControllerLogicalDriveCount() const override { return model_.data.logical_drive_count; }
  int FindTopologyDevice(int channel, int target) const override;

  // WM_REFRESH_CONTROLLER: the refresh, then the window follows it. 0 or -1.
  int OnRefreshController();
  // The window messages of the view; the message's result (0 for those it
  // takes, -1 for a failed refresh).
  int OnWindowMessage(uint32_t message);
  void OnEnclosureButton();
  // CloseTargetIdView: WM_CLOSE to the application's Target ID view.
  void CloseTargetIdView();

  CEnclosureButton *EnclosureButton() const { return enclosure_; }
  QScrollBar *LogicalDriveScrollBar() const { return ld_scroll_; }

  // ---- Drawing and mouse (card_view_mouse.cpp) ----
  const CardViewFonts &Fonts() const { return fonts_; }
  // The window's scrolling (positions in the layout's units, its bars).
  ViewScroller &Scroller() { return *scroller_; }
  // ScrollLogicalDriveList: the list by the logical-drive bar's code.
  void ScrollLogicalDriveList(ScrollCode code, int thumb);

protected:
  bool event(QEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  CCardView(CClientApp &app, QWidget *parent);
  int CreateWindowParts();
  // After a refresh: the controls shown or hidden, the title, and (full
  // refresh) the window's size and the controls' places.
  void FollowRefresh();
  void PlaceWindow();
  // OnDestroy: the controller's modeless windows, the topologies, the
  // connection and the application's pointers.
  void OnDestroy();

  CClientApp &app_;
  CardViewModel model_;
  QLabel *devices_label_ = nullptr;
  QLabel *drives_label_ = nullptr;
  QLabel *devices_note_ = nullptr; // CardViewModel::kNoAdapterDevices
  QScrollBar *ld_scroll_ = nullptr;
  CEnclosureButton *enclosure_ = nullptr;
  std::unique_ptr<ViewScroller> scroller_;
  CardViewFonts fonts_ = MakeCardViewFonts();
  bool frame_pressed_ = false; // the selection frame is drawn sunken
  void CreateScrollBars();
  void OpenDeviceDialog(int cell);
  void OpenLogicalDriveDialog(int drive);
  bool place_pending_ = false;
  bool destroyed_ = false;
  plat::LiveWindow live_{this};
};

} // namespace host
