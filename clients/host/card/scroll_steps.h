// Scroll-bar arithmetic the host client's drawn windows share: the codes a
// scroll bar sends and the next position, clamped to the bar's range.
#pragma once

class QScrollBar;

namespace host {

enum class ScrollCode { LineUp, LineDown, PageUp, PageDown, Thumb, Other };

// ScrollCodeOf: the code of a Qt slider action (QAbstractSlider::SliderAction).
ScrollCode ScrollCodeOf(int slider_action);

// NextScrollPosition: position moved by one line (1), one page (page) or
// to thumb; Other leaves it. The result stays in 0 to maximum (0 when the
// maximum is below 0).
int NextScrollPosition(ScrollCode code, int position, int page, int thumb, int maximum);

// ShowScrollRange: a bar with the range 0 to maximum at position, shown
// and enabled when maximum > 0, else hidden and disabled.
void ShowScrollRange(QScrollBar &bar, int maximum, int position);

} // namespace host
