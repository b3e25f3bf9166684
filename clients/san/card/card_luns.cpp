// CCardLuns and CEnclosureButton: the logical-drive pane's controls,
// painting and mouse handling over LunPane.
#include <algorithm>

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "clients/common/shell/text_fit.h"
#include "clients/san/card/card_window.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/files/enclosure_report.h"
#include "clients/san/card/item_drawing.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/state_box.h"

namespace san {

namespace {

constexpr int kPaneFontHeight = 13, kHeaderFontHeight = 13, kLabelFontHeight = 11;
// Both are compared with FirmwareNumber, which the reload builds as high byte times 256 plus low
// byte: 1123 is bytes 4 and 99, 1832 is bytes 7 and 40.
constexpr uint16_t kFirstEnclosureFirmware = 1123, kFirstDiscoveryFirmware = 1832;
const QColor kLightGrey(192, 192, 192), kDarkGrey(128, 128, 128);

CServerConnection &Link() { return App().Connection(); }

} // namespace

CEnclosureButton::CEnclosureButton(QWidget *parent) : QPushButton("Enclosure", parent) {
  setObjectName("idc12289");
}

// repaint() draws the new state at once, where update() would only queue a paint event.
void CEnclosureButton::SetState(int value) {
  state = value;
  repaint();
}

// The whole face is drawn here, without the style's button, so the pressed look comes from
// swapping the two frame colours. The state box is a square 8 pixels less than the button's
// height: a height of 24 gives a 16-pixel box at (4, 4), and the text is centred in what is left
// from x = 20.
void CEnclosureButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QRect r = rect().adjusted(0, 0, -1, -1);
  p.fillRect(rect(), kLightGrey);
  if (isDown()) DrawFrame3d(p, r, Qt::black, Qt::white);
  else DrawFrame3d(p, r, Qt::white, Qt::black);
  const int side = std::max(height() - 8, 1);
  const QRect box(4, 4, side, side);
  p.setPen(Qt::black);
  p.drawText(QRect(box.right() + 1, 0, width() - box.right() - 1, height()), Qt::AlignCenter | Qt::TextSingleLine,
             text());
  DrawStateBox(p, box, state);
}

// The pane takes its data and geometry from the view's model and the controller description, so
// the view must be loaded first; CCardSplitter::Create builds this object only after
// cardView->Create has succeeded. The view is held by reference and must outlive the pane's use of
// it.
CCardLuns::CCardLuns(CCardView &view, QWidget *parent) : QAbstractScrollArea(parent), view_(view) {
  setObjectName("CCardLuns");
  setFont(ItemFont(kPaneFontHeight));
  const QFontMetrics fm(font());
  pane_ = std::make_unique<LunPane>(view.Model(), TheControllerDescription(), fm.height(), fm.averageCharWidth());
  LunPane &pane = *pane_;
  // The totals are drawn in the label font: the pane is as wide as the
  // longest total needs.
  pane.paneWidth = std::max(pane.paneWidth, pane.leftMargin + pane.avgCharWidth +
                                                common::TextWidth(ItemFont(kLabelFontHeight), QString::fromStdString(LunPane::WidestTotalText())));
  auto *label = new QLabel("Logical Drives (MB):", viewport());
  label->setObjectName("idc1515");
  label->setFont(ItemFont(kHeaderFontHeight, 600));
  common::PlaceLabel(*label, pane.leftMargin, pane.avgCharWidth, 20 * pane.avgCharWidth, pane.textHeight);
  // This bar is a child of the viewport and separate from the scroll area's own bars. Its value
  // counts rows, not pixels, so a page step moves five rows.
  list_scroll_ = new QScrollBar(Qt::Vertical, viewport());
  list_scroll_->setObjectName("idc486");
  list_scroll_->setGeometry(pane.scrollBarX, pane.topMargin, 2 * pane.avgCharWidth, pane.listHeight);
  list_scroll_->setPageStep(5);
  connect(list_scroll_, &QScrollBar::valueChanged, this, [this](int row) {
    if (pane_->ScrollTo(row)) viewport()->update();
  });
  // Must run before the test below, which reads the enclosuresPresent it sets. The button is
  // created only here, and Layout and Render test the pointer before using it.
  DetectEnclosures();
  if (enclosuresPresent) {
    enclosureButton = new CEnclosureButton(viewport());
    enclosureButton->setFont(ItemFont(kLabelFontHeight));
    connect(enclosureButton, &QPushButton::clicked, this, [] { Openers().EnclosureSheet(); });
  }
  Layout();
}

// Publishes what the enclosure report says to this pane and to the application's flags. The locals
// start as false, so firmware below 1123 clears the flags without a query. The discovery flag
// needs a present SES record and firmware 1832 or later: at firmware 1500 such a record sets
// m_bEnclosureKind1 alone.
void CCardLuns::DetectEnclosures() {
  const ControllerDescription &d = TheControllerDescription();
  bool present = false, ses = false;
  overall_state_ = 0;
  if (d.FirmwareNumber >= kFirstEnclosureFirmware) {
    EnclosureReport report(Link());
    report.Refresh();
    present = report.HasEnclosures();
    ses = std::any_of(report.records.begin(), report.records.end(),
                      [](const EnclosureRecord &r) { return r.present && r.ses; });
    overall_state_ = report.GetOverallStatus();
  }
  enclosuresPresent = present;
  App().m_bEnclosureKind1 = ses;
  App().m_bEnclosureDiscovery = ses && d.FirmwareNumber >= kFirstDiscoveryFirmware;
}

// Fits the controls to the model after a load and goes back to the first row. Signals are blocked
// because setRange and setValue can both emit valueChanged, which would call ScrollTo before
// ResetForLayout has run.
void CCardLuns::Layout() {
  LunPane &pane = *pane_;
  list_scroll_->blockSignals(true);
  list_scroll_->setVisible(pane.ScrollBarShown());
  list_scroll_->setRange(0, pane.ScrollMaximum());
  list_scroll_->setValue(0);
  list_scroll_->blockSignals(false);
  pane.ResetForLayout();
  if (enclosureButton && enclosuresPresent) {
    // Wide enough for its state box and text.
    const int needed = common::TextWidth(enclosureButton->font(), enclosureButton->text()) + pane.buttonHeight + 12;
    // The wider of twelve average characters and the measured need wins: with 6-pixel characters
    // the floor is 72, so a need of 90 gives 90.
    enclosureButton->setGeometry(pane.leftMargin, pane.buttonTop, std::max(12 * pane.avgCharWidth, needed),
                                 pane.buttonHeight);
    enclosureButton->show();
    // The status is read again on each layout, so a refresh of the window also updates the
    // button's state box.
    EnclosureReport report(Link());
    report.Refresh();
    enclosureButton->SetState(report.GetOverallStatus());
  }
  viewport()->update();
}

// The argument is an absolute scroll position, not a distance. The bar limits it to its range, and
// its valueChanged handler moves the pane; an unchanged value does nothing.
void CCardLuns::ScrollBy(int action_row) { list_scroll_->setValue(action_row); }

// Draws the list and the two totals for both paintEvent and Render. The heading and the button are
// child widgets and are not drawn here.
void CCardLuns::Paint(QPainter &p) {
  const LunPane &pane = *pane_;
  const CardModel &m = view_.Model();
  p.setFont(ItemFont(kLabelFontHeight));
  // Rows go to an image of the list's size first, which clips long text at the list's edge;
  // coordinates up to the drawImage below are relative to that image.
  QImage list(pane.listWidth, pane.listHeight, QImage::Format_RGB32);
  list.fill(kLightGrey);
  {
    // The inner block ends this painter before the finished image is drawn into the pane.
    QPainter lp(&list);
    lp.setFont(p.font());
    DrawFrame3d(lp, list.rect().adjusted(0, 0, -1, -1), kDarkGrey, Qt::white);
    int y = 5;
    const int x = 1;
    for (int index : pane.VisibleItems()) {
      const CLogDrvItem &item = m.ldItems[size_t(index)];
      // An empty item leaves its row blank, but y still advances below, so later items keep their
      // places.
      if (item.state != kLdEmpty) {
        lp.setPen(Qt::black);
        lp.drawText(QRect(x + 2, y, 18, pane.rowHeight - 5), Qt::AlignLeft | Qt::AlignTop, QString::number(item.number));
        lp.drawImage(x + 19, y - 1, ItemBitmap(LogicalDriveBitmap(item.state, item.highlight)));
        lp.drawText(QRect(x + 52, y, 7 * pane.avgCharWidth, pane.rowHeight - 5), Qt::AlignLeft | Qt::AlignTop,
                    QString::asprintf("%6u", item.logical_size));
        // With 6-pixel characters the size column starts at x = 53 and this one at 95. The
        // rectangle is wider than the space left; the image's edge cuts it.
        lp.drawText(QRect(x + 7 * pane.avgCharWidth + 52, y, pane.listWidth, pane.rowHeight - 5),
                    Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(RaidColumnText(item.raid)));
      }
      y += pane.rowHeight;
    }
  }
  p.drawImage(pane.leftMargin, pane.topMargin, list);
  p.setPen(Qt::black);
  // drawText with a point takes the baseline, hence the added text height.
  p.drawText(QPoint(pane.leftMargin, pane.logicalTotalY + pane.textHeight),
             QString::fromStdString(pane.LogicalTotalText()));
  p.drawText(QPoint(pane.leftMargin, pane.physicalTotalY + pane.textHeight),
             QString::fromStdString(pane.PhysicalTotalText()));
}

void CCardLuns::paintEvent(QPaintEvent *) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), kLightGrey);
  Paint(p);
}

// Pictures the pane without the screen. Paint leaves out the child widgets, so the heading is
// drawn from its label's geometry and the button is rendered at its position. The height leaves
// room for the button even when there is none.
QImage CCardLuns::Render() {
  const LunPane &pane = *pane_;
  const int height = pane.buttonTop + pane.buttonHeight + pane.textHeight;
  QImage image(pane.paneWidth, height, QImage::Format_RGB32);
  image.fill(kLightGrey);
  QPainter p(&image);
  p.setFont(ItemFont(kHeaderFontHeight, 600));
  // Finds the heading by the object name the constructor gave it; the two strings must stay the
  // same.
  if (auto *label = viewport()->findChild<QLabel *>("idc1515")) p.drawText(label->geometry(), Qt::AlignLeft, label->text());
  Paint(p);
  if (enclosureButton) enclosureButton->render(&p, enclosureButton->pos());
  return image;
}

// Remembers the row under the press for the release or double click that follows. A press outside
// the list keeps the earlier row, and a left press is ignored while the application is busy; a
// right press is not.
void CCardLuns::PressAt(CardPoint point, bool right) {
  LunPane &pane = *pane_;
  if (!pane.listRect.Contains(point)) return;
  if (right) pane.rightPressedRow = pane.HitTestLogicalDrive(point);
  else if (!App().m_bBusy) pane.pressedRow = pane.HitTestLogicalDrive(point);
}

void CCardLuns::ReleaseAt(CardPoint point, bool right) {
  LunPane &pane = *pane_;
  if (!pane.listRect.Contains(point)) return;
  if (!right) {
    if (pane.pressedRow == -1 || dblclkPending) dblclkPending = 0;
    return;
  }
  // The pane handles the right release and returns channel and target pairs; those cells are
  // redrawn in the device view, so both halves of the window agree.
  for (const auto &[channel, target] : pane.ReleaseRightButton(Link())) view_.RedrawCell(channel, target);
  viewport()->update();
}

// Qt delivers the second press of a double click as this event, so pressedRow still comes from the
// first press. Requiring the same row here drops a double click whose two presses fell on
// different drives.
void CCardLuns::DoubleClickAt(CardPoint point) {
  LunPane &pane = *pane_;
  if (!pane.listRect.Contains(point) || pane.pressedRow == -1) {
    dblclkPending = 0;
    return;
  }
  if (pane.HitTestLogicalDrive(point) != pane.pressedRow) {
    dblclkPending = 0;
    return;
  }
  // Set only while the opener runs, and cleared once it returns. m_nTarget is set before the call
  // so that it already names the drive when the opener starts.
  dblclkPending = 1;
  const int number = int(view_.Model().ldItems[size_t(pane.pressedRow)].number);
  App().m_nTarget = number;
  Openers().LogicalDriveInfo(number);
  dblclkPending = 0;
}

namespace {
// Turns a viewport position into picture coordinates with the area's own scroll bars: y = 30 with
// the vertical bar at 50 becomes 80. The list's separate bar is left out, since the pane tracks
// its rows through ScrollTo.
CardPoint PointOf(const QAbstractScrollArea &area, QPoint p) {
  return {p.x() + area.horizontalScrollBar()->value(), p.y() + area.verticalScrollBar()->value()};
}
} // namespace

void CCardLuns::mousePressEvent(QMouseEvent *event) {
  PressAt(PointOf(*this, event->pos()), event->button() == Qt::RightButton);
  QAbstractScrollArea::mousePressEvent(event);
}
void CCardLuns::mouseReleaseEvent(QMouseEvent *event) {
  ReleaseAt(PointOf(*this, event->pos()), event->button() == Qt::RightButton);
  QAbstractScrollArea::mouseReleaseEvent(event);
}
void CCardLuns::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) DoubleClickAt(PointOf(*this, event->pos()));
  QAbstractScrollArea::mouseDoubleClickEvent(event);
}

} // namespace san
