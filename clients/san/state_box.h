// DrawStateBox: the square state light that the controller combo, the
// Global Status view's class plates and other windows draw.
#pragma once

#include <QRect>

class QPainter;

namespace san {

// States: 0 green, 1 a yellow disc, 4 empty, anything else a red cross.
// The box is made square from the rectangle's left, top and height, on a
// light grey ground inside a sunken frame one pixel wider and higher.
void DrawStateBox(QPainter &painter, const QRect &rect, int state);

} // namespace san
