#include "tests/clients/support/text_fit_check.h"

#include "clients/common/shell/text_fit.h"
#include "tests/clients/support/painted_text_check.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <functional>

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

// A word-wrapped label: the lines its width breaks the text into against
// its height.
void CheckWrappedLabel(const QLabel &label, std::vector<std::string> &cut) {
  const int needs = label.heightForWidth(label.width());
  if (needs > label.height())
    cut.push_back(std::string(label.metaObject()->className()) + " '" + label.text().toStdString() +
                  "' needs a height of " + std::to_string(needs) + ", has " + std::to_string(label.height()));
}

void CheckLabel(const QLabel &label, std::vector<std::string> &cut) {
  if (label.text().isEmpty()) return;
  if (label.wordWrap()) return CheckWrappedLabel(label, cut);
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

// Each heading against its section, and against the part of it the
// header shows: a list whose columns all fit in its window's width shows
// them all, so a section that the list's edge cuts shows a cut heading. A
// list wider than its window scrolls sideways, and the heading its edge
// cuts is scrolled to, as is one wholly beyond the edge.
void CheckHeader(const QHeaderView &header, std::vector<std::string> &cut) {
  if (!header.model()) return;
  const bool across = header.orientation() == Qt::Horizontal;
  const int shown = across ? header.viewport()->width() : header.viewport()->height();
  const int room = across ? header.window()->width() : header.window()->height();
  const bool scrolls = header.length() > room;
  for (int section = 0; section < header.count(); ++section) {
    if (header.isSectionHidden(section)) continue;
    const QString text = header.model()->headerData(section, header.orientation()).toString();
    if (text.isEmpty()) continue;
    const int needs = header.sectionSizeHint(section);
    const int start = header.sectionViewportPosition(section), size = header.sectionSize(section);
    const int visible = std::min(start + size, shown) - std::max(start, 0);
    const int has = visible > 0 && !scrolls ? std::min(size, visible) : size;
    if (needs > has) cut.push_back(Cut(header, text, needs, has));
  }
}

// A closed list shows its current text in its field (the style leaves a
// pixel each side), after its icon; each item it offers shows there once
// chosen.
void CheckComboBox(const QComboBox &combo, std::vector<std::string> &cut) {
  if (combo.isEditable()) return;
  QStyleOptionComboBox option;
  option.initFrom(&combo);
  option.editable = false;
  option.iconSize = combo.iconSize();
  const QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
  for (int i = 0; i < combo.count(); ++i) {
    const QString text = combo.itemText(i);
    if (text.isEmpty()) continue;
    int has = field.width() - 2;
    if (!combo.itemIcon(i).isNull()) has -= option.iconSize.width() + 4;
    const int needs = combo.fontMetrics().horizontalAdvance(text);
    if (needs > has) cut.push_back(Cut(combo, text, needs, has));
  }
}

// An entry field the program filled: its text against the field's room
// (two pixels each side inside the frame and the text margins). A field
// the user edits scrolls its text; one that only shows does not.
void CheckLineEdit(const QLineEdit &edit, std::vector<std::string> &cut) {
  if (!edit.isReadOnly() && edit.isEnabled()) return;
  const QString text = edit.displayText();
  if (text.isEmpty()) return;
  QStyleOptionFrame option;
  option.initFrom(&edit);
  option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
  const QRect room =
      edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit).marginsRemoved(edit.textMargins());
  const int has = room.width() - 2 * 2;
  const int needs = edit.fontMetrics().horizontalAdvance(text);
  if (needs > has) cut.push_back(Cut(edit, text, needs, has));
}

void Check(const QWidget &w, std::vector<std::string> &cut) {
  PaintedBeyondCells(w, cut);
  if (auto *view = qobject_cast<const QAbstractItemView *>(&w)) PaintedBeyondItems(*view, cut);
  if (auto *label = qobject_cast<const QLabel *>(&w)) CheckLabel(*label, cut);
  else if (auto *button = qobject_cast<const QAbstractButton *>(&w)) CheckButton(*button, cut);
  else if (auto *box = qobject_cast<const QGroupBox *>(&w)) CheckGroupBox(*box, cut);
  else if (auto *header = qobject_cast<const QHeaderView *>(&w)) CheckHeader(*header, cut);
  else if (auto *combo = qobject_cast<const QComboBox *>(&w)) CheckComboBox(*combo, cut);
  else if (auto *edit = qobject_cast<const QLineEdit *>(&w)) CheckLineEdit(*edit, cut);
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

void WalkPainted(const QWidget &w, std::vector<std::string> &found) {
  PaintedOverEachOther(w, found);
  for (const QObject *child : w.children()) {
    const auto *widget = qobject_cast<const QWidget *>(child);
    if (!widget || widget->isHidden() || widget->isWindow()) continue;
    WalkPainted(*widget, found);
  }
}

// Each shown widget under w (w included) that its window shows.
void WalkShown(const QWidget &w, const std::function<void(const QWidget &)> &visit) {
  visit(w);
  for (const QObject *child : w.children()) {
    const auto *widget = qobject_cast<const QWidget *>(child);
    if (!widget || widget->isHidden() || widget->isWindow()) continue;
    WalkShown(*widget, visit);
  }
}

// A face drawn slanted (or upright) where the widget's font asks otherwise:
// a desktop without the weight asked for may offer an oblique face.
void CheckFace(const QWidget &w, std::vector<std::string> &found) {
  const QFontInfo face = w.fontInfo();
  if (SlantedFace(face) != (w.font().style() != QFont::StyleNormal))
    found.push_back(std::string(w.metaObject()->className()) + " '" + w.objectName().toStdString() + "' in " +
                    face.family().toStdString() + " " + face.styleName().toStdString() + ", not as asked");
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

// The item texts of view's shown rows (a tree's open branches included)
// that their room cuts: the item's width as the view's delegate measures it
// against its rectangle, or only the part of it the viewport shows from
// side to side.
void CutItemsUnder(const QAbstractItemView &view, const QModelIndex &parent, bool within_viewport,
                   std::vector<std::string> &cut) {
  const QAbstractItemModel &model = *view.model();
  const QRect shown = view.viewport()->rect();
  const auto *tree = qobject_cast<const QTreeView *>(&view);
  for (int row = 0; row < model.rowCount(parent); ++row)
    for (int column = 0; column < model.columnCount(parent); ++column) {
      const QModelIndex index = model.index(row, column, parent);
      if (column == 0 && tree && tree->isExpanded(index)) CutItemsUnder(view, index, within_viewport, cut);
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

void CutItems(const QAbstractItemView &view, bool within_viewport, std::vector<std::string> &cut) {
  if (view.model()) CutItemsUnder(view, view.rootIndex(), within_viewport, cut);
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

std::vector<std::string> CutItemTexts(const QWidget &root) {
  std::vector<std::string> cut;
  WalkShown(root, [&](const QWidget &w) {
    auto *view = qobject_cast<const QAbstractItemView *>(&w);
    // A list the user cannot scroll sideways shows only what its viewport holds.
    if (view) CutItems(*view, view->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff, cut);
  });
  return cut;
}

std::vector<std::string> UnreadableTexts(const QWidget &root) {
  std::vector<std::string> found;
  WalkShown(root, [&](const QWidget &w) {
    UnreadablePainted(w, found);
    if (qobject_cast<const QLabel *>(&w) || qobject_cast<const QAbstractButton *>(&w) ||
        qobject_cast<const QGroupBox *>(&w))
      CheckFace(w, found);
  });
  return found;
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
