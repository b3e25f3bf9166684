#include "tests/clients/support/text_fit_check.h"

#include "clients/common/shell/text_fit.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>
#include <cmath>
#include <optional>

namespace clienttest {
namespace {

using common::ShownText;

// Trailing spaces draw nothing, and Qt's layout gives them no room.
int WidestLine(const QFontMetrics &m, const QString &text) {
  int widest = 0;
  for (QString line : text.split('\n')) {
    while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
    widest = std::max(widest, m.horizontalAdvance(line));
  }
  return widest;
}

std::string Cut(const QWidget &w, const QString &text, int needs, int has) {
  return std::string(w.metaObject()->className()) + " '" + text.toStdString() + "' needs " + std::to_string(needs) +
         ", has " + std::to_string(has);
}

void CheckLabel(const QLabel &label, std::vector<std::string> &cut) {
  if (label.wordWrap() || label.text().isEmpty()) return;
  QString text = label.text();
  if (Qt::mightBeRichText(text) && label.textFormat() != Qt::PlainText) {
    QTextDocument document;
    document.setHtml(text);
    text = document.toPlainText();
  } else {
    text = ShownText(text);
  }
  const int needs = WidestLine(label.fontMetrics(), text);
  const int has = label.contentsRect().width() - 2 * label.margin() - std::max(label.indent(), 0);
  if (needs > has) cut.push_back(Cut(label, text, needs, has));
}

void CheckButton(const QAbstractButton &button, std::vector<std::string> &cut) {
  const QString text = ShownText(button.text());
  if (text.isEmpty()) return;
  // A toolbar button that shows its picture only shows no text.
  if (auto *tool = qobject_cast<const QToolButton *>(&button); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
    return;
  // The room the style gives the text: the button's contents less its
  // indicator and icon.
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  option.icon = button.icon();
  option.iconSize = button.iconSize();
  QStyle::SubElement contents = QStyle::SE_PushButtonContents;
  if (qobject_cast<const QCheckBox *>(&button)) contents = QStyle::SE_CheckBoxContents;
  else if (qobject_cast<const QRadioButton *>(&button)) contents = QStyle::SE_RadioButtonContents;
  int has = button.style()->subElementRect(contents, &option, &button).width();
  if (!button.icon().isNull() && contents == QStyle::SE_PushButtonContents) has -= button.iconSize().width() + 4;
  const int needs = WidestLine(button.fontMetrics(), text);
  if (needs > has) cut.push_back(Cut(button, text, needs, has));
}

void CheckGroupBox(const QGroupBox &box, std::vector<std::string> &cut) {
  const QString text = ShownText(box.title());
  if (text.isEmpty()) return;
  const int needs = box.fontMetrics().horizontalAdvance(text) + (box.isCheckable() ? 20 : 0);
  if (needs > box.width()) cut.push_back(Cut(box, text, needs, box.width()));
}

void CheckHeader(const QHeaderView &header, std::vector<std::string> &cut) {
  if (!header.model()) return;
  for (int section = 0; section < header.count(); ++section) {
    if (header.isSectionHidden(section)) continue;
    const QString text = header.model()->headerData(section, header.orientation()).toString();
    if (text.isEmpty()) continue;
    const int needs = header.sectionSizeHint(section);
    const int has = header.sectionSize(section);
    if (needs > has) cut.push_back(Cut(header, text, needs, has));
  }
}

// What a widget paints itself, as its paint event draws it: the pictures
// (the cells texts are drawn on) and the texts with the box each takes, in
// the widget's coordinates and in the order drawn.
class PaintLog : public QPaintEngine {
public:
  PaintLog() : QPaintEngine(QPaintEngine::AllFeatures) {}
  struct Text {
    QString text;
    QRectF box;
  };
  std::vector<QRectF> pictures;
  std::vector<std::pair<Text, size_t>> texts; // each with the pictures drawn before it

  bool begin(QPaintDevice *) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState &state) override {
    if (state.state() & QPaintEngine::DirtyTransform) transform_ = state.transform();
  }
  void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override { pictures.push_back(transform_.mapRect(r)); }
  void drawImage(const QRectF &r, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {
    pictures.push_back(transform_.mapRect(r));
  }
  void drawTextItem(const QPointF &p, const QTextItem &item) override {
    const QRectF box(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
    texts.push_back({{item.text(), transform_.mapRect(box)}, pictures.size()});
  }
  void drawPath(const QPainterPath &) override {}
  void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
  Type type() const override { return QPaintEngine::User; }

private:
  QTransform transform_;
};

// A device of the widget's size and resolution that only logs.
class PaintLogDevice : public QPaintDevice {
public:
  explicit PaintLogDevice(const QWidget &w) : widget_(w) {}
  QPaintEngine *paintEngine() const override { return &log; }
  mutable PaintLog log;

protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
    case PdmWidth: return widget_.width();
    case PdmHeight: return widget_.height();
    case PdmDepth: return 32;
    case PdmDevicePixelRatio: return 1;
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
};

// The widget's own class (the clients' classes carry no meta-object of
// their own), without its namespace.
std::string TypeName(const QObject &w) {
  int status = 0;
  std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(typeid(w).name(), nullptr, nullptr, &status),
                                                std::free);
  std::string type = status == 0 && name ? name.get() : typeid(w).name();
  const size_t last = type.rfind("::");
  return last == std::string::npos ? type : type.substr(last + 2);
}

// A widget of the clients' own (not one of Qt's classes) may paint texts
// itself: each is measured against its cell, the last picture drawn
// under the middle of the text before it, or the widget when it lies on
// none. Half a pixel of rounding is allowed.
void CheckPainted(const QWidget &w, std::vector<std::string> &cut) {
  const std::string type = TypeName(w);
  if (type == w.metaObject()->className() || w.size().isEmpty()) return;
  PaintLogDevice device(w);
  const_cast<QWidget &>(w).render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
  const QRectF whole(QPointF(0, 0), QSizeF(w.size()));
  for (const auto &[text, drawn_before] : device.log.texts) {
    if (text.text.trimmed().isEmpty()) continue;
    std::optional<QRectF> cell;
    for (size_t i = drawn_before; i-- > 0 && !cell;)
      if (device.log.pictures[i].contains(text.box.center())) cell = device.log.pictures[i];
    const QRectF room = (cell ? *cell : whole).adjusted(-0.5, -0.5, 0.5, 0.5);
    if (room.contains(text.box)) continue;
    cut.push_back(type + " painted '" + text.text.toStdString() + "' at " +
                  std::to_string(int(std::floor(text.box.left()))) + ".." +
                  std::to_string(int(std::ceil(text.box.right()))) + " beyond its " + (cell ? "cell " : "window ") +
                  std::to_string(int(room.left() + 0.5)) + ".." + std::to_string(int(room.right() - 0.5)));
  }
}

// Texts a client's own widget paints that cover each other (more than
// half a pixel both ways): "<class> painted '<a>' over '<b>'".
void OverlappingPainted(const QWidget &w, std::vector<std::string> &found) {
  const std::string type = TypeName(w);
  if (type == w.metaObject()->className() || w.size().isEmpty()) return;
  PaintLogDevice device(w);
  const_cast<QWidget &>(w).render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
  std::vector<const PaintLog::Text *> texts;
  for (const auto &[text, drawn_before] : device.log.texts)
    if (!text.text.trimmed().isEmpty()) texts.push_back(&text);
  for (size_t i = 0; i < texts.size(); ++i)
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const QRectF both = texts[i]->box.intersected(texts[j]->box);
      if (both.width() > 0.5 && both.height() > 0.5)
        found.push_back(type + " painted '" + texts[i]->text.toStdString() + "' over '" +
                        texts[j]->text.toStdString() + "'");
    }
}

void WalkPainted(const QWidget &w, std::vector<std::string> &found) {
  OverlappingPainted(w, found);
  for (const QObject *child : w.children()) {
    const auto *widget = qobject_cast<const QWidget *>(child);
    if (!widget || widget->isHidden() || widget->isWindow()) continue;
    WalkPainted(*widget, found);
  }
}

// A list whose items a client's own delegate draws: each painted text is
// measured against its item's rectangle.
void CheckPaintedItems(const QAbstractItemView &view, std::vector<std::string> &cut) {
  const QAbstractItemDelegate *delegate = view.itemDelegate();
  if (!delegate || TypeName(*delegate) == delegate->metaObject()->className()) return;
  QWidget &viewport = *view.viewport();
  if (viewport.size().isEmpty()) return;
  PaintLogDevice device(viewport);
  viewport.render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
  for (const auto &[text, drawn_before] : device.log.texts) {
    if (text.text.trimmed().isEmpty()) continue;
    const QModelIndex index = view.indexAt(text.box.center().toPoint());
    const QRectF cell = index.isValid() ? QRectF(view.visualRect(index)) : QRectF(viewport.rect());
    if (cell.adjusted(-0.5, -0.5, 0.5, 0.5).contains(text.box)) continue;
    cut.push_back(TypeName(*delegate) + " painted '" + text.text.toStdString() + "' at " +
                  std::to_string(int(std::floor(text.box.left()))) + ".." +
                  std::to_string(int(std::ceil(text.box.right()))) + " beyond its item " +
                  std::to_string(int(cell.left())) + ".." + std::to_string(int(cell.right())));
  }
}

void Check(const QWidget &w, std::vector<std::string> &cut) {
  CheckPainted(w, cut);
  if (auto *view = qobject_cast<const QAbstractItemView *>(&w)) CheckPaintedItems(*view, cut);
  if (auto *label = qobject_cast<const QLabel *>(&w)) CheckLabel(*label, cut);
  else if (auto *button = qobject_cast<const QAbstractButton *>(&w)) CheckButton(*button, cut);
  else if (auto *box = qobject_cast<const QGroupBox *>(&w)) CheckGroupBox(*box, cut);
  else if (auto *header = qobject_cast<const QHeaderView *>(&w)) CheckHeader(*header, cut);
}

void Walk(const QWidget &w, std::vector<std::string> &cut) {
  Check(w, cut);
  for (const QObject *child : w.children()) {
    const auto *widget = qobject_cast<const QWidget *>(child);
    // Hidden widgets show nothing; a window of its own is measured alone.
    if (!widget || widget->isHidden() || widget->isWindow()) continue;
    Walk(*widget, cut);
  }
}

// A label's text where it stands in root.
struct PlacedText {
  QString text;
  QRect box;
  int space = 0; // a space's width in the label's font
};

void CollectLabelTexts(const QWidget &root, const QWidget &w, std::vector<PlacedText> &out) {
  if (auto *label = qobject_cast<const QLabel *>(&w);
      label && !label->wordWrap() && !label->text().isEmpty() && !Qt::mightBeRichText(label->text())) {
    const QString text = ShownText(label->text());
    const int indent = std::max(label->indent(), 0);
    const QRect room = label->contentsRect().adjusted(label->margin() + indent, label->margin(), -label->margin(),
                                                      -label->margin());
    const QRect box = label->style()->itemTextRect(label->fontMetrics(), room, int(label->alignment()),
                                                   label->isEnabled(), text);
    out.push_back({text, QRect(label->mapTo(&root, box.topLeft()), box.size()),
                   label->fontMetrics().horizontalAdvance(' ')});
  }
  for (const QObject *child : w.children()) {
    const auto *widget = qobject_cast<const QWidget *>(child);
    if (!widget || widget->isHidden() || widget->isWindow()) continue;
    CollectLabelTexts(root, *widget, out);
  }
}

double Luminance(QColor c) {
  auto channel = [](double v) {
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double Ratio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

} // namespace

std::vector<std::string> CutTexts(const QWidget &root) {
  std::vector<std::string> cut;
  Walk(root, cut);
  return cut;
}

namespace {

// The item texts of view's top-level rows that their room cuts: the item's
// width as the view's delegate measures it against its rectangle, or only
// the part of it the viewport shows from side to side.
void CutItems(const QAbstractItemView &view, bool within_viewport, std::vector<std::string> &cut) {
  const QAbstractItemModel *model = view.model();
  if (!model) return;
  const QRect shown = view.viewport()->rect();
  for (int row = 0; row < model->rowCount(); ++row)
    for (int column = 0; column < model->columnCount(); ++column) {
      const QModelIndex index = model->index(row, column);
      const QString text = index.data(Qt::DisplayRole).toString();
      const QRect item = view.visualRect(index);
      if (text.isEmpty() || item.isEmpty()) continue; // a hidden row or column
      const int needs = view.sizeHintForIndex(index).width();
      // Rows below the view scroll into it.
      const int has = within_viewport
                          ? std::max(0, std::min(item.right(), shown.right()) - std::max(item.left(), shown.left()) + 1)
                          : item.width();
      if (needs > has)
        cut.push_back(TypeName(view) + " cell '" + text.toStdString() + "' needs " + std::to_string(needs) + ", has " +
                      std::to_string(has));
    }
}

} // namespace

std::vector<std::string> CutCells(const QAbstractItemView &view) {
  std::vector<std::string> cut;
  CutItems(view, true, cut);
  return cut;
}

std::vector<std::string> CutColumnTexts(const QWidget &root) {
  std::vector<std::string> cut;
  for (const QTreeView *view : root.findChildren<const QTreeView *>())
    if (view->isVisible() && view->window() == root.window()) CutItems(*view, false, cut);
  return cut;
}

std::vector<std::string> TouchingTexts(const QWidget &root) {
  std::vector<PlacedText> texts;
  CollectLabelTexts(root, root, texts);
  std::sort(texts.begin(), texts.end(), [](const PlacedText &a, const PlacedText &b) { return a.box.left() < b.box.left(); });
  std::vector<std::string> found;
  for (size_t i = 0; i < texts.size(); ++i)
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const PlacedText &left = texts[i], &right = texts[j];
      const bool one_line = left.box.top() < right.box.bottom() && right.box.top() < left.box.bottom();
      const int gap = right.box.left() - left.box.right() - 1;
      if (one_line && gap < left.space)
        found.push_back("'" + left.text.toStdString() + "' and '" + right.text.toStdString() + "' " +
                        std::to_string(gap) + " px apart");
    }
  WalkPainted(root, found);
  return found;
}

double ContrastRatio(const QImage &image, const QRect &area, QColor background) {
  const double ground = Luminance(background);
  double best = 1.0;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      best = std::max(best, Ratio(ground, Luminance(image.pixelColor(x, y))));
  return best;
}

} // namespace clienttest
