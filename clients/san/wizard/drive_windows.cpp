/*
 * Paints three lists held by reference and turns scroll-bar actions into scrolling of those lists.
 * A bar action becomes a ScrollAction, the list works out the new position and returns a
 * ScrollBarState, and ApplyBar copies that state into the bar before the window repaints. The
 * position that counts is therefore the list's, and the bar merely shows it. The windows change no
 * list contents themselves; since they keep references, the lists must live as long as the windows
 * can paint or scroll.
 */
#include "clients/san/wizard/drive_windows.h"

#include <QPainter>
#include <QPixmap>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/common/shell/text_fit.h"
#include "clients/san/card/item_drawing.h"

namespace san {
namespace {

const QColor kBackground(0xC0, 0xC0, 0xC0);
const QColor kShadow(0x80, 0x80, 0x80);
const QColor kLight(0xFF, 0xFF, 0xFF);

// Drags and jumps to either end fall into the default: they become kThumb, and the list then goes
// by the slider position passed along with the action.
ScrollAction ActionOf(int action) {
  switch (action) {
  case QAbstractSlider::SliderSingleStepSub: return ScrollAction::kLineUp;
  case QAbstractSlider::SliderSingleStepAdd: return ScrollAction::kLineDown;
  case QAbstractSlider::SliderPageStepSub: return ScrollAction::kPageUp;
  case QAbstractSlider::SliderPageStepAdd: return ScrollAction::kPageDown;
  default: return ScrollAction::kThumb;
  }
}

// Signals are blocked so that setting the value here does not look like a user's scroll. The range
// goes in before the value because Qt clamps a value to the current range: with an old maximum of
// 3, position 5 would end up as 3.
void ApplyBar(QScrollBar *bar, const ScrollBarState &state) {
  if (!bar) return;
  const QSignalBlocker block(bar);
  bar->setRange(0, state.maximum);
  bar->setValue(state.position);
  bar->setEnabled(state.shown);
  bar->setVisible(state.shown);
}

// The bar's actions go to scroll, whose state the bar then shows.
template <class Scroll> void ConnectBar(QScrollBar *bar, QWidget *window, Scroll scroll) {
  // The window is the context object, so the connection ends with it and the captured pointer is
  // not used afterwards. Qt has already moved sliderPosition when this signal arrives, which is
  // why it can serve as the thumb position.
  QObject::connect(bar, &QAbstractSlider::actionTriggered, window, [bar, window, scroll](int action) {
    const ScrollBarState state = scroll(ActionOf(action), bar->sliderPosition());
    // The slider moves after this signal: it is put where the list is.
    bar->setSliderPosition(state.position);
    ApplyBar(bar, state);
    window->update();
  });
}

} // namespace

// The size is in pixels, not points, so that the text keeps fitting the fixed pixel cells whatever
// the screen's resolution.
QFont PageSerifFont() {
  QFont font(QStringLiteral("Serif"));
  font.setStyleHint(QFont::Serif);
  font.setPixelSize(9);
  return font;
}

void PaintWindowFrame(QPainter &p, const QRect &client) { DrawFrame3d(p, client, kShadow, kLight); }

// The frame starts one pixel left of and above r, and QRect counts both corner points as inside. A
// rectangle of 1, 1, 39, 23 is framed from 0, 0 to 39, 23, which is 40 by 24 pixels.
void PaintPressedFrame(QPainter &p, const PixelRect &r) {
  DrawFrame3d(p, QRect(QPoint(r.left - 1, r.top - 1), QPoint(r.right, r.bottom)), kShadow, kLight);
}

// ---- CUnusedDrvWnd ----

CUnusedDrvWnd::CUnusedDrvWnd(UnusedDriveList &list, QWidget *parent) : QWidget(parent), list_(list) {
  setObjectName("idc460");
  // Presses fall through to the page below, which can then follow a drag from one window to
  // another. Keyboard focus is not affected.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::StrongFocus);
  // The bar belongs to the parent, not to this window: the page gives it a grid cell of its own,
  // and as a child of this window it would lose its mouse events too.
  bar = new QScrollBar(Qt::Vertical, parent);
  bar->setObjectName("idc1669");
  bar->hide();
  ConnectBar(bar, this, [this](ScrollAction a, int thumb) { return list_.Scroll(a, thumb); });
}

void CUnusedDrvWnd::Relayout() {
  // The size hint is used because a hidden bar may not have been given its real width yet.
  Apply(list_.Layout(width(), bar->sizeHint().width()));
  update();
}

void CUnusedDrvWnd::Apply(const ScrollBarState &state) { ApplyBar(bar, state); }

void CUnusedDrvWnd::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  Relayout();
}

void CUnusedDrvWnd::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), kBackground);
  p.setFont(PageSerifFont());
  p.setPen(Qt::black);
  for (int i = 0; i < int(list_.items.size()); ++i) {
    int x = 0, y = 0;
    // ItemOrigin decides whether an item has a place in the window; when it returns false, nothing
    // is drawn.
    if (list_.ItemOrigin(i, x, y)) DrawDevice(p, list_.items[size_t(i)], x, y);
  }
  if (pressed_frame && list_.focus >= 0) {
    int x = 0, y = 0;
    if (list_.ItemOrigin(list_.focus, x, y)) PaintPressedFrame(p, {x + 1, y + 1, x + 39, y + 23});
  }
  PaintWindowFrame(p, rect());
}

// ---- CArrayWnd ----

CArrayWnd::CArrayWnd(DiskArrayList &list, QWidget *parent) : QWidget(parent), list_(list) {
  setObjectName("idc459");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::StrongFocus);
  bar = new QScrollBar(Qt::Vertical, parent);
  bar->setObjectName("idc173");
  bar->hide();
  ConnectBar(bar, this, [this](ScrollAction a, int thumb) { return list_.Scroll(a, thumb); });
}

void CArrayWnd::Apply(const ScrollBarState &state) { ApplyBar(bar, state); }

void CArrayWnd::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), kBackground);
  p.setFont(PageSerifFont());
  const QImage array_picture = ItemBitmap(kBitmapArray), free_cell = ItemBitmap(kBitmapFreeCell);
  const int rh = list_.RowHeight();
  // Two limits apply: the rows that fit and the arrays left below top. With top 2 and 5 arrays, at
  // most rows 0 to 2 are drawn, showing arrays 2 to 4.
  for (int row = 0; row < list_.ArraysVisible() && row + list_.top < list_.Count(); ++row) {
    const int index = row + list_.top;
    const CArrayItem &a = list_.arrays[size_t(index)];
    const int top = row * rh;
    p.drawImage(1, top, array_picture);
    // The label's second line is the smallest member's size times the member count, since larger
    // members add no more than the smallest: a smallest size of 80 with 3 members shows 240.
    p.setPen(list_.LabelGreyed(index) ? kShadow : QColor(Qt::white));
    // The label's ink inside the picture's raised edge (x 2 to 55, y 1 to
    // 22), a pixel of ground between.
    common::DrawCellLines(p, QRect(4, top + 3, 50, 18), QString("A%1").arg(a.array_number),
                          QString::number(a.smallest_size * a.member_count), Qt::AlignHCenter);
    p.setPen(Qt::black);
    // Cells wrap after eight: cell 9 lands in column 1 of the second line. Places beyond the
    // member count show the free-cell picture.
    for (int cell = 0; cell < list_.MaxDrives(); ++cell) {
      const int x = DiskArrayList::kLabelWidth + DiskArrayList::kCellWidth * (cell % 8);
      const int y = top + DiskArrayList::kLineHeight * (cell / 8) + 1;
      if (cell < int(a.member_count)) DrawDevice(p, a.members[size_t(cell)], x, y);
      else p.drawImage(x, y, free_cell);
    }
  }
  // The stored rectangle is in window coordinates, so it is drawn only while the pressed array is
  // among the visible rows and the rectangle has been filled in.
  const DiskArrayList::Hit &pressed = list_.pressed;
  if (pressed.array >= list_.top && pressed.array < list_.top + list_.ArraysVisible() && pressed.member >= 0 &&
      pressed.rect.right > 0)
    PaintPressedFrame(p, pressed.rect);
  PaintWindowFrame(p, rect());
}

// ---- CLogDrvWnd ----

CLogDrvWnd::CLogDrvWnd(LogicalDriveList &list, QWidget *parent) : QWidget(parent), list_(list) {
  // No focus policy is set here, unlike in the other two windows, so the keyboard does not stop at
  // this list.
  setObjectName("idc393");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  bar = new QScrollBar(Qt::Vertical, parent);
  bar->setObjectName("idc168");
  bar->hide();
  ConnectBar(bar, this, [this](ScrollAction a, int thumb) { return list_.Scroll(a, thumb); });
}

void CLogDrvWnd::Relayout() {
  Apply(list_.Layout(height()));
  update();
}

void CLogDrvWnd::Apply(const ScrollBarState &state) { ApplyBar(bar, state); }

void CLogDrvWnd::paintEvent(QPaintEvent *) {
  // The list is drawn off screen and copied in one step to avoid flicker. The inner block ends the
  // pixmap's painter before the pixmap is drawn.
  QPixmap buffer(size());
  buffer.fill(kBackground);
  {
    QPainter p(&buffer);
    const QFont font = ItemFont(10);
    p.setFont(font);
    const int average = QFontMetrics(font).averageCharWidth();
    // Integer division counts whole rows only; a partly visible last row is left blank.
    const int rows = height() / LogicalDriveList::kRowHeight;
    for (int r = 0; r < rows && r + list_.top < list_.count; ++r) {
      const CLogDrvItem &item = list_.items[size_t(r + list_.top)];
      const int y = 3 + r * LogicalDriveList::kRowHeight;
      const QRect line(0, y - 2, width(), LogicalDriveList::kRowHeight);
      p.drawText(line.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::number(item.number));
      if (item.state == kLdEmpty) continue; // deleted: the number only
      p.drawImage(19, y - 1, ItemBitmap(LogicalDriveBitmap(item.state, item.highlight)));
      p.drawText(line.adjusted(52, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                 QString::asprintf("%6u", item.logical_size));
      // The RAID column starts eight average characters after the size, which leaves room for its
      // six digits. The mask drops the flag bits stored beside the RAID code.
      p.drawText(line.adjusted(52 + 8 * average, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                 QString::fromStdString(RaidColumnText(item.raid & common::kRaidCodeMask)));
    }
    if (list_.pressed >= list_.top && list_.pressed < list_.top + rows) PaintPressedFrame(p, list_.focus_rect);
    PaintWindowFrame(p, rect());
  }
  QPainter(this).drawPixmap(0, 0, buffer);
}

} // namespace san
