// CCardView: the device view's creation, painting of the channel cage and
// mouse handling.
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "clients/common/shell/text_fit.h"
#include "clients/san/card/card_window.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/card/item_drawing.h"
#include "clients/san/link/server_connection.h"

namespace san {

namespace {

// Shows one controller's channels as a scrollable picture and turns left clicks on it into a
// chosen device or an opened dialog. Create asks the server connection for the controller list and
// a scan, then Refresh has the CardModel reload and brings title, scroll ranges and viewport in
// line with it. Painting goes through cage_, an image without margins or scrolling: DrawCage
// rebuilds it when the model asks, RedrawCell patches one bar, and Paint copies it to the screen
// or into Render's picture. Mouse points are first moved by the scroll offsets, and the press
// stores the cell that release and double click rely on.
constexpr int kViewFontHeight = 13, kCellFontHeight = 9, kHeaderFontHeight = 13;
const QColor kLightGrey(192, 192, 192), kDarkGrey(128, 128, 128);

CServerConnection &Link() { return App().Connection(); }

CardModel::Metrics MetricsOf(const QFont &font) {
  const QFontMetrics fm(font);
  return {fm.height(), fm.averageCharWidth()};
}


// CardRect's right and bottom lie one past the last pixel, while this QRect constructor takes
// corners that belong to the rectangle. Left 10 and right 61 thus give pixels 10 to 60, a width of
// 51.
QRect ToQRect(const CardRect &r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

} // namespace

CCardView::CCardView(ServerRecords &records, QWidget *parent) : QAbstractScrollArea(parent) {
  setObjectName("CCardView");
  setFont(ItemFont(kViewFontHeight));
  // The font has to be set before this line, as the model takes its text height and average
  // character width from it.
  model_ = std::make_unique<CardModel>(App(), Link(), TheControllerDescription(), records, MetricsOf(font()));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // paintEvent fills the whole viewport itself, so Qt need not clear it first.
  viewport()->setAutoFillBackground(false);
}

CCardView::~CCardView() = default;

bool CCardView::Create(QSize size) {
  resize(size);
  CardModel &m = *model_;
  m.paneWidth = size.width();
  m.paneHeight = size.height();
  // Any result but 0 counts as failure. The return comes before label_ is made, which is why
  // Render tests that pointer.
  if (Link().GetControllerList() != 0) {
    m.loadFailed = 1;
    m.ReportConnectError(m.server);
    return false;
  }
  label_ = new QLabel("Physical Devices (MB):", viewport());
  label_->setObjectName("idc1515");
  label_->setFont(ItemFont(kHeaderFontHeight, 600));
  common::PlaceLabel(*label_, m.leftMargin, m.avgCharWidth, 20 * m.avgCharWidth, m.textHeight);
  Link().ScanDevices();
  if (Refresh() != 0) return false;
  ShowLoadNotices();
  UpdateScrollRanges();
  return true;
}

void CCardView::ShowLoadNotices() {
  CardModel &m = *model_;
  CClientApp &app = App();
  if (app.m_bIllegalConfig)
    app.ShowBox("The controller has detected an Illegal configuration format (COD).\n\nPossible causes are:\n    "
                "Inappropriate firmware version loaded.\n    Spare controller with inappropriate firmware version "
                "placed in service.\n\nPossible cures are:\n    Load an appropriate firmware version.\n    Install a "
                "spare controller with appropriate firmware.\n    Perform a NEW configuration thus losing ALL data! "
                "(Not Recommended)",
                plat::BoxIcon::Error);
  if (m.unconfiguredDrivePresent && app.alerts.auto_config_on && !app.m_bBusy && g_bAdminMode == 1 &&
      !app.CurrentActivity().IsBusy())
    Openers().StartAssistant();
}

// Nothing is reloaded or painted here; after true the caller has to run Refresh to bring the new
// controller's data in.
bool CCardView::ShowController(int controller) {
  CardModel &m = *model_;
  if (m.controller == controller) return false;
  m.controller = controller;
  m.firstLoad = 1;
  return true;
}

int CCardView::Refresh() {
  CardModel &m = *model_;
  const int result = m.Refresh();
  // On failure the title, the pane size and the scroll position stay as they were, and the code
  // goes to the caller.
  if (result != 0) return result;
  // The title goes to the MDI child that holds the pane.
  for (QWidget *w = this; w; w = w->parentWidget())
    if (auto *frame = qobject_cast<QMdiSubWindow *>(w)) {
      frame->setWindowTitle(QString::fromStdString(m.windowTitle));
      break;
    }
  // The scroll position goes back to the top left only when the layout changed; an ordinary reload
  // leaves the user where they were.
  if (m.layoutChanged) {
    // Fit into the main frame's client area.
    if (const QMdiArea *area = App().FrameMdiArea()) {
      const QSize client = area->size();
      // Content 900 wide in a client area of 800 gives a pane of 800. The next resizeEvent
      // replaces both values with the viewport's size.
      m.paneWidth = std::min(m.contentWidth, client.width());
      m.paneHeight = std::min(m.contentHeight, client.height());
    } else {
      m.paneWidth = m.contentWidth;
      m.paneHeight = m.contentHeight;
    }
    UpdateScrollRanges();
  }
  viewport()->update();
  return 0;
}

void CCardView::UpdateScrollRanges() {
  const CardModel &m = *model_;
  // Content that fits the view without scroll bars needs none; scroll bars
  // shown before would otherwise keep each other.
  const QSize room = maximumViewportSize();
  const bool fits = m.contentWidth <= room.width() && m.contentHeight <= room.height();
  const int v_over = fits ? 0 : m.contentHeight - viewport()->height();
  const int h_over = fits ? 0 : m.contentWidth - viewport()->width();
  verticalScrollBar()->setSingleStep(m.vStep);
  horizontalScrollBar()->setSingleStep(m.hStep);
  verticalScrollBar()->setPageStep(5 * m.vStep);
  horizontalScrollBar()->setPageStep(5 * m.hStep);
  // Content 900 high in a viewport of 600 gives the range 0 to 300. A negative difference, where
  // the viewport is the larger, becomes 0 and leaves nothing to scroll.
  verticalScrollBar()->setRange(0, std::max(0, v_over));
  horizontalScrollBar()->setRange(0, std::max(0, h_over));
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
}

void CCardView::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  // The viewport's size excludes visible scroll bars. Setting the ranges may show or hide a bar,
  // which resizes the viewport and leads back into this handler.
  model_->paneWidth = viewport()->width();
  model_->paneHeight = viewport()->height();
  UpdateScrollRanges();
}

void CCardView::DrawCage() {
  CardModel &m = *model_;
  const ControllerDescription &d = TheControllerDescription();
  m.needsRedraw = 0;
  // A size of 0 would give a null image, which QPainter cannot draw on and which Paint would take
  // as not drawn yet, so each side is at least 1.
  cage_ = QImage(std::max(m.cageWidth, 1), std::max(m.cageHeight, 1), QImage::Format_RGB32);
  cage_.fill(kLightGrey);
  QPainter p(&cage_);
  p.setFont(ItemFont(kCellFontHeight));
  for (int i = 0; i < d.ChannelCount; ++i) {
    const ChannelLayout &channel = m.channels[size_t(i)];
    const int x = m.ChannelBoxLeft(i), w = channel.box_width;
    const QRect box(x, 1, w, m.channelBoxHeight);
    p.fillRect(box, kDarkGrey);
    DrawFrame3d(p, box, Qt::white, Qt::black);
    // The inner frame starts 6 pixels in from the left and ends 6 short of the right and bottom
    // edges; the 16 pixels above it hold the channel's title.
    DrawFrame3d(p, QRect(x + 6, 17, w - 12, m.channelBoxHeight - 22), Qt::black, Qt::white);
    p.setPen(Qt::white);
    p.drawText(QRect(x, 1, w, 16), Qt::AlignCenter, QStringLiteral("Channel %1").arg(i));
    for (int column = 0; column < channel.columns; ++column) {
      const int cx = x + 10 + column * kColumnPitch;
      p.setPen(Qt::white);
      // drawRect's outline covers one pixel more than the width given: from cx - 1 to cx + 51,
      // just around a bar 51 wide.
      p.drawRect(cx - 1, 20, 52, m.columnHeight + 1);
      for (int row = 0; row < m.targetsPerColumn; ++row) {
        // Targets run down a column before the next one starts: with 8 per column, row 2 of column
        // 1 is target 10. Past the channel's last target the rest of the column stays empty inside
        // its frame.
        const int target = row + column * m.targetsPerColumn;
        if (target >= channel.targets || target >= kMaxCellTargets) break;
        CDiskItem &cell = DeviceCell(i, target);
        // The position is kept in cage_ coordinates, so that RedrawCell can paint over the same
        // spot later.
        cell.drawn_x = cx;
        cell.drawn_y = 21 + row * kRowPitch;
        DrawMember(p, cell, cx, cell.drawn_y);
      }
    }
    // Bit i stands for channel i: a mask of 4 crosses out channel 2 alone. The cross comes last,
    // so it lies over the bars.
    if (!d.FsiMode && (d.ChannelFaultMask >> i & 1)) {
      p.setPen(QPen(Qt::red, 4));
      p.drawLine(box.topLeft(), box.bottomRight());
      p.drawLine(box.bottomLeft(), box.topRight());
    }
  }
}

void CCardView::Paint(QPainter &p, QPoint origin) {
  CardModel &m = *model_;
  if (m.needsRedraw || cage_.isNull()) DrawCage();
  p.drawImage(m.leftMargin - origin.x(), m.topMargin - origin.y(), cage_);
  if (m.selectedCell >= 0) // the pressed bar, sunken
    DrawFrame3d(p, ToQRect(m.pressRect).translated(-origin), kDarkGrey, Qt::white);
}

void CCardView::paintEvent(QPaintEvent *) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), kLightGrey);
  Paint(p, QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
}

QImage CCardView::Render() {
  const CardModel &m = *model_;
  QImage image(std::max(m.contentWidth, 1), std::max(m.contentHeight, 1), QImage::Format_RGB32);
  image.fill(kLightGrey);
  QPainter p(&image);
  p.setFont(ItemFont(kHeaderFontHeight, 600));
  if (label_) p.drawText(label_->geometry(), Qt::AlignLeft, label_->text());
  Paint(p, QPoint(0, 0));
  return image;
}

void CCardView::RedrawCell(int channel, int target) {
  // Without an image there is nothing to patch; the next Paint draws the whole cage, this cell
  // included.
  if (cage_.isNull()) return;
  CDiskItem &cell = DeviceCell(channel, target);
  QPainter p(&cage_);
  p.setFont(ItemFont(kCellFontHeight));
  DrawMember(p, cell, cell.drawn_x, cell.drawn_y);
  viewport()->update();
}

CardPoint CCardView::ToPicture(QPoint point) const {
  return {point.x() + horizontalScrollBar()->value(), point.y() + verticalScrollBar()->value()};
}

void CCardView::PressAt(CardPoint point) {
  CardModel &m = *model_;
  if (App().m_bBusy || !m.cageRect.Contains(point)) return;
  // A negative result means no cell, and Paint then draws no sunken frame.
  m.selectedCell = m.HitTestCell(point);
  viewport()->update();
}

void CCardView::ReleaseAt(CardPoint point) {
  CardModel &m = *model_;
  if (!m.cageRect.Contains(point)) return;
  if (m.dblclkPending) m.dblclkPending = 0;
  else if (m.selectedCell >= 0 && TheControllerDescription().TargetsPerChannel)
    App().m_nTarget = m.selectedCell % TheControllerDescription().TargetsPerChannel;
}

void CCardView::DoubleClickAt(CardPoint point) {
  CardModel &m = *model_;
  if (!m.cageRect.Contains(point) || m.selectedCell < 0 || m.HitTestCell(point) != m.selectedCell) return;
  // While this is set, a release arriving before the dialog call returns only clears the flag and
  // leaves m_nTarget alone.
  m.dblclkPending = 1;
  CClientApp &app = App();
  // The device comes from the application's current channel and target, not from selectedCell; the
  // release after the first press has set the target. Kind 9 opens DeviceInfo, kind 10
  // DeviceSummary.
  const CDiskItem &cell = DeviceCell(app.m_nChannel, app.m_nTarget);
  if (cell.target_view) app.CreateTargetView(cell.target_view);
  else if (cell.display_kind < 10) Openers().DeviceInfo(app.m_nChannel, app.m_nTarget, 0);
  else Openers().DeviceSummary(app.m_nChannel, app.m_nTarget, 0, int(cell.display_kind));
  m.dblclkPending = 0;
}

void CCardView::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) PressAt(ToPicture(event->pos()));
  QAbstractScrollArea::mousePressEvent(event);
}
void CCardView::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) ReleaseAt(ToPicture(event->pos()));
  QAbstractScrollArea::mouseReleaseEvent(event);
}
void CCardView::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) DoubleClickAt(ToPicture(event->pos()));
  QAbstractScrollArea::mouseDoubleClickEvent(event);
}

} // namespace san
