// The controller view's drawing and mouse: the picture placed at the
// scroll positions, the selection frame, the buttons, the window's and the
// logical-drive list's scrolling. The arithmetic is card_view_geometry's.
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include "clients/host/config/config_editor.h"
#include "clients/host/link/client_app.h"
#include "clients/host/shell/card_view.h"

namespace host {
namespace {

// The right and bottom edges are outside, so adjoining rectangles never both claim a point and an
// empty one contains none.
bool Inside(const ViewRect &r, const QPoint &p) {
  return p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
}

} // namespace

// Shows one box however many rows are wrong, because it returns at the first numbered row with a
// level above 9. Rows without a drive number are skipped.
void ReportUnexpectedRaidLevels(CardViewModel &model) {
  for (const CLogDrvItem &row : model.data.logical_drives)
    if (row.number != kNoLogicalDriveNumber && row.raid > 9) {
      model.App().ShowBox(kUnexpectedData, plat::BoxIcon::Error);
      return;
    }
}

void CCardView::CreateScrollBars() {
  h_bar_ = new QScrollBar(Qt::Horizontal, this);
  h_bar_->setObjectName("hscroll");
  v_bar_ = new QScrollBar(Qt::Vertical, this);
  v_bar_->setObjectName("vscroll");
  h_bar_->hide();
  v_bar_->hide();
  // Qt emits actionTriggered after moving the slider position but before changing the value, so
  // the handlers get the requested position and decide the value themselves. Their own setValue
  // calls do not emit this signal, so they cannot re-enter. ld_scroll_ must exist before this
  // method runs.
  connect(h_bar_, &QScrollBar::actionTriggered, this,
          [this](int action) { OnHScroll(ScrollCodeOf(action), h_bar_->sliderPosition()); });
  connect(v_bar_, &QScrollBar::actionTriggered, this,
          [this](int action) { OnVScroll(ScrollCodeOf(action), v_bar_->sliderPosition()); });
  connect(ld_scroll_, &QScrollBar::actionTriggered, this,
          [this](int action) { ScrollLogicalDriveList(ScrollCodeOf(action), ld_scroll_->sliderPosition()); });
}

// Turns a window point into the picture's coordinates, which the hit tests and rectangles use. At
// horizontal position 3 with a unit of 10, window x 5 becomes 35.
QPoint CCardView::ToView(const QPoint &window_point) const {
  const ViewLayout &l = model_.data.layout;
  return window_point + QPoint(scroll_.h_position * l.h_unit, scroll_.v_position * l.v_unit);
}

void CCardView::paintEvent(QPaintEvent *) {
  const CardViewData &d = model_.data;
  const ViewLayout &l = d.layout;
  QPainter p(this);
  p.fillRect(rect(), ViewColour(kColourLightGrey));
  if (!h_bar_) return; // not laid out yet
  // This is the reverse of ToView's shift. Everything drawn below uses picture coordinates, so the
  // rectangles tested by the mouse handlers match what is on screen.
  p.translate(-scroll_.h_position * l.h_unit, -scroll_.v_position * l.v_unit);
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

// A left press selects a device or logical drive unless a configuration session is running; a
// right press only notes the drive under it and does not depend on that flag. The actions follow
// on release or double click.
void CCardView::mousePressEvent(QMouseEvent *event) {
  CardViewData &d = model_.data;
  const QPoint at = ToView(event->position().toPoint());
  const bool left = event->button() == Qt::LeftButton, right = event->button() == Qt::RightButton;
  if (left && !app_.m_Busy) {
    if (Inside(d.devices_rect, at)) {
      d.selected_item = HitTestDevice(d, app_, at.x(), at.y());
    } else if (Inside(d.ld_rect, at)) {
      d.selected_item = HitTestLogicalDrive(d, model_.ViewEditor(), at.x(), at.y());
      // A press in the list that hits no drive ends here, with the selection cleared and no
      // repaint requested.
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
  const QPoint at = ToView(event->position().toPoint());
  if (event->button() == Qt::LeftButton) {
    if (Inside(d.devices_rect, at) && d.selected_item >= 0) {
      const int cell = d.selected_item;
      // The release counts only over the cell that was pressed, so dragging off a device before
      // letting go leaves the current channel and target unchanged.
      if (HitTestDevice(d, app_, at.x(), at.y()) == cell) {
        // The flag is set while mouseDoubleClickEvent has its dialog open. A release arriving then
        // clears it and does not change the current device.
        if (d.double_click) {
          d.double_click = 0;
        } else {
          // Cells are numbered channel by channel: with 16 targets per channel, cell 18 is channel
          // 1, target 2. The lower bound of 1 prevents a division by zero when no limit is set.
          const int targets = std::max(d.limits.targets_per_channel, 1);
          app_.m_CurrentChannel = cell / targets;
          app_.m_CurrentTarget = cell % targets;
        }
      }
    } else if (Inside(d.ld_rect, at) && d.selected_item >= 0) {
      if (d.double_click) d.double_click = 0;
    }
  } else if (event->button() == Qt::RightButton && Inside(d.ld_rect, at) && d.right_pressed_drive != -1) {
    // The drive is looked up again at the release point, so RightButtonUp gets the one under the
    // pointer now, not the one that was pressed.
    RightButtonUp(d, model_.ViewEditor(), model_.Link(), HitTestLogicalDrive(d, model_.ViewEditor(), at.x(), at.y()));
  }
  frame_pressed_ = false;
  update();
  QWidget::mouseReleaseEvent(event);
}

// Qt sends this event in place of the second press, so selected_item still comes from the first
// press, and the first release has already set the channel and target that OpenDeviceDialog reads.
// The base handler is not called, since it would run mousePressEvent.
void CCardView::mouseDoubleClickEvent(QMouseEvent *event) {
  CardViewData &d = model_.data;
  const QPoint at = ToView(event->position().toPoint());
  if (event->button() != Qt::LeftButton || d.selected_item < 0) {
    d.double_click = 0;
    return;
  }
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

// A cell whose highest LUN is above 0 opens the Target ID view. Otherwise the current channel and
// target, not the cell, choose the device, and its kind decides between the summary and the disk
// dialog. A maker that is not set opens nothing.
void CCardView::OpenDeviceDialog(int cell) {
  const CardViewData &d = model_.data;
  const int highest = cell >= 0 && cell < kCellsPerView ? d.highest_lun[size_t(cell)] : 0;
  if (highest > 0) {
    app_.CreateTargetIdView(highest);
    return;
  }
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
  app_.m_CurrentLogicalDrive = drive;
  if (app_.m_WindowMakers.run_logical_drive_info) app_.m_WindowMakers.run_logical_drive_info();
}

void CCardView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (isMinimized()) return;
  // The client size; the layout's window size is the frame's child's.
  UpdateScrollRanges(model_.data.layout, width(), height(), scroll_);
  PlaceScrollBars();
}

void CCardView::PlaceScrollBars() {
  // A resize can arrive before CreateScrollBars has made the bars.
  if (!h_bar_) return;
  const ViewLayout &l = model_.data.layout;
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  h_bar_->setRange(0, l.h_scroll_max);
  v_bar_->setRange(0, l.v_scroll_max);
  h_bar_->setValue(scroll_.h_position);
  v_bar_->setValue(scroll_.v_position);
  h_bar_->setVisible(l.h_scroll_max > 0);
  v_bar_->setVisible(l.v_scroll_max > 0);
  // Each bar gives up the corner when the other is shown: at width 400 and extent 16, the
  // horizontal bar is 384 wide.
  h_bar_->setGeometry(0, height() - extent, width() - (l.v_scroll_max > 0 ? extent : 0), extent);
  v_bar_->setGeometry(width() - extent, 0, extent, height() - (l.h_scroll_max > 0 ? extent : 0));
}

void CCardView::OnHScroll(ScrollCode code, int thumb) {
  const int next = ScrollStep(code, scroll_.h_position, thumb, model_.data.layout.h_scroll_max);
  if (next == scroll_.h_position) return;
  scroll_.h_position = next;
  // Once the signal returns, Qt takes the slider position as the value. Setting it here makes the
  // bar agree with the view.
  h_bar_->setValue(next);
  update();
}

void CCardView::OnVScroll(ScrollCode code, int thumb) {
  const int next = ScrollStep(code, scroll_.v_position, thumb, model_.data.layout.v_scroll_max);
  if (next == scroll_.v_position) return;
  scroll_.v_position = next;
  v_bar_->setValue(next);
  update();
}

void CCardView::ScrollLogicalDriveList(ScrollCode code, int thumb) {
  // The qualifier selects the free function; without it the name would resolve to this member.
  // When that function answers false, the bar is still put back to the list's position, as Qt has
  // already moved its slider.
  if (!host::ScrollLogicalDriveList(model_.data, model_.ViewEditor().GetLogicalDriveCount(0), code, thumb)) {
    ld_scroll_->setValue(model_.data.list_position);
    return;
  }
  ld_scroll_->setValue(model_.data.list_position);
  update();
}

} // namespace host
