// The Global Status view's grid: its layout, the drawing of each server's
// box and the hit test.
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "clients/common/shell/controller_plate.h"
#include "clients/common/shell/text_fit.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/state_box.h"

namespace san {
namespace {

// Within a box, from its origin.
const QRect kNameBar(0, 0, 155, 20);
const QRect kNameText(6, 0, 155, 20);
const QPoint kPicture(0, 20);
const QPoint kFirstPlate(50, 23);
constexpr int kPlateStep = 25;
// DrawServer fills this rectangle and RepaintLights invalidates the same one, so a blink repaints
// no more than the light.
const QRect kLight(5, 25, 11, 4);
// The system's name: from (16, 20), inside the picture's name plate
// (view_images.cpp), whose right border is at x = 49.
const QRect kOsPlateText(16, 20, 33, 13);
const QPoint kMark(5, 37);
constexpr int kMarkWidth = 13;
constexpr int kEllipseHeight = 12; // 12 x ASPECTY / ASPECTX of a square-pixel screen
// Hit areas.
const QRect kNameHit(0, 0, 156, 21);
const QRect kPictureHit(0, 18, 52, 93);
// The area of the first plate. HitTest moves it down by kPlateStep for each further one; as it is
// 25 high and the step is 25, the areas meet without a gap (rows 21 to 45, then 46 to 70).
const QRect kPlateHit(58, 21, 85, 25);

// Takes red from the highest of the three bytes: 0xFF8000 gives 255, 128, 0.
QColor Rgb(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The class summaries that have a plate, in drawing order.
std::vector<int> DrawnPlates(const CServerStatus &s) {
  // Drawing and hit test both use this list, so they agree on the slots. A class without
  // controllers takes no slot: when only class 1 has some, the list is {1} and its plate is drawn
  // in the first place.
  std::vector<int> plates;
  for (int c = 0; c < 2; ++c)
    if (s.classSummary[size_t(c)].number != 0) plates.push_back(c);
  return plates;
}

} // namespace

// Sets the scroll range from the new grid. The range counts scroll steps, not pixels; ScrollOffset
// does the conversion.
void CGlobalStatus::Layout() {
  grid_ = StatusGrid::Compute(viewport()->width(), viewport()->height(), ServerCount());
  verticalScrollBar()->setRange(0, grid_.scrollRange);
  horizontalScrollBar()->setValue(0);
}

QPoint CGlobalStatus::ScrollOffset() const {
  return QPoint(0, verticalScrollBar()->value() * StatusGrid::kScrollStep);
}

void CGlobalStatus::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  // A minimised view keeps the grid and scroll range it had.
  if (isMinimized()) return;
  Layout();
  viewport()->update();
}

// Repaints everything instead of shifting pixels, since paintEvent works out each box's place from
// the current scroll value.
void CGlobalStatus::scrollContentsBy(int, int) { viewport()->update(); }

// An online server's light is steady. An offline one follows the fast blink, pending and unknown
// ones the slow blink, with white as the dark phase. States above 3 take the colour of state 3,
// which keeps the table index in range.
uint32_t CGlobalStatus::LightColour(uint32_t probe_state) const {
  const uint32_t colour = ServerStateColors[std::min<uint32_t>(probe_state, 3)];
  if (probe_state == kProbeOnline) return colour;
  const bool on = probe_state == kProbeOffline ? fastBlinkOn_ : slowBlinkOn_;
  return on ? colour : 0xFFFFFF;
}

void CGlobalStatus::paintEvent(QPaintEvent *event) {
  QPainter p(viewport());
  p.fillRect(event->rect(), Qt::white);
  // Computed again because servers may have been added or removed since the last resize. HitTest
  // and RepaintLights use the same grid_, so they match what was painted last.
  grid_ = StatusGrid::Compute(viewport()->width(), viewport()->height(), ServerCount());
  const QPoint offset = ScrollOffset();
  for (int i = 0; i < ServerCount(); ++i) {
    const QPoint origin = grid_.BoxOrigin(i) - offset;
    // Boxes outside the damaged area are skipped, which keeps the repaints for blinking lights
    // cheap. Both rectangles are in viewport coordinates.
    if (!event->rect().intersects(QRect(origin, QSize(grid_.columnWidth, StatusGrid::kRowHeight)))) continue;
    DrawServer(p, i, origin);
  }
  // A load's wait for its first probes follows its first picture.
  if (!firstProbesAwaited_) QMetaObject::invokeMethod(this, [this] { AwaitFirstProbes(); }, Qt::QueuedConnection);
}

// Paints from back to front: the name bar and picture first, then the plates, and last the light,
// system name and mark, which lie on the picture.
void CGlobalStatus::DrawServer(QPainter &p, int index, QPoint origin) const {
  const CServerStatus &s = *Server(index);
  const bool selected = s.selected != 0;
  auto at = [&](const QRect &r) { return r.translated(origin); };
  // These copies share their pixels with the members until invertPixels detaches them, so the
  // view's own images stay as they were.
  QImage bar = nameBar_, picture = serverPicture_;
  if (selected) {
    bar.invertPixels();
    picture.invertPixels();
  }
  p.drawImage(origin, bar);
  p.setFont(nameFont_);
  p.setPen(selected ? Qt::white : Qt::black);
  p.drawText(at(kNameText), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
             QString::fromStdString(GetServerName(index)));
  p.drawImage(origin + kPicture, picture);

  const std::vector<int> plates = DrawnPlates(s);
  for (size_t n = 0; n < plates.size(); ++n) {
    const ControllerEntry &summary = s.classSummary[size_t(plates[n])];
    // The slot follows the position in the list, while the summary and class name follow the class
    // number.
    const QPoint plate = origin + kFirstPlate + QPoint(0, kPlateStep * int(n));
    common::DrawSummaryPlate(p, plate, plateTab_, classPlate_, DeviceClassNames[size_t(plates[n])],
                             int(summary.number), int(summary.kind));
  }

  // The mark takes the state colour directly and so stays visible while the light blinks.
  const QColor state = Rgb(ServerStateColors[std::min<uint32_t>(s.probeState, 3)]);
  p.fillRect(at(kLight), Rgb(LightColour(s.probeState)));
  // The name stays inside the picture's name plate, clear of the class
  // plate's tab at x = 50: a long one is drawn smaller.
  const QString os_name = QString::fromStdString(s.osName);
  p.setFont(common::FontToFit(nameFont_, os_name, kOsPlateText.size()));
  p.setPen(selected ? Qt::white : Qt::black);
  p.drawText(at(kOsPlateText), Qt::AlignCenter | Qt::TextSingleLine, os_name);
  const QPoint mark = origin + kMark;
  // Pending shows a filled disc, offline an X, unknown a question mark; an online server has no
  // mark. The brush is reset after the disc because the same painter goes on to draw the next
  // servers.
  switch (s.probeState) {
  case kProbePending:
    p.setPen(state);
    p.setBrush(state);
    p.drawEllipse(QRect(mark, QSize(kMarkWidth, kEllipseHeight + 1)));
    p.setBrush(Qt::NoBrush);
    break;
  case kProbeOffline:
  case kProbeUnknown:
    p.setFont(markFont_);
    p.setPen(state);
    p.drawText(QRect(mark, QSize(20, 24)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
               s.probeState == kProbeOffline ? "X" : "?");
    break;
  default: break;
  }
}

// Online servers are passed over because their light does not blink.
void CGlobalStatus::RepaintLights() {
  const QPoint offset = ScrollOffset();
  for (int i = 0; i < ServerCount(); ++i)
    if (servers_[size_t(i)]->probeState != kProbeOnline)
      viewport()->update(kLight.translated(grid_.BoxOrigin(i) - offset));
}

int32_t CGlobalStatus::HitTest(QPoint point) const {
  // Integer division rounds towards zero, so a slightly negative coordinate would otherwise count
  // as the first row or column.
  if (point.x() < 0 || point.y() < 0) return -1;
  // Boxes are numbered row by row: with three columns, row 1 and column 2 give server 1 * 3 + 2 =
  // 5. A place past the last server has no record and is no hit.
  const int index = point.y() / StatusGrid::kRowHeight * grid_.columns + point.x() / grid_.columnWidth;
  const CServerStatus *s = Server(index);
  if (!s) return -1;
  const QPoint local = point - grid_.BoxOrigin(index);
  bool hit = kNameHit.contains(local) || kPictureHit.contains(local);
  const size_t plates = DrawnPlates(*s).size();
  for (size_t n = 0; n < plates && !hit; ++n)
    hit = kPlateHit.translated(0, kPlateStep * int(n)).contains(local);
  // The low word, which holds the controller number in a selection id, is 0 in a hit.
  return hit ? int32_t(index) << 16 : -1;
}

// Mouse positions are relative to the visible part, so the scrolled distance is added before the
// test.
int32_t CGlobalStatus::HitAt(QPoint viewport_point) const { return HitTest(viewport_point + ScrollOffset()); }

} // namespace san
