#include "tests/clients/support/painted_text_check.h"

#include "tests/clients/support/paint_record.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QFontInfo>
#include <QMdiSubWindow>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <map>
#include <memory>
#include <optional>
#include <typeinfo>

namespace clienttest {
namespace {

std::string Span(const QRectF &box) {
  return std::to_string(int(std::floor(box.left()))) + ".." + std::to_string(int(std::ceil(box.right())));
}

double Luminance(QRgb c) {
  auto channel = [](int value) {
    const double v = value / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double Ratio(QRgb a, QRgb b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The painting of record over the ground the widget stands on.
QImage OnGround(const PaintRecord &record, const QRect &area, PaintRecord::Texts texts, QColor ground) {
  QImage image(area.size(), QImage::Format_RGB32);
  image.fill(ground);
  QPainter(&image).drawImage(0, 0, record.Replay(area, texts));
  return image;
}

// A pixel of a text's own ink: at least half covered by the glyph.
constexpr int kInk = 128;
// Two colours a user cannot tell apart.
constexpr double kSame = 1.25;
// The least contrast of a text's colour with its ground (as for large text
// and the parts of a control).
constexpr double kLeastContrast = 3.0;

// One painted text measured against the painting without texts (under)
// and the whole painting (drawn), both of the whole widget.
void CheckInk(const std::string &type, const PaintRecord &record, int index, const QImage &under, const QImage &drawn,
              bool enabled, std::vector<std::string> &found) {
  const PaintRecord::Text &text = record.texts[size_t(index)];
  const QRect whole = under.rect();
  const QRect area = text.box.toAlignedRect().adjusted(-1, -1, 1, 1) & whole;
  const std::string what = type + " painted '" + text.text.toStdString() + "'";
  if (area.isEmpty()) return; // beyond the widget: PaintedBeyondCells says so
  const QImage mask = record.Replay(area, {index});
  auto ink = [&](QPoint at) {
    return area.contains(at) && qAlpha(mask.pixel(at - area.topLeft())) >= kInk;
  };
  std::vector<QPoint> pixels;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (ink({x, y})) pixels.push_back({x, y});
  if (pixels.empty()) return; // clipped whole, or a face without ink for it

  // The ground: the colour most of the ink stands on.
  std::map<QRgb, int> grounds;
  for (QPoint at : pixels) ++grounds[under.pixel(at) | 0xFF000000u];
  const QRgb ground = std::max_element(grounds.begin(), grounds.end(), [](auto &a, auto &b) {
                        return a.second < b.second;
                      })->first;
  const QRgb colour = text.colour.rgb();

  int hidden = 0;
  std::optional<QPoint> touch;
  for (QPoint at : pixels) {
    if (Ratio(drawn.pixel(at), under.pixel(at)) < kSame) ++hidden;
    // What lies beyond the widget is not its own to judge.
    for (int dy = -1; dy <= 1 && !touch; ++dy)
      for (int dx = -1; dx <= 1 && !touch; ++dx) {
        const QPoint next = at + QPoint(dx, dy);
        if (ink(next) || !whole.contains(next)) continue;
        const QRgb beside = under.pixel(next);
        if (Ratio(beside, colour) < Ratio(beside, ground)) touch = next;
      }
  }
  if (hidden > 0)
    found.push_back(what + ": " + std::to_string(hidden) + " of its " + std::to_string(pixels.size()) +
                    " ink pixels show nothing over what lies under them");
  if (touch)
    found.push_back(what + " touches a line nearer its colour than its ground at " + std::to_string(touch->x()) + "," +
                    std::to_string(touch->y()));
  // Greyed texts of a disabled control are faint on purpose.
  const double contrast = Ratio(colour, ground);
  if (enabled && contrast < kLeastContrast)
    found.push_back(what + " contrasts " + std::to_string(contrast).substr(0, 4) + ":1 with its ground");
}

} // namespace

bool SlantedFace(const QFontInfo &face) {
  return face.style() != QFont::StyleNormal || face.styleName().contains("Italic", Qt::CaseInsensitive) ||
         face.styleName().contains("Oblique", Qt::CaseInsensitive);
}

namespace {

void CheckFace(const std::string &type, const PaintRecord::Text &text, std::vector<std::string> &found) {
  const QFontInfo face(text.font);
  if (SlantedFace(face) != (text.font.style() != QFont::StyleNormal))
    found.push_back(type + " painted '" + text.text.toStdString() + "' in " + face.family().toStdString() + " " +
                    face.styleName().toStdString() + ", not as asked");
}

void CheckRecord(const std::string &type, const PaintRecord &record, const QWidget &w, std::vector<std::string> &found) {
  if (record.texts.empty()) return;
  const QColor ground = w.palette().color(w.backgroundRole());
  const QImage under = OnGround(record, w.rect(), {PaintRecord::Texts::kNone}, ground);
  const QImage drawn = OnGround(record, w.rect(), {PaintRecord::Texts::kAll}, ground);
  for (int i = 0; i < int(record.texts.size()); ++i) {
    if (record.texts[size_t(i)].text.trimmed().isEmpty()) continue;
    CheckInk(type, record, i, under, drawn, w.isEnabled(), found);
    CheckFace(type, record.texts[size_t(i)], found);
  }
}

bool HasOwnDelegate(const QAbstractItemView &view) {
  const QAbstractItemDelegate *delegate = view.itemDelegate();
  return delegate && TypeName(*delegate) != delegate->metaObject()->className();
}

} // namespace

std::string TypeName(const QObject &o) {
  int status = 0;
  std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(typeid(o).name(), nullptr, nullptr, &status),
                                                std::free);
  std::string type = status == 0 && name ? name.get() : typeid(o).name();
  const size_t last = type.rfind("::");
  return last == std::string::npos ? type : type.substr(last + 2);
}

bool PaintsItself(const QWidget &w) { return TypeName(w) != w.metaObject()->className() && !w.size().isEmpty(); }

namespace {

// The widget that shows w's own painting: w, or the viewport of a scrolled
// view of the clients' (an item view's items are its delegate's); null
// when w is one of Qt's. A frame's child window of the clients' paints
// only the title bar the style draws; what it shows is its widget's.
const QWidget *OwnPainting(const QWidget &w) {
  if (!PaintsItself(w) || qobject_cast<const QMdiSubWindow *>(&w)) return nullptr;
  auto *area = qobject_cast<const QAbstractScrollArea *>(&w);
  if (!area || qobject_cast<const QAbstractItemView *>(&w)) return &w;
  const QWidget *viewport = area->viewport();
  return viewport && !viewport->size().isEmpty() ? viewport : nullptr;
}

} // namespace

// Half a pixel of rounding is allowed.
void PaintedBeyondCells(const QWidget &w, std::vector<std::string> &found) {
  const QWidget *painting = OwnPainting(w);
  if (!painting) return;
  const std::string type = TypeName(w);
  const PaintRecord record = PaintRecord::Of(*painting);
  const QRectF whole(QPointF(0, 0), QSizeF(painting->size()));
  for (const PaintRecord::Text &text : record.texts) {
    if (text.text.trimmed().isEmpty()) continue;
    std::optional<QRectF> cell;
    for (size_t i = text.pictures_before; i-- > 0 && !cell;)
      if (record.pictures[i].contains(text.box.center())) cell = record.pictures[i];
    const QRectF room = (cell ? *cell : whole).adjusted(-0.5, -0.5, 0.5, 0.5);
    if (room.contains(text.box)) continue;
    found.push_back(type + " painted '" + text.text.toStdString() + "' at " + Span(text.box) + " beyond its " +
                    (cell ? "cell " : "window ") + std::to_string(int(room.left() + 0.5)) + ".." +
                    std::to_string(int(room.right() - 0.5)));
  }
}

void PaintedBeyondItems(const QAbstractItemView &view, std::vector<std::string> &found) {
  if (!HasOwnDelegate(view)) return;
  QWidget &viewport = *view.viewport();
  if (viewport.size().isEmpty()) return;
  const PaintRecord record = PaintRecord::Of(viewport);
  for (const PaintRecord::Text &text : record.texts) {
    if (text.text.trimmed().isEmpty()) continue;
    const QModelIndex index = view.indexAt(text.box.center().toPoint());
    const QRectF cell = index.isValid() ? QRectF(view.visualRect(index)) : QRectF(viewport.rect());
    if (cell.adjusted(-0.5, -0.5, 0.5, 0.5).contains(text.box)) continue;
    found.push_back(TypeName(*view.itemDelegate()) + " painted '" + text.text.toStdString() + "' at " +
                    Span(text.box) + " beyond its item " + std::to_string(int(cell.left())) + ".." +
                    std::to_string(int(cell.right())));
  }
}

// More than half a pixel both ways.
void PaintedOverEachOther(const QWidget &w, std::vector<std::string> &found) {
  const QWidget *painting = OwnPainting(w);
  if (!painting) return;
  const std::string type = TypeName(w);
  const PaintRecord record = PaintRecord::Of(*painting);
  std::vector<const PaintRecord::Text *> texts;
  for (const PaintRecord::Text &text : record.texts)
    if (!text.text.trimmed().isEmpty()) texts.push_back(&text);
  for (size_t i = 0; i < texts.size(); ++i)
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const QRectF both = texts[i]->box.intersected(texts[j]->box);
      if (both.width() > 0.5 && both.height() > 0.5)
        found.push_back(type + " painted '" + texts[i]->text.toStdString() + "' over '" +
                        texts[j]->text.toStdString() + "'");
    }
}

void UnreadablePainted(const QWidget &w, std::vector<std::string> &found) {
  if (const QWidget *painting = OwnPainting(w)) CheckRecord(TypeName(w), PaintRecord::Of(*painting), *painting, found);
  if (auto *view = qobject_cast<const QAbstractItemView *>(&w); view && HasOwnDelegate(*view)) {
    const QWidget &viewport = *view->viewport();
    if (!viewport.size().isEmpty())
      CheckRecord(TypeName(*view->itemDelegate()), PaintRecord::Of(viewport), viewport, found);
  }
}

} // namespace clienttest
