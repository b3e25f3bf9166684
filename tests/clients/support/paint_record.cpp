/*
 * Captures a widget's painting as a list of replayable steps. Of() renders the widget onto a
 * RecordingDevice, whose engine turns each state change and drawing call into a closure, and notes
 * the boxes of pictures and texts on the way. Replay() runs the closures in order on a real
 * painter. They hold copies of what they draw, so the record outlives the widget, device and
 * engine.
 */
#include "tests/clients/support/paint_record.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QWidget>

namespace clienttest {
namespace {

// An engine that keeps each call as a step of the record. The painter
// hands it coordinates before its transform (the engine claims every
// feature), so each step replays under the transform that was current.
class RecordingEngine : public QPaintEngine {
public:
  explicit RecordingEngine(PaintRecord &record) : QPaintEngine(QPaintEngine::AllFeatures), record_(record) {}

  bool begin(QPaintDevice *) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }

  // Only the parts marked dirty are recorded, so a replay must run every step from the first to
  // have the right state at each drawing. The transform comes first because the clip steps after
  // it are read under the transform then current.
  void updateState(const QPaintEngineState &state) override {
    const QPaintEngine::DirtyFlags dirty = state.state();
    if (dirty & DirtyTransform) {
      transform_ = state.transform();
      // In Qt's product the left factor applies first: a point goes through the recorded transform
      // to widget coordinates, then through base to the image.
      Add([t = transform_](QPainter &p, const QTransform &base, PaintRecord::Texts) { p.setTransform(t * base); });
    }
    if (dirty & DirtyPen) {
      pen_ = state.pen();
      Add([pen = pen_](QPainter &p, const QTransform &, PaintRecord::Texts) { p.setPen(pen); });
    }
    if (dirty & DirtyBrush)
      Add([brush = state.brush()](QPainter &p, const QTransform &, PaintRecord::Texts) { p.setBrush(brush); });
    if (dirty & DirtyBrushOrigin)
      Add([o = state.brushOrigin()](QPainter &p, const QTransform &, PaintRecord::Texts) { p.setBrushOrigin(o); });
    if (dirty & DirtyBackground)
      Add([b = state.backgroundBrush()](QPainter &p, const QTransform &, PaintRecord::Texts) { p.setBackground(b); });
    if (dirty & DirtyBackgroundMode)
      Add([m = state.backgroundMode()](QPainter &p, const QTransform &, PaintRecord::Texts) { p.setBackgroundMode(m); });
    if (dirty & DirtyFont)
      Add([f = state.font()](QPainter &p, const QTransform &, PaintRecord::Texts) { p.setFont(f); });
    if (dirty & DirtyClipRegion)
      Add([r = state.clipRegion(), op = state.clipOperation()](QPainter &p, const QTransform &, PaintRecord::Texts) {
        p.setClipRegion(r, op);
      });
    if (dirty & DirtyClipPath)
      Add([path = state.clipPath(), op = state.clipOperation()](QPainter &p, const QTransform &, PaintRecord::Texts) {
        p.setClipPath(path, op);
      });
    if (dirty & DirtyClipEnabled)
      Add([on = state.isClipEnabled()](QPainter &p, const QTransform &, PaintRecord::Texts) { p.setClipping(on); });
    if (dirty & DirtyHints)
      Add([h = state.renderHints()](QPainter &p, const QTransform &, PaintRecord::Texts) {
        // setRenderHints only adds or removes the hints it is given, so all are cleared first;
        // otherwise those of an earlier step would stay on.
        p.setRenderHints(QPainter::RenderHints(~0), false);
        p.setRenderHints(h, true);
      });
    if (dirty & DirtyCompositionMode)
      Add([m = state.compositionMode()](QPainter &p, const QTransform &, PaintRecord::Texts) { p.setCompositionMode(m); });
    if (dirty & DirtyOpacity)
      Add([o = state.opacity()](QPainter &p, const QTransform &, PaintRecord::Texts) { p.setOpacity(o); });
  }

  void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &sr) override {
    record_.pictures.push_back(transform_.mapRect(r));
    AddDrawing([r, pm, sr](QPainter &p) { p.drawPixmap(r, pm, sr); });
  }
  void drawTiledPixmap(const QRectF &r, const QPixmap &pm, const QPointF &s) override {
    record_.pictures.push_back(transform_.mapRect(r));
    AddDrawing([r, pm, s](QPainter &p) { p.drawTiledPixmap(r, pm, s); });
  }
  void drawImage(const QRectF &r, const QImage &image, const QRectF &sr, Qt::ImageConversionFlags flags) override {
    record_.pictures.push_back(transform_.mapRect(r));
    AddDrawing([r, image, sr, flags](QPainter &p) { p.drawImage(r, image, sr, flags); });
  }
  void drawPath(const QPainterPath &path) override {
    AddDrawing([path](QPainter &p) { p.drawPath(path); });
  }
  void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override {
    // The list copies the points, since the caller's array need not last until the replay.
    AddPolygon(QPolygonF(QList<QPointF>(points, points + count)), mode);
  }
  void drawPolygon(const QPoint *points, int count, PolygonDrawMode mode) override {
    QPolygonF polygon;
    for (int i = 0; i < count; ++i) polygon << QPointF(points[i]);
    AddPolygon(polygon, mode);
  }
  void drawTextItem(const QPointF &at, const QTextItem &item) override {
    // at is the left end of the baseline, so the box starts an ascent above it. At (10, 30) with
    // ascent 12, descent 3 and width 40 it spans x 10 to 50 and y 18 to 33.
    const QRectF box(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
    const int index = int(record_.texts.size());
    // The picture count ties the text to the drawing order: pictures with a lower index were drawn
    // before it, the others after.
    record_.texts.push_back({item.text(), item.font(), pen_.color(), transform_.mapRect(box), record_.pictures.size()});
    record_.steps.push_back([at, text = item.text(), font = item.font(), index](QPainter &p, const QTransform &,
                                                                                PaintRecord::Texts texts) {
      if (texts.only != PaintRecord::Texts::kAll && texts.only != index) return;
      // The text item's font may differ from the painter's, and a later step sets the font only
      // when it changed, so the painter's own is put back.
      const QFont before = p.font();
      p.setFont(font);
      p.drawText(at, text);
      p.setFont(before);
    });
  }

private:
  void Add(PaintRecord::Step step) { record_.steps.push_back(std::move(step)); }
  // A drawing other than a text: left out of a replay of one text alone.
  void AddDrawing(std::function<void(QPainter &)> draw) {
    // State steps ignore the choice of texts and always run, so a text replayed alone still gets
    // its pen, clip and transform.
    record_.steps.push_back([draw = std::move(draw)](QPainter &p, const QTransform &, PaintRecord::Texts texts) {
      if (texts.only == PaintRecord::Texts::kAll || texts.only == PaintRecord::Texts::kNone) draw(p);
    });
  }
  void AddPolygon(const QPolygonF &polygon, PolygonDrawMode mode) {
    // A polyline stays open and unfilled; of the closed modes only WindingMode fills by winding,
    // the others by the odd-even rule.
    if (mode == PolylineMode) AddDrawing([polygon](QPainter &p) { p.drawPolyline(polygon); });
    else
      AddDrawing([polygon, mode](QPainter &p) {
        p.drawPolygon(polygon, mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
      });
  }

  PaintRecord &record_;
  // Kept beside the recorded steps to map boxes to widget coordinates at once; pen_ likewise
  // supplies each text's colour.
  QTransform transform_;
  QPen pen_;
};

// A device of the widget's size and resolution that only records.
class RecordingDevice : public QPaintDevice {
public:
  RecordingDevice(const QWidget &w, PaintRecord &record) : widget_(w), engine_(record) {}
  QPaintEngine *paintEngine() const override { return &engine_; }

protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
    case PdmWidth: return widget_.width();
    case PdmHeight: return widget_.height();
    case PdmDepth: return 32;
    case PdmDevicePixelRatio: return 1;
    // Qt divides this metric by the same scale, so the ratio comes out as 1 and matches the
    // unscaled widget size above.
    case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
    case PdmDpiX: return widget_.logicalDpiX();
    case PdmDpiY: return widget_.logicalDpiY();
    case PdmPhysicalDpiX: return widget_.physicalDpiX();
    case PdmPhysicalDpiY: return widget_.physicalDpiY();
    case PdmWidthMM: return widget_.widthMM();
    case PdmHeightMM: return widget_.heightMM();
    case PdmNumColors: return widget_.colorCount();
    }
    return 0;
  }

private:
  const QWidget &widget_;
  // Mutable because paintEngine() is const but must hand out a pointer the painter can change.
  mutable RecordingEngine engine_;
};

} // namespace

PaintRecord PaintRecord::Of(const QWidget &w) {
  PaintRecord record;
  if (w.size().isEmpty()) return record;
  RecordingDevice device(w, record);
  // render() is not const, hence the cast. Empty flags leave out the children and the window
  // background, so a replay is transparent where the widget itself paints nothing.
  const_cast<QWidget &>(w).render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
  return record;
}

QImage PaintRecord::Replay(const QRect &area, Texts texts) const {
  QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  if (area.isEmpty()) return image;
  // Moves the area's corner to the image's origin: for an area at (10, 20), the widget's point
  // (15, 25) lands on pixel (5, 5).
  const QTransform base = QTransform::fromTranslate(-area.left(), -area.top());
  QPainter p(&image);
  p.setTransform(base);
  for (const Step &step : steps) step(p, base, texts);
  return image;
}

} // namespace clienttest
