/*
 * Loads the logical units of one target over the server connection and shows them as a scrollable
 * panel of member bars. The constructor takes the controller, channel and target from the
 * application object, and Reload then fills the cells, sizes the window and sets the scroll
 * ranges. Panel paints the cells into an image whose coordinates HitTest shares, so painting and
 * mouse handling must apply the same scroll offset. A left press selects a cell, and a double
 * click on that same cell opens its dialog.
 */
#include "clients/san/card/lun_view.h"

#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "clients/common/shell/context_help.h"
#include "clients/common/shell/mdi_frame.h"
#include "clients/common/shell/text_fit.h"
#include "clients/san/card/card_window.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/client_messages.h"
#include "clients/san/card/item_drawing.h"
#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"

namespace san {

namespace {

// Device information record (GetPhysDevInfoIoctl, at buffer byte 32).
constexpr size_t kRecordAt = 32, kRecordSize = 256;
constexpr size_t kDevStatus = 0, kDevChannel = 9, kDevTarget = 10, kDevLun = 11, kDevBlocks = 76;
constexpr int kCellX = 16, kCellY = 19, kColumnWidth = 79;
const QColor kBackground(192, 192, 192);

CServerConnection &Link() { return App().Connection(); }

// Null when no controller window is open or the window is of another type; Reload then leaves the
// units as they are.
CardModel *CardOfWindow() {
  auto *window = dynamic_cast<CCardSplitter *>(App().m_pControllerWnd.data());
  return window ? &window->cardView->Model() : nullptr;
}

} // namespace

LunUnits::LunUnits(int controller_number, uint8_t channel_number, uint8_t target_number, int highest_lun)
    : controller(controller_number), channel(channel_number), target(target_number), highestLun(highest_lun) {}

// The loop counts requests, not LUNs, because a reply may skip ahead: if asking for 1 brings back
// 3, cell 3 is filled and 4 is asked next. Cells between stay empty. The old cells are dropped
// first, so a failed first request leaves an empty panel.
int LunUnits::LoadUnits(CServerConnection &link, const CardModel &card) {
  cells = {};
  int lun = 0;
  for (int j = 0; j <= highestLun && j < kMaxTargetLuns; ++j) {
    if (link.GetPhysDevInfoIoctl(uint8_t(controller), channel, target, uint8_t(lun)) != 0) break;
    const std::span<const uint8_t> r(&link.m_Buffer[kRecordAt], kRecordSize);
    if (proto::get_u16le(&r[kDevStatus]) != 0 || r[kDevChannel] != channel || r[kDevTarget] != target) break;
    // The reply's LUN indexes the 16 cells and must not go back.
    const int found = r[kDevLun];
    if (found >= kMaxTargetLuns || found < lun) break;
    CDiskItem &cell = cells[size_t(found)];
    cell.present = 1;
    // The cell's address fields are used one level down: channel holds the target and target holds
    // the LUN.
    cell.channel = target;
    cell.target = uint8_t(found);
    // 2048 blocks of 512 bytes make one MB, so 4194304 blocks give 2048.
    cell.size = proto::get_u32le(&r[kDevBlocks]) >> 11;
    cell.display_kind = uint32_t(card.DisplayKindOf(r));
    lun = found + 1;
  }
  return 0;
}

// Rows are 16 high: y 52 gives (52 - 19) / 16 = 2, whose bar starts at y 51. selectionRect changes
// on a hit only, and lies just inside the bar.
int LunUnits::HitTest(int x, int y) {
  const int x0 = kCellX, y0 = kCellY;
  if (x < x0 - 1 || y < y0) return -1;
  const int row = (y - y0) / 16, column = (x - x0) / kColumnWidth;
  if ((column != 0 && column != 1) || row < 0 || row >= kMaxTargetLuns || !cells[size_t(row)].present) return -1;
  const CardRect bar{x0 - 1, y0 + 16 * row, x0 + 50, y0 + 16 * row + 16};
  if (!bar.Contains({x, y})) return -1;
  selectionRect = {x0, y0 + 16 * row + 1, x0 + 48, y0 + 16 * row + 15};
  return row;
}

// The range counts steps, not pixels, and the extra one covers the remainder of the division.
// Content 316 in a window of 200 with step 21 gives 116 / 21 + 1 = 6, enough to reach the bottom
// edge.
int LunUnits::ScrollRange(int content, int window, int step) {
  return window < content && step > 0 ? (content - window) / step + 1 : 0;
}

CLunView::CLunView(int highest_lun, QWidget *parent)
    : QAbstractScrollArea(parent),
      units_(App().m_nController, uint8_t(App().m_nChannel), uint8_t(App().m_nTarget), highest_lun) {
  setObjectName("CLunView");
  setFont(ItemFont(13));
  const QFontMetrics fm(font());
  const int h = fm.height(), w = fm.averageCharWidth();
  // With a text height of 16 and an average width of 7, top is 30, margin 14, rightExtent 230,
  // bottomExtent 316, vStep 21 and hStep 28.
  top = 2 * w + h;
  margin = 2 * w;
  rightExtent = margin + kLunPanelWidth + w / 2;
  bottomExtent = top + kLunPanelHeight + 2;
  vStep = h * 4 / 3;
  hStep = 4 * w;
  auto *label = new QLabel("Logical Units (MB):", viewport());
  label->setObjectName("idc1515");
  label->setFont(ItemFont(13, 600));
  common::PlaceLabel(*label, margin, w, 20 * w, h);
  common::SetHelpContext(this, kTargetIdViewHelpId);
}

int CLunView::Reload() {
  setWindowTitle(QStringLiteral("Target ID View (Channel-%1)").arg(units_.channel));
  if (CardModel *card = CardOfWindow()) units_.LoadUnits(Link(), *card);
  // The panel and its margins inside the view's frame; inside the frame's
  // MDI area the child window around the view grows to hold it.
  const QFontMetrics fm(font());
  const QSize size = QSize(rightExtent + fm.height(), bottomExtent + 2 * fm.height()) + 2 * QSize(frameWidth(), frameWidth());
  auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
  const QMdiArea *area = App().FrameMdiArea();
  if (sub && area) sub->resize((size + common::SubWindowDecoration(*sub)).boundedTo(area->size()));
  else resize(area ? size.boundedTo(area->size()) : size);
  UpdateScrollRanges();
  viewport()->update();
  return 0;
}

void CLunView::UpdateScrollRanges() {
  if (viewport()->width() == 0 || viewport()->height() == 0) return;
  // A panel that fits the view without scroll bars needs none.
  const QSize room = maximumViewportSize();
  const bool fits = rightExtent <= room.width() && bottomExtent <= room.height();
  verticalScrollBar()->setRange(0, fits ? 0 : LunUnits::ScrollRange(bottomExtent, viewport()->height(), vStep));
  horizontalScrollBar()->setRange(0, fits ? 0 : LunUnits::ScrollRange(rightExtent, viewport()->width(), hStep));
  // Each resize or reload returns the panel to its top left corner.
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
}

void CLunView::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRanges();
}

bool CLunView::event(QEvent *event) {
  if (event->type() == plat::WindowMessageEvent::EventType()) {
    const uint32_t message = static_cast<plat::WindowMessageEvent *>(event)->message();
    if (message == WM_RELOAD_TARGET_VIEW) Reload();
    if (message == plat::WM_CLOSE) CloseWindow();
    // Window messages end here, including those with no action above; the base class does not see
    // them.
    return true;
  }
  return QAbstractScrollArea::event(event);
}

// The frame shows the view in a child window of its own: the close ends
// that window (and the view in it), so no empty frame stays behind.
void CLunView::CloseWindow() {
  if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) sub->close();
  else close();
}

// Painted off screen without any scroll offset, so paintEvent and Render can both place the same
// image.
QImage CLunView::Panel() const {
  QImage panel(kLunPanelWidth, kLunPanelHeight, QImage::Format_RGB32);
  panel.fill(kBackground);
  QPainter p(&panel);
  p.drawImage(1, 1, ItemBitmap(kBitmapTargetPanel));
  p.setFont(ItemFont(9));
  p.setPen(Qt::white);
  p.drawText(QRect(1, 1, 80, 16), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Target %1").arg(units_.target));
  for (int i = 0; i <= units_.highestLun && i < kMaxTargetLuns; ++i)
    DrawMember(p, units_.cells[size_t(i)], kCellX, kCellY + 16 * i);
  if (selectedCell >= 0) {
    const CardRect &r = units_.selectionRect;
    // QRect's two-point form includes its bottom right corner, hence the - 1.
    p.setPen(QColor(128, 128, 128));
    p.drawRect(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
  }
  return panel;
}

QImage CLunView::Render() const {
  QImage image(rightExtent + 8, bottomExtent + 8, QImage::Format_RGB32);
  image.fill(kBackground);
  QPainter p(&image);
  p.setFont(ItemFont(13, 600));
  // The heading is drawn by hand because on screen it is a separate label widget, which Panel does
  // not contain.
  p.drawText(QPoint(margin, top - 4), "Logical Units (MB):");
  p.drawImage(margin, top, Panel());
  return image;
}

void CLunView::paintEvent(QPaintEvent *) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), kBackground);
  p.drawImage(margin - horizontalScrollBar()->value() * hStep, top - verticalScrollBar()->value() * vStep, Panel());
}

void CLunView::mousePressEvent(QMouseEvent *event) {
  // Undoes the offset paintEvent applies, turning a viewport point into panel coordinates.
  const QPoint p = event->pos() - QPoint(margin - horizontalScrollBar()->value() * hStep,
                                          top - verticalScrollBar()->value() * vStep);
  if (!App().m_bBusy && event->button() == Qt::LeftButton) {
    // A click beside the bars gives -1 and so clears the selection.
    selectedCell = units_.HitTest(p.x(), p.y());
    viewport()->update();
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void CLunView::mouseDoubleClickEvent(QMouseEvent *event) {
  const QPoint p = event->pos() - QPoint(margin - horizontalScrollBar()->value() * hStep,
                                          top - verticalScrollBar()->value() * vStep);
  // Qt sends the first click as an ordinary press, which has already chosen the cell; the double
  // click counts only if it lands on that cell too.
  if (selectedCell >= 0 && units_.HitTest(p.x(), p.y()) == selectedCell) {
    dialogShown = 1;
    const CDiskItem &cell = units_.cells[size_t(selectedCell)];
    // The cell's index is the unit's LUN.
    if (cell.display_kind > 9) Openers().DeviceSummary(units_.channel, units_.target, selectedCell, int(cell.display_kind));
    else Openers().DeviceInfo(units_.channel, units_.target, selectedCell);
    dialogShown = 0;
  }
  QAbstractScrollArea::mouseDoubleClickEvent(event);
}

QWidget *MakeTargetView(int highest_lun) {
  auto *view = new CLunView(highest_lun);
  // The view has no parent yet, so this call sizes the view itself; once it sits in an MDI child
  // window, later reloads resize that window. The caller takes over the view.
  view->Reload();
  return view;
}

} // namespace san
