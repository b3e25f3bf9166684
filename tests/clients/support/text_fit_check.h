// Whether a window shows each of its texts whole: every visible label,
// button, check box, group title and list header of a widget tree, measured
// in its own font against the room it has.
#pragma once

#include <QColor>
#include <QRect>
#include <string>
#include <vector>

class QAbstractItemView;
class QImage;
class QWidget;

namespace clienttest {

// CutTexts: one line per visible text under root (root included) that is
// wider than its room: "<class> '<text>' needs N, has M" (labels, buttons,
// group titles, list headers (a heading the list's edge cuts among them
// when all the list's columns would fit in its window's width),
// each item a closed list offers, the text
// of an entry field the user cannot edit), or, for a word-wrapped label,
// taller: "... needs a height of N, has M". The texts a client's own
// widget paints are measured against their cells (the picture drawn under
// each): "<class> painted '<text>' at ... beyond its cell ...". Texts
// painted into a picture first are not measured here.
std::vector<std::string> CutTexts(const QWidget &root);

// CutCells: one line per item text of view (its top-level rows, every
// column) that the item's room in the viewport cuts: the item's width as
// the view's delegate measures it against the part of its rectangle the
// viewport shows from side to side, so a column too narrow for its text
// and one beside the viewport both count (rows below it scroll into it):
// "<class> cell 'text' needs N, has M".
std::vector<std::string> CutCells(const QAbstractItemView &view);

// CutColumnTexts: one line per item text of the shown column lists (tree
// views) under root that its column is too narrow for (the item's width as
// the list's delegate measures it): "<class> cell 'text' needs N, has M".
std::vector<std::string> CutColumnTexts(const QWidget &root);

// CutItemTexts: CutColumnTexts for every shown list, table and tree under
// root, and CutCells for those the user cannot scroll sideways.
std::vector<std::string> CutItemTexts(const QWidget &root);

// UnreadableTexts: one line per text under root that is drawn whole but
// that a user cannot read: a text a client's own widget (or item delegate)
// paints whose ink shows nothing over what lies under it, touches a line
// or edge nearer its colour than its ground, or contrasts less than 3:1
// with its ground; and a painted text, label or button drawn in a slanted
// face where an upright one was asked for (or the reverse).
std::vector<std::string> UnreadableTexts(const QWidget &root);

// TouchingTexts: one line per pair of shown one-line labels under root
// whose texts stand on one line with less than a space between them (or
// overlap), so that a user reads them as one: "'<left>' and '<right>' N px
// apart"; and one per pair of texts a client's own widget paints over each
// other: "<class> painted '<a>' over '<b>'".
std::vector<std::string> TouchingTexts(const QWidget &root);

// ContrastRatio: the contrast (1 to 21, as the WCAG formula gives it)
// between background and the pixel of area in image that stands out most
// from it.
double ContrastRatio(const QImage &image, const QRect &area, QColor background);

} // namespace clienttest
