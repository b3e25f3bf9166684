// The small owner-drawn pieces both clients share: the state box (the
// square state light of controller entries, summary plates and the
// Enclosure button) and the 3-D frame around items.
#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace common {

// DrawStateBox: states 0 green, 1 a yellow disc, 4 empty, anything else a
// red cross, on a light grey ground inside a sunken frame one pixel wider
// and higher. The box is made square on the device from the rectangle's
// left, top and height (its width follows the device's horizontal and
// vertical resolution). Returns the box drawn, frame included.
QRect DrawStateBox(QPainter &painter, const QRect &rect, int state);

// DrawFrame3d: a raised or sunken frame on r's edges.
void DrawFrame3d(QPainter &painter, QRect r, QColor top_left, QColor bottom_right);

} // namespace common
