// The texts a client's own widget or item delegate paints, measured in the
// picture it draws: each against its cell, against the other texts, and
// against what lies under its ink. The public checks (text_fit_check.h)
// walk windows with these.
#pragma once

#include <QObject>
#include <string>
#include <vector>

class QAbstractItemView;
class QFontInfo;
class QWidget;

namespace clienttest {

// TypeName: the object's own class (the clients' classes carry no
// meta-object of their own), without its namespace.
std::string TypeName(const QObject &o);

// SlantedFace: face is drawn slanted (italic or oblique); the style name
// tells where Qt reports a slanted face it picked for a light weight as
// upright.
bool SlantedFace(const QFontInfo &face);

// PaintsItself: w is one of the clients' own classes (not one of Qt's), so
// it may paint texts itself.
bool PaintsItself(const QWidget &w);

// PaintedBeyondCells: each text w paints that leaves its cell (the last
// picture drawn under the middle of the text before it, or the widget when
// it lies on none): "<class> painted '<text>' at ... beyond its cell ...".
void PaintedBeyondCells(const QWidget &w, std::vector<std::string> &found);

// PaintedBeyondItems: each text a client's own delegate paints in view
// that leaves its item's rectangle.
void PaintedBeyondItems(const QAbstractItemView &view, std::vector<std::string> &found);

// PaintedOverEachOther: texts w paints that cover each other.
void PaintedOverEachOther(const QWidget &w, std::vector<std::string> &found);

// UnreadablePainted: each text w paints (w its own class, the viewport of a
// scrolled view of its own class, or the viewport of a list with a delegate
// of the clients') that a user cannot read whole:
// ink that shows no difference from what lies under it (the same colour, or
// drawn over afterwards), ink that touches a line or edge nearer its own
// colour than its ground, ink that contrasts too little with its ground
// (its colour less than 3:1 against its ground; a disabled control's
// greyed texts excepted), or a face drawn slanted where an upright one was asked
// for.
void UnreadablePainted(const QWidget &w, std::vector<std::string> &found);

} // namespace clienttest
