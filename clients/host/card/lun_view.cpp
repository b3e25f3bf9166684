/*
 * Loads the logical units of one target over the server connection, shows them as a column of bars
 * on the target's picture and opens a device window on a double click. The constructor works out
 * the layout, creates the scroller and runs OnReload, which fills the model and sizes the window;
 * a WM_RELOAD_TARGET_VIEW message runs it again. Drawing and hit testing share view coordinates:
 * paintEvent shifts the painter by the scroller's origin, and the mouse handlers pass each point
 * through ToView. A press sets the selection that release and double click then check against the
 * model.
 */
#include "clients/host/card/lun_view.h"

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>

#include "clients/common/shell/context_help.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/bitmaps.h"
#include "clients/host/card/card_view.h"
#include "clients/host/engine/client_messages.h"
#include "clients/host/shell/main_frame.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace host {
namespace {

// qrc_physdev_stat_s (at buffer byte 32): the address and the size.
constexpr size_t kDevChannel = 9, kDevTarget = 10, kDevLun = 11, kDevBlocks = 76;
constexpr int kTargetPicture = 265;
constexpr int kLunCellLeft = 16, kLunCellTop = 19, kColumnStep = 79;

// The right and bottom edges are outside, so rectangles that touch never both claim a point.
bool Inside(const ViewRect &r, const QPoint &p) {
  return p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
}

} // namespace

// The loop counts requests, while lun carries on from the last record, so gaps cost no request.
// With LUNs 0 and 3 on the target, the requests are 0 (answers 0), 1 (answers 3) and 4.
int LunViewModel::LoadLuns(CServerConnection &link, bool new_interface) {
  for (CDiskItem &item : items) item = CDiskItem{};
  int filled = 0, lun = 0;
  for (int i = 0; i <= highest_lun && i < kTargetLuns; ++i) {
    if (link.GetPhysDevInfoIoctl(uint8_t(controller), channel, target, uint8_t(lun)) != 0) break;
    const uint8_t *record = &link.m_Buffer[proto::kRioRecord];
    // The LUN test has to come before the record's LUN is used as an index, as it keeps the write
    // inside items.
    if (record[kDevChannel] != channel || record[kDevTarget] != target || record[kDevLun] >= kTargetLuns) break;
    CDiskItem &item = items[record[kDevLun]];
    item.present = 1;
    // The address moves down one level: DrawMember prints item.target in the bar, so storing the
    // LUN there makes the cell show its LUN.
    item.channel = target;
    item.target = record[kDevLun];
    // Blocks to megabytes at 2048 blocks (of 512 bytes) each: 4194304 blocks give 2048.
    item.size = proto::get_u32le(record + kDevBlocks) >> 11;
    item.state = GetDeviceInfoDisplayKind(record, new_interface);
    item.SetMarked(false);
    ++filled;
    lun = record[kDevLun] + 1;
  }
  return filled;
}

// Cells are 16 high, so a point 40 below y0 gives LUN 2 and a frame from y0 + 33 to y0 + 47. A hit
// overwrites selection_frame, also when the caller only compares the result; a miss leaves it as
// it was.
int LunViewModel::HitTestLun(int x, int y) {
  const int x0 = lun_area.left + kLunCellLeft, y0 = lun_area.top + kLunCellTop;
  if (x < x0 - 1 || y < y0) return -1;
  const int lun = (y - y0) / 16, column = (x - x0) / kColumnStep;
  if (column < 0 || column > 1 || lun < 0 || lun >= kTargetLuns || !items[size_t(lun)].present) return -1;
  const int top = y0 + 16 * lun;
  if (x >= x0 + 50 || y >= top + 16) return -1;
  selection_frame = {x0, top + 1, x0 + 48, top + 15};
  return lun;
}

// The order matters: the scroller is built once the layout is measured, and OnReload comes last
// because it resizes through the scroller.
CLunView::CLunView(int highest_lun, CClientApp &app) : app_(app) {
  setObjectName("CLunView");
  setAttribute(Qt::WA_DeleteOnClose);
  // F1 on the view asks its topic (the frame's help command).
  common::SetHelpContext(this, kHelpTargetIdView);
  model_.highest_lun = highest_lun;
  model_.channel = uint8_t(app.m_CurrentChannel);
  model_.target = uint8_t(app.m_CurrentTarget);
  // With no controller view open the cast gives null, and the current controller and freshly made
  // fonts stand in.
  auto *view = dynamic_cast<CCardView *>(app.m_ControllerViewWnd.data());
  model_.controller = view ? view->Model().ControllerNumber() : uint8_t(app.m_CurrentController);
  fonts_ = view ? view->Fonts().device : MakeCardViewFonts().device;
  // The layout from the window's default font.
  const QFontMetrics metrics(font());
  // With a line of 15 and a character width of 6, the margins are 27 (top) and 12 (left), and the
  // content is 243 x 356.
  layout_.line = metrics.height();
  layout_.char_width = std::max(1, metrics.averageCharWidth());
  layout_.top_margin = 2 * layout_.char_width + layout_.line;
  layout_.left_margin = 2 * layout_.char_width;
  layout_.content_width = layout_.left_margin + kLunPictureWidth + 3 * layout_.char_width;
  layout_.content_height = layout_.top_margin + kLunPictureHeight + 3 * layout_.line;
  layout_.label_top = layout_.char_width;
  layout_.v_unit = layout_.line * 4 / 3;
  layout_.h_unit = 4 * layout_.char_width;
  model_.lun_area = {layout_.left_margin, layout_.top_margin, layout_.left_margin + kLunPictureWidth,
                     layout_.top_margin + 282};
  label_ = new QLabel("Logical Units (MB):", this);
  label_->setObjectName("idc1515");
  QFont heading = font();
  heading.setWeight(QFont::DemiBold);
  label_->setFont(heading);
  label_->setGeometry(layout_.left_margin, layout_.label_top,
                      std::max(20 * layout_.char_width, label_->sizeHint().width()), layout_.line);
  scroller_ = std::make_unique<ViewScroller>(*this, layout_);
  OnReload();
}

CLunView::~CLunView() {
  // The pointer is cleared only while it still names this view, so one that already names another
  // view survives.
  if (app_.m_TargetIdView.data() == this) app_.m_TargetIdView = nullptr;
}

int CLunView::OnReload() {
  setWindowTitle(QString("%1 (%2-%3)").arg("Target ID View").arg("Channel").arg(model_.channel));
  CServerConnection &link = app_.Link();
  if (link.Socket() < 0) {
    // The close is posted, not called, because OnReload also runs inside the constructor; event()
    // handles it later, once the view is complete.
    plat::PostWindowMessage(this, plat::WM_CLOSE);
    return -1;
  }
  model_.LoadLuns(link, link.m_NewInterface != 0);
  int width = layout_.content_width + layout_.line, height = layout_.content_height + 2 * layout_.line;
  if (CMainFrame *frame = app_.MainFrame(); frame && frame->MdiArea()) {
    const QSize room = frame->MdiArea()->viewport()->size();
    // The window never exceeds the MDI area's viewport; the scroller gets the reduced size below
    // and covers the rest.
    width = std::min(width, room.width());
    height = std::min(height, room.height());
  }
  layout_.window_width = width;
  layout_.window_height = height;
  PlaceWindow();
  scroller_->Resize(width, height);
  update();
  return 0;
}

void CLunView::PlaceWindow() {
  setWindowTitle(QString("%1 (%2-%3)").arg("Target ID View").arg("Channel").arg(model_.channel));
  if (QWidget *frame = parentWidget()) {
    frame->move(0, 0);
    frame->resize(layout_.window_width, layout_.window_height);
  } else {
    resize(layout_.window_width, layout_.window_height);
  }
}

void CLunView::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  PlaceWindow();
}

bool CLunView::event(QEvent *event) {
  // Ordinary Qt events go to the base class; a window message is reported as handled even when no
  // branch knows it.
  if (event->type() != plat::WindowMessageEvent::EventType()) return QWidget::event(event);
  const uint32_t message = static_cast<plat::WindowMessageEvent *>(event)->message();
  if (message == plat::WM_CLOSE) {
    // Inside the MDI area the parent is the frame, which has to close too or it would stay behind
    // empty.
    if (parentWidget()) parentWidget()->close();
    else close();
  } else if (message == WM_RELOAD_TARGET_VIEW) {
    OnReload();
  }
  return true;
}

// Drawn in the picture's own coordinates. HitTestLun adds the same cell offsets to lun_area's
// corner, so both must change together.
QImage CLunView::Picture() const {
  QImage image(kLunPictureWidth, kLunPictureHeight, QImage::Format_RGB32);
  image.fill(ViewColour(kColourLightGrey));
  QPainter p(&image);
  p.setFont(fonts_.normal);
  p.setBackgroundMode(Qt::TransparentMode);
  DrawBitmapResource(p, kTargetPicture, 1, 1, 80, 282);
  p.setPen(Qt::white);
  p.drawText(QRect(1, 1, 80, 16), Qt::AlignCenter | Qt::TextSingleLine, QString("Target %1").arg(model_.target));
  // Absent LUNs get a cell as well: DrawMember draws the empty bar for them. A highest LUN of 7
  // gives 8 cells, and 20 is cut to 16.
  for (int i = 0; i < model_.CellsShown(); ++i)
    DrawMember(model_.items[size_t(i)], p, kLunCellLeft, kLunCellTop + 16 * i, fonts_);
  return image;
}

void CLunView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), ViewColour(kColourLightGrey));
  p.translate(scroller_->Origin());
  p.drawImage(layout_.left_margin, layout_.top_margin, Picture());
  // Drawn after the picture, which would otherwise cover it; the frame is already in view
  // coordinates, so the translation above fits it too.
  if (frame_pressed_ && model_.selected >= 0) {
    const ViewRect &f = model_.selection_frame;
    DrawFrame3d(p, f.left, f.top, f.right - f.left, f.bottom - f.top, ViewColour(kColourDarkGrey), Qt::white);
  }
}

void CLunView::mousePressEvent(QMouseEvent *event) {
  const QPoint at = scroller_->ToView(event->position().toPoint());
  if (event->button() == Qt::LeftButton && !app_.m_Busy && Inside(model_.lun_area, at)) {
    // A press inside the area but off the cells gives -1 and so clears the earlier selection.
    model_.selected = model_.HitTestLun(at.x(), at.y());
    frame_pressed_ = model_.selected >= 0;
    update();
  }
  QWidget::mousePressEvent(event);
}

void CLunView::mouseReleaseEvent(QMouseEvent *event) {
  const QPoint at = scroller_->ToView(event->position().toPoint());
  if (event->button() == Qt::LeftButton && Inside(model_.lun_area, at) && model_.selected >= 0) {
    // The flag is 1 only while the double-click handler runs its callback, so this branch serves a
    // release that arrives during that call and keeps the selection. Otherwise, releasing over
    // another place than the pressed cell drops it.
    if (model_.double_click)
      model_.double_click = 0;
    else if (model_.HitTestLun(at.x(), at.y()) != model_.selected)
      model_.selected = -1;
    frame_pressed_ = false;
    update();
  }
  QWidget::mouseReleaseEvent(event);
}

void CLunView::mouseDoubleClickEvent(QMouseEvent *event) {
  const QPoint at = scroller_->ToView(event->position().toPoint());
  // Qt sends press and release before the double click, so the selection stems from the first
  // click; both clicks must hit the same cell.
  if (model_.selected < 0 || !Inside(model_.lun_area, at) || model_.HitTestLun(at.x(), at.y()) != model_.selected) {
    model_.double_click = 0;
    return;
  }
  model_.double_click = 1;
  // Copied before the callback, since events handled during it may change the selection or reload
  // the items.
  const int lun = model_.selected, kind = model_.items[size_t(lun)].state;
  CClientApp::WindowMakers &makers = app_.m_WindowMakers;
  if (kind < kDriveFirstNonDisk) {
    if (makers.run_device_info) makers.run_device_info(model_.channel, model_.target, lun);
  } else if (makers.run_device_summary) {
    makers.run_device_summary(model_.channel, model_.target, lun, kind);
  }
  model_.double_click = 0;
}

void CLunView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // A resize can arrive before the constructor has made the scroller.
  if (!isMinimized() && scroller_) scroller_->Resize(width(), height());
}

} // namespace host
