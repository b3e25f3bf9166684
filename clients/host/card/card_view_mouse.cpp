// The controller view's drawing and mouse: the picture placed at the
// scroll positions, the selection frame, the buttons, the window's and the
// logical-drive list's scrolling. The arithmetic is card_view_geometry's.
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "clients/host/engine/config_editor.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/card/card_view.h"

namespace host {
namespace {

bool Inside(const ViewRect &r, const QPoint &p) {
  // Right and bottom are exclusive: a rectangle from 10 to 20 takes x 10 to 19, so two rectangles
  // that share an edge never both claim a point.
  return p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
}

} // namespace

// Rows without a drive number are skipped, since their RAID index means nothing. The first bad row
// ends the search, so one refresh shows one box however many rows are bad.
void ReportUnexpectedRaidLevels(CardViewModel &model) {
  for (const CLogDrvItem &row : model.data.logical_drives)
    if (row.number != kNoLogicalDriveNumber && row.raid > 9) {
      model.App().ShowBox(kUnexpectedData, plat::BoxIcon::Error);
      return;
    }
}

void CCardView::CreateScrollBars() {
  scroller_ = std::make_unique<ViewScroller>(*this, model_.data.layout);
  // Qt emits actionTriggered before the bar's value changes, so sliderPosition() already holds the
  // requested place while value() is still the old one.
  connect(ld_scroll_, &QScrollBar::actionTriggered, this,
          [this](int action) { ScrollLogicalDriveList(ScrollCodeOf(action), ld_scroll_->sliderPosition()); });
}

void CCardView::paintEvent(QPaintEvent *) {
  const CardViewData &d = model_.data;
  const ViewLayout &l = d.layout;
  QPainter p(this);
  p.fillRect(rect(), ViewColour(kColourLightGrey));
  if (!scroller_) return; // not laid out yet
  // From here on drawing is in view coordinates, the same ones the mouse handlers get from
  // ToView(), so the hit rectangles match the picture at any scroll position.
  p.translate(scroller_->Origin());
  p.drawImage(l.left_margin, l.top_margin, PaintDevices(d, model_.ViewEditor(), fonts_));
  if (model_.IsArrayController()) {
    p.drawImage(l.ld_area_left, l.top_margin, PaintLogicalDriveList(d, model_.ViewEditor(), fonts_));
    PaintTotals(p, d, fonts_);
  }
  if (frame_pressed_ && d.selected_item >= 0) {
    const ViewRect &f = d.selection_frame;
    DrawFrame3d(p, f.left, f.top, f.right - f.left, f.bottom - f.top, ViewColour(kColourDarkGrey), Qt::white);
  }
}

void CCardView::mousePressEvent(QMouseEvent *event) {
  CardViewData &d = model_.data;
  const QPoint at = scroller_ ? scroller_->ToView(event->position().toPoint()) : event->position().toPoint();
  const bool left = event->button() == Qt::LeftButton, right = event->button() == Qt::RightButton;
  // A left press does nothing to the selection while the application is busy; a right press in the
  // logical-drive list is still taken.
  if (left && !app_.m_Busy) {
    if (Inside(d.devices_rect, at)) {
      d.selected_item = HitTestDevice(d, app_, at.x(), at.y());
    } else if (Inside(d.ld_rect, at)) {
      d.selected_item = HitTestLogicalDrive(d, model_.ViewEditor(), at.x(), at.y());
      if (d.selected_item < 0) return;
    }
    frame_pressed_ = d.selected_item >= 0;
  } else if (right && Inside(d.ld_rect, at)) {
    d.right_pressed_drive = HitTestLogicalDrive(d, model_.ViewEditor(), at.x(), at.y());
    frame_pressed_ = d.right_pressed_drive >= 0;
  }
  update();
  QWidget::mousePressEvent(event);
}

void CCardView::mouseReleaseEvent(QMouseEvent *event) {
  CardViewData &d = model_.data;
  const QPoint at = scroller_ ? scroller_->ToView(event->position().toPoint()) : event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    if (Inside(d.devices_rect, at) && d.selected_item >= 0) {
      const int cell = d.selected_item;
      // The release must land on the cell that was pressed, so dragging off a cell before letting
      // go leaves the current channel and target alone.
      if (HitTestDevice(d, app_, at.x(), at.y()) == cell) {
        // The flag is set while a double click's dialog call runs. A release that arrives in that
        // time only clears it and does not change the current device.
        if (d.double_click) {
          d.double_click = 0;
        } else {
          // Cells are numbered channel by channel: with 15 targets per channel, cell 32 is channel
          // 2, target 2. The lower bound of 1 avoids a division by zero before the limits are set.
          const int targets = std::max(d.limits.targets_per_channel, 1);
          app_.m_CurrentChannel = cell / targets;
          app_.m_CurrentTarget = cell % targets;
        }
      }
    } else if (Inside(d.ld_rect, at) && d.selected_item >= 0) {
      if (d.double_click) d.double_click = 0;
    }
  } else if (event->button() == Qt::RightButton && Inside(d.ld_rect, at) && d.right_pressed_drive != -1) {
    RightButtonUp(d, model_.ViewEditor(), model_.Link(), HitTestLogicalDrive(d, model_.ViewEditor(), at.x(), at.y()));
  }
  frame_pressed_ = false;
  update();
  QWidget::mouseReleaseEvent(event);
}

void CCardView::mouseDoubleClickEvent(QMouseEvent *event) {
  CardViewData &d = model_.data;
  const QPoint at = scroller_ ? scroller_->ToView(event->position().toPoint()) : event->position().toPoint();
  if (event->button() != Qt::LeftButton || d.selected_item < 0) {
    d.double_click = 0;
    return;
  }
  // A double click counts only on the cell already selected. The first click's release has by then
  // stored the channel and target that OpenDeviceDialog reads.
  if (Inside(d.devices_rect, at) && HitTestDevice(d, app_, at.x(), at.y()) == d.selected_item) {
    d.double_click = 1;
    OpenDeviceDialog(d.selected_item);
    d.double_click = 0;
  } else if (Inside(d.ld_rect, at) && HitTestLogicalDrive(d, model_.ViewEditor(), at.x(), at.y()) == d.selected_item) {
    d.double_click = 1;
    OpenLogicalDriveDialog(d.selected_item);
    d.double_click = 0;
  }
}

void CCardView::OpenDeviceDialog(int cell) {
  const CardViewData &d = model_.data;
  // A cell outside the table counts as highest LUN 0 and goes on to the single-device dialogs; a
  // target with a LUN above 0 gets the target view instead.
  const int highest = cell >= 0 && cell < kCellsPerView ? d.highest_lun[size_t(cell)] : 0;
  if (highest > 0) {
    app_.CreateTargetIdView(highest);
    return;
  }
  // The device comes from the application's current channel and target, not from the cell, so
  // these must be set before the call.
  const int channel = app_.m_CurrentChannel, target = app_.m_CurrentTarget;
  const int kind = model_.data.DriveItem(channel, target).state;
  CClientApp::WindowMakers &makers = app_.m_WindowMakers;
  if (kind >= kDriveFirstNonDisk) {
    if (makers.run_device_summary) makers.run_device_summary(channel, target, 0, kind);
  } else if (makers.run_device_info) {
    makers.run_device_info(channel, target, 0);
  }
}

void CCardView::OpenLogicalDriveDialog(int drive) {
  // The dialog hook takes no argument, so the drive has to be stored first.
  app_.m_CurrentLogicalDrive = drive;
  if (app_.m_WindowMakers.run_logical_drive_info) app_.m_WindowMakers.run_logical_drive_info();
}

void CCardView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The client size; the layout's window size is the frame's child's.
  if (!isMinimized() && scroller_) scroller_->Resize(width(), height());
}

void CCardView::ScrollLogicalDriveList(ScrollCode code, int thumb) {
  // The host:: prefix is needed because this member hides the free function of the same name.
  // False means the list did not move, so no repaint follows, but the bar is still set back:
  // otherwise Qt would leave it at the position the user asked for.
  if (!host::ScrollLogicalDriveList(model_.data, model_.ViewEditor().GetLogicalDriveCount(0), code, thumb)) {
    ld_scroll_->setValue(model_.data.list_position);
    return;
  }
  ld_scroll_->setValue(model_.data.list_position);
  update();
}

} // namespace host
