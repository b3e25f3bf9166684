// The Global Status view's drawing and hit testing: one tile per server at
// its place in the grid, scrolled 15 pixels a step.
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "clients/common/shell/text_fit.h"
#include "clients/host/shell/global_status_wnd.h"
#include "clients/host/shell/server_list.h"
#include "clients/host/shell/summary_item.h"

namespace host {
namespace {

// Tile geometry, from the tile's origin.
constexpr QRect kHeaderHit{0, 0, 156, 21};
// Rows 18 to 110; the overlap with the header's rows 0 to 20 does no harm, as both stand for the
// same tile.
constexpr QRect kPictureHit{0, 18, 52, 93};
// Box k covers rows 21 + 25k to 45 + 25k: 21 to 45, then 46 to 70, in columns 58 to 142.
constexpr int kBoxHitLeft = 58, kBoxHitWidth = 85, kBoxTop = 21, kBoxPitch = 25;
constexpr QPoint kBoxOrigin{50, 23};
constexpr QRect kNameRect{6, 0, 155, 20};
constexpr QRect kBarRect{5, 25, 11, 4};
// The OS name's ink: on the picture, right of the state bar and inside the
// picture's edge, a pixel of ground between.
constexpr QRect kOsRect{17, 22, 33, 11};
constexpr QPoint kMarkOrigin{5, 37};
// The view's background: light grey, as the controller view's.
constexpr QColor kBackground(192, 192, 192);

QColor Rgb(uint32_t rgb) { return QColor::fromRgb(QRgb(0xFF000000u | rgb)); }

} // namespace

// Works out the grid for the present viewport and server count. The bar counts steps, not pixels:
// with 15 pixels a step, a page of 120 pixels is 8 steps.
void CGlobalStatusWnd::Layout() {
  grid_ = common::StatusGrid::Compute(viewport()->width(), viewport()->height(), int(list_.GetServerCount()));
  verticalScrollBar()->setRange(0, grid_.scrollRange);
  verticalScrollBar()->setSingleStep(1);
  verticalScrollBar()->setPageStep(120 / common::StatusGrid::kScrollStep);
}

QSize CGlobalStatusWnd::sizeHint() const {
  constexpr int kOpeningColumns = 3, kOpeningRows = 2;
  const int frame = 2 * frameWidth();
  return {kOpeningColumns * common::StatusGrid::kBoxWidth + verticalScrollBar()->sizeHint().width() + frame,
          kOpeningRows * common::StatusGrid::kRowHeight + frame};
}

QPoint CGlobalStatusWnd::ScrollOffset() const {
  return QPoint(0, verticalScrollBar()->value() * common::StatusGrid::kScrollStep);
}

void CGlobalStatusWnd::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  if (isMinimized()) return;
  Layout();
}

// Tiles are placed from the bar's value at each paint, so the whole viewport is redrawn instead of
// moved.
void CGlobalStatusWnd::scrollContentsBy(int, int) { viewport()->update(); }

// A connecting server's bar turns white in the slow ticker's off phase, an offline one's in the
// fast ticker's. The clamp keeps an unexpected state inside the indexes 0 to 2.
uint32_t CGlobalStatusWnd::BarColour(int state) const {
  const uint32_t colour = kStateColours[std::clamp(state, 0, 2)];
  if (state == CServerStatus::kConnecting && !ticker_.slow_on) return 0xFFFFFF;
  if (state == CServerStatus::kOffline && !ticker_.fast_on) return 0xFFFFFF;
  return colour;
}

int CGlobalStatusWnd::FamilyBoxes(size_t index) const {
  const std::optional<CServerStatus> record = list_.Record(index);
  if (!record) return 0;
  return (record->summaries[0].controller ? 1 : 0) + (record->summaries[1].controller ? 1 : 0);
}

// Adding the scroll offset turns the viewport point into grid coordinates, then into the tile's
// own. A point at (60, 50) in a tile hits only when both families have controllers, since it lies
// in the second box.
int32_t CGlobalStatusWnd::HitTest(QPoint viewport_point) const {
  const QPoint point = viewport_point + ScrollOffset();
  const int index = grid_.IndexAt(point, int(list_.GetServerCount()));
  if (index < 0) return kNoTile;
  const QPoint local = point - grid_.BoxOrigin(index);
  if (kHeaderHit.contains(local) || kPictureHit.contains(local)) return TileOf(size_t(index));
  const int boxes = FamilyBoxes(size_t(index));
  for (int k = 0; k < boxes; ++k)
    if (QRect(kBoxHitLeft, kBoxTop + kBoxPitch * k, kBoxHitWidth, kBoxPitch).contains(local))
      return TileOf(size_t(index));
  return kNoTile;
}

void CGlobalStatusWnd::paintEvent(QPaintEvent *event) {
  QPainter p(viewport());
  p.fillRect(event->rect(), kBackground);
  // The server count can change without a resize, so the grid is worked out again. This must come
  // before ScrollOffset, as a smaller range can pull the bar's value down.
  Layout();
  const QPoint offset = ScrollOffset();
  const size_t count = list_.GetServerCount();
  for (size_t i = 0; i < count; ++i) {
    const QPoint origin = grid_.BoxOrigin(int(i)) - offset;
    if (event->rect().intersects(QRect(origin, QSize(grid_.columnWidth, common::StatusGrid::kRowHeight))))
      DrawTile(p, i, origin);
  }
}

void CGlobalStatusWnd::DrawTile(QPainter &p, size_t index, QPoint origin) const {
  const std::optional<CServerStatus> found = list_.Record(index);
  if (!found) return;
  const CServerStatus &s = *found;
  const bool selected = s.selected != 0;
  // QImage shares its pixels until written, so inverting these copies leaves header_ and picture_
  // as they were.
  QImage header = header_, picture = picture_;
  if (selected) {
    header.invertPixels();
    picture.invertPixels();
  }
  p.drawImage(origin, header);
  p.setFont(name_font_);
  p.setPen(selected ? Qt::white : Qt::black);
  p.drawText(kNameRect.translated(origin), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine | Qt::TextDontClip,
             QString::fromStdString(list_.GetServerName(index)));
  p.drawImage(origin + QPoint(0, 20), picture);

  // One summary item per family that has controllers, family 0 first.
  int drawn = 0;
  for (const ControllerListEntry &summary : s.summaries) {
    if (summary.controller == 0) continue;
    // drawn moves on only for a family that is drawn, so a lone second family takes the top place,
    // y 23, and two sit at 23 and 48. HitTest counts on this packing.
    const QPoint at = origin + kBoxOrigin + QPoint(0, kBoxPitch * drawn++);
    DrawServerSummaryItem({summary.type_code & 1, summary.controller, int(summary.kind)}, p, at.x(), at.y());
  }

  p.fillRect(kBarRect.translated(origin), Rgb(BarColour(s.state)));
  // Black on the plain picture, white on the inverted one of a selected tile.
  p.setPen(selected ? Qt::white : Qt::black);
  common::DrawTextInk(p, kOsRect.translated(origin), Qt::AlignCenter, QString::fromStdString(s.os_name));
  const QPoint mark = origin + kMarkOrigin;
  if (s.state == CServerStatus::kConnecting) {
    p.setBrush(Rgb(kStateColours[1]));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(mark, QSize(13, kLampHeight + 1)));
    // Font and pen are set anew for each tile, the brush is not, so it is put back here.
    p.setBrush(Qt::NoBrush);
  } else if (s.state == CServerStatus::kOffline) {
    p.setFont(mark_font_);
    p.setPen(Rgb(kStateColours[2]));
    p.drawText(QRect(mark, QSize(16, 24)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, "X");
  }
}

// Online bars do not blink, so only the others are marked. Qt clips the paint to the marked areas,
// though paintEvent still runs the whole drawing of each tile they touch.
void CGlobalStatusWnd::RepaintBars() {
  const QPoint offset = ScrollOffset();
  const size_t count = list_.GetServerCount();
  for (size_t i = 0; i < count; ++i)
    if (list_.GetServerState(i) != CServerStatus::kOnline)
      viewport()->update(kBarRect.translated(grid_.BoxOrigin(int(i)) - offset));
}

} // namespace host
