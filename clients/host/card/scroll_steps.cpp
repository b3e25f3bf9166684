/*
 * Turns Qt slider actions into scroll codes, works out the clamped next position and fits a bar to
 * its range.
 */
#include "clients/host/card/scroll_steps.h"

#include <QAbstractSlider>
#include <QScrollBar>
#include <algorithm>

namespace host {

ScrollCode ScrollCodeOf(int slider_action) {
  switch (slider_action) {
  case QAbstractSlider::SliderSingleStepSub: return ScrollCode::LineUp;
  case QAbstractSlider::SliderSingleStepAdd: return ScrollCode::LineDown;
  case QAbstractSlider::SliderPageStepSub: return ScrollCode::PageUp;
  case QAbstractSlider::SliderPageStepAdd: return ScrollCode::PageDown;
  case QAbstractSlider::SliderMove: return ScrollCode::Thumb;
  // Jumps to either end and no action land here and leave the position alone.
  default: return ScrollCode::Other;
  }
}

int NextScrollPosition(ScrollCode code, int position, int page, int thumb, int maximum) {
  int next = position;
  switch (code) {
  case ScrollCode::LineUp: next = position - 1; break;
  case ScrollCode::LineDown: next = position + 1; break;
  case ScrollCode::PageUp: next = position - page; break;
  case ScrollCode::PageDown: next = position + page; break;
  case ScrollCode::Thumb: next = thumb; break;
  case ScrollCode::Other: break;
  }
  // std::clamp needs an upper bound not below the lower one, hence the inner max. Page down from 5
  // by 3 with maximum 6 gives 8, cut to 6.
  return std::clamp(next, 0, std::max(maximum, 0));
}

void ShowScrollRange(QScrollBar &bar, int maximum, int position) {
  const bool needed = maximum > 0;
  // The range goes first, because setValue clamps to the range in force.
  bar.setRange(0, std::max(maximum, 0));
  bar.setValue(position);
  bar.setEnabled(needed);
  bar.setVisible(needed);
}

} // namespace host
