// Sizes that follow the text they hold: a window's labels, list columns and
// painted captions are measured in the font they are drawn with
// (QFontMetrics), so no text is cut whatever face the desktop supplies.
// The layouts keep their own minimum (a number of average character
// widths); these only ever widen.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QPainter;
class QTreeView;

namespace common {

// ShownText: text as drawn: a single '&' marks the mnemonic and is not
// shown, "&&" shows one ampersand.
QString ShownText(const QString &text);

// TextWidth: the width text needs on one line in font ('&' marks a
// mnemonic, "&&" an ampersand), at least minimum.
int TextWidth(const QFont &font, const QString &text, int minimum = 0);

// PlaceLabel: puts label at (x, y) with height, as wide as its text in its
// own font needs and at least minimum_width.
void PlaceLabel(QLabel &label, int x, int y, int minimum_width, int height);

// FitColumnsToHeaders: widens every column of view whose header text would
// be cut; wider columns stay as they are.
void FitColumnsToHeaders(QTreeView &view);

// FitColumnsToContents: widens every column of view whose header or item
// texts would be cut; wider columns stay as they are.
void FitColumnsToContents(QTreeView &view);

// FitColumnToText: column of view at least as wide as an item showing
// widest needs (its text between the item's margins).
void FitColumnToText(QTreeView &view, int column, const QString &widest);

// FitComboToTexts: combo at least as wide as its closed field needs to
// show each of texts whole (its frame and arrow besides); a wider minimum
// stays.
void FitComboToTexts(QComboBox &combo, const QStringList &texts);

// FitComboToRaidLevels: FitComboToTexts with every RAID level name, so a
// level list shows whichever level it comes to offer whole.
void FitComboToRaidLevels(QComboBox &combo);

// ShowAllColumns: a minimum width for view that shows all its columns side
// by side beside a vertical scroll bar.
void ShowAllColumns(QTreeView &view);

// FontToFit: font, made smaller pixel by pixel (down to 6 pixels) until
// text fits in box on one line.
QFont FontToFit(QFont font, const QString &text, QSize box);

// InkFontToFit: font, made smaller pixel by pixel (down to 6 pixels) until
// the ink of text (what its glyphs draw, not the font's line) fits box.
QFont InkFontToFit(QFont font, const QString &text, QSize box);

// DrawTextInk: text on one line with its ink inside room, placed there by
// alignment (left, right or centred; top, bottom or centred), in painter's
// face or, where that would not fit room, the largest smaller one that
// does. A picture's lines around room stay clear of the text whatever face
// the desktop supplies: the room is where ink may go. A valid ground is
// laid under the ink first, a pixel wider all round, so that lines drawn
// across the room do not run through the text. Returns the ink's box
// (empty for an empty text).
QRect DrawTextInk(QPainter &painter, const QRect &room, Qt::Alignment alignment, const QString &text,
                  const QColor &ground = QColor());

// DrawTextInkPair: left's ink at the left of room and right's at its
// right, both vertically centred, each as DrawTextInk draws it; right's
// room starts at right_from, or further right where left's ink reaches
// there (a gap of a few pixels between them).
void DrawTextInkPair(QPainter &painter, const QRect &room, const QString &left, const QString &right, int right_from,
                     const QColor &ground = QColor());

// DrawCellLines: top and bottom in room, right-aligned (or as horizontal
// says), top's ink at its top and bottom's at its bottom, each in
// painter's face or, where that would not fit half the room (a size of
// five digits and more), the largest smaller one that does.
void DrawCellLines(QPainter &painter, const QRect &room, const QString &top, const QString &bottom,
                   Qt::Alignment horizontal = Qt::AlignRight);

} // namespace common
