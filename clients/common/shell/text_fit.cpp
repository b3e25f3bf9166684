/*
 * Measures texts in the font they are drawn with, then widens widgets to hold them or shrinks
 * fonts to fit a given space. The widget helpers compare the needed width with the present one or
 * a minimum and take the larger. The painting helpers build on InkFontToFit: DrawTextInk uses it
 * to choose a size and place the glyphs, and DrawTextInkPair and DrawCellLines divide their room
 * and call DrawTextInk for each part.
 */
#include "clients/common/shell/text_fit.h"

#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <algorithm>

#include "clients/common/engine/raid_arithmetic.h"

namespace common {
namespace {

// The floor that ends both shrinking loops: at this size the font is returned even if the text
// still does not fit.
constexpr int kSmallestPixels = 6;

} // namespace

// Skips an '&' that has a character after it and copies that character unseen, so "A&&B&" gives
// "A&B&": the last '&' has nothing to mark and stays.
QString ShownText(const QString &text) {
  QString shown;
  shown.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

int TextWidth(const QFont &font, const QString &text, int minimum) {
  return std::max(minimum, QFontMetrics(font).horizontalAdvance(ShownText(text)));
}

void PlaceLabel(QLabel &label, int x, int y, int minimum_width, int height) {
  const QMargins m = label.contentsMargins();
  // The label's margin lies on both sides of the text, hence twice; a text of 80 with a margin of
  // 2 and no contents margins needs 84.
  const int needed = TextWidth(label.font(), label.text()) + 2 * label.margin() + m.left() + m.right();
  label.setGeometry(x, y, std::max(minimum_width, needed), height);
}

void FitColumnsToHeaders(QTreeView &view) {
  QHeaderView *header = view.header();
  for (int column = 0; column < header->count(); ++column) {
    const int needed = header->sectionSizeHint(column);
    if (view.columnWidth(column) < needed) view.setColumnWidth(column, needed);
  }
}

void FitColumnsToContents(QTreeView &view) {
  FitColumnsToHeaders(view);
  for (int column = 0; column < view.header()->count(); ++column) {
    // QTreeView makes sizeHintForColumn protected while its base class has it public; the call
    // through the base still runs the tree's own version.
    const int needed = static_cast<const QAbstractItemView &>(view).sizeHintForColumn(column);
    if (view.columnWidth(column) < needed) view.setColumnWidth(column, needed);
  }
}

void FitColumnToText(QTreeView &view, int column, const QString &widest) {
  // As the list's own items measure a text: the style's item with its
  // margins.
  QStyleOptionViewItem option;
  option.initFrom(&view);
  option.font = view.font();
  option.fontMetrics = view.fontMetrics();
  option.widget = &view;
  // Without this flag the style leaves the text out of the size.
  option.features = QStyleOptionViewItem::HasDisplay;
  option.text = widest;
  option.textElideMode = view.textElideMode();
  const int needed = view.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &view).width();
  if (view.columnWidth(column) < needed) view.setColumnWidth(column, needed);
}

void FitComboToTexts(QComboBox &combo, const QStringList &texts) {
  // The frame and arrow besides the field, measured on a box of a set
  // width (the box may not be laid out yet); the label stands a pixel in
  // from each side of the field.
  constexpr int kMeasuredWidth = 1000;
  QStyleOptionComboBox option;
  option.initFrom(&combo);
  // Style options that change how much of the box the edit field gets, so they must match the real
  // combo.
  option.editable = combo.isEditable();
  option.frame = combo.hasFrame();
  option.rect.setWidth(kMeasuredWidth);
  const QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
  int widest = 0;
  for (const QString &text : texts) widest = std::max(widest, combo.fontMetrics().horizontalAdvance(text));
  // If the field comes out 970 wide, frame and arrow take 30, and a widest text of 80 needs 80 + 2
  // + 30 = 112.
  const int needed = widest + 2 + (kMeasuredWidth - field.width());
  if (combo.minimumWidth() < needed) combo.setMinimumWidth(needed);
}

// The loop reads the first character of each name, so it relies on RaidLevelName giving an empty
// string, not null, for the code after the last.
void FitComboToRaidLevels(QComboBox &combo) {
  QStringList names;
  // The names run from code 0 to the first code without one.
  for (int code = 0; *RaidLevelName(code); ++code) names << RaidLevelName(code);
  FitComboToTexts(combo, names);
}

// Adds up the columns as they are now, so call it after the columns have been fitted. Room for the
// scroll bar is counted whether or not one shows.
void ShowAllColumns(QTreeView &view) {
  int width = 2 * view.frameWidth() + view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view);
  for (int column = 0; column < view.header()->count(); ++column) width += view.columnWidth(column);
  view.setMinimumWidth(width);
}

QFont FontToFit(QFont font, const QString &text, QSize box) {
  // A font set in points reports a pixel size of -1; the size really in use is needed to count
  // down from.
  if (font.pixelSize() <= 0) font.setPixelSize(QFontInfo(font).pixelSize());
  for (;;) {
    const QFontMetrics m(font);
    if (font.pixelSize() <= kSmallestPixels || (m.horizontalAdvance(text) <= box.width() && m.height() <= box.height()))
      return font;
    font.setPixelSize(font.pixelSize() - 1);
  }
}

QFont InkFontToFit(QFont font, const QString &text, QSize box) {
  if (font.pixelSize() <= 0) font.setPixelSize(QFontInfo(font).pixelSize());
  for (;;) {
    // Only the drawn glyphs count here, so digits, which have no descenders, can keep a larger
    // size than in FontToFit.
    const QRect ink = QFontMetrics(font).tightBoundingRect(text);
    if (font.pixelSize() <= kSmallestPixels || (ink.width() <= box.width() && ink.height() <= box.height()))
      return font;
    font.setPixelSize(font.pixelSize() - 1);
  }
}

QRect DrawTextInk(QPainter &painter, const QRect &room, Qt::Alignment alignment, const QString &text,
                  const QColor &ground) {
  if (text.isEmpty()) return {};
  const QFont before = painter.font();
  const QFont font = InkFontToFit(before, text, room.size());
  // The ink's box from the pen's start on the base line.
  const QRect ink = QFontMetrics(font).tightBoundingRect(text);
  // The pen's start is moved back by the ink's own offset. Likewise for y: ink.top() is negative
  // above the base line, so a room top of 10 and an ink top of -9 put the base line at 19.
  int x = room.left() - ink.left();
  if (alignment & Qt::AlignRight) x = room.right() - ink.right();
  else if (alignment & Qt::AlignHCenter) x = room.left() + (room.width() - ink.width()) / 2 - ink.left();
  int y = room.top() - ink.top();
  if (alignment & Qt::AlignBottom) y = room.bottom() - ink.bottom();
  else if (alignment & Qt::AlignVCenter) y = room.top() + (room.height() - ink.height()) / 2 - ink.top();
  const QRect drawn = ink.translated(x, y);
  if (ground.isValid()) painter.fillRect(drawn.adjusted(-1, -1, 1, 1), ground);
  painter.setFont(font);
  painter.drawText(QPoint(x, y), text);
  // The caller's font is put back, so a size shrunk for this text does not carry over to the next
  // one.
  painter.setFont(before);
  return drawn;
}

void DrawTextInkPair(QPainter &painter, const QRect &room, const QString &left, const QString &right, int right_from,
                     const QColor &ground) {
  constexpr int kGap = 3;
  const QRect drawn = DrawTextInk(painter, room, Qt::AlignLeft | Qt::AlignVCenter, left, ground);
  // Left is drawn first because its ink decides this. In a room from 0 to 99, left ink ending at
  // 39 gives 39 + 1 + 3 = 43, unless right_from is larger, and right gets the 57 pixels from 43 to
  // 99.
  const int from = std::max({room.left(), right_from, drawn.isEmpty() ? room.left() : drawn.right() + 1 + kGap});
  DrawTextInk(painter, QRect(from, room.top(), room.right() + 1 - from, room.height()),
              Qt::AlignRight | Qt::AlignVCenter, right, ground);
}

void DrawCellLines(QPainter &painter, const QRect &room, const QString &top, const QString &bottom,
                   Qt::Alignment horizontal) {
  // A pixel of ground between the two lines.
  const int half = (room.height() - 1) / 2;
  DrawTextInk(painter, QRect(room.left(), room.top(), room.width(), half), horizontal | Qt::AlignTop, top);
  DrawTextInk(painter, QRect(room.left(), room.bottom() - half + 1, room.width(), half), horizontal | Qt::AlignBottom,
              bottom);
}

} // namespace common
