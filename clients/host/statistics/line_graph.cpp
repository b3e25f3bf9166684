#include "clients/host/statistics/line_graph.h"

#include <algorithm>

namespace host {

void LineGraphGeometry::Layout(int charWidth, int charHeight, int width, int height, int labelWidth) {
  yOrigin = height - charHeight;
  // A whole text line (and the frame's pixel) above the plot: the top
  // label "100" stands above its line, and the start time and the pause
  // marks' times have their row there, whatever the font's height.
  plotHeight = std::max(1, yOrigin - charHeight - 1);
  xOrigin = std::max(4 * charWidth, labelWidth + 2);
  plotWidth = std::max(1, width - xOrigin);
  xStep = std::max(1, plotWidth / kDivisions);
  yStep = std::max(1, plotHeight / kYLines);
}

int LineGraphGeometry::LabelEvery(int step, int room) {
  if (step <= 0) return 1;
  return std::max(1, (room + step - 1) / step);
}

void LineGraphGeometry::Init(int charWidth, int charHeight, int width, int height, StatTimeline &t, int labelWidth) {
  Layout(charWidth, charHeight, width, height, labelWidth);
  t.Allocate(uint32_t(plotWidth));
  t.ticksPerStep = 500;
}

void LineGraphGeometry::FitScale(StatTimeline &t) {
  ticksPerPixel = std::max<int>(1, int((t.ticksPerStep + uint32_t(xStep) - 1) / uint32_t(xStep)));
  t.ticksPerStep = uint32_t(ticksPerPixel) * uint32_t(xStep);
}

void LineGraphGeometry::AllocateSamples(StatTimeline &t) {
  FitScale(t);
  t.Allocate(uint32_t(plotWidth));
}

void LineGraphGeometry::ResizeSamples(StatTimeline &t) {
  FitScale(t);
  t.Resize(uint32_t(plotWidth));
}

void LineGraphGeometry::AdaptSamplePeriod(StatTimeline &t) const {
  if (t.traceInterval == 0 || t.samplePeriod == 0) return; // nothing to divide by
  const uint32_t n = t.ticksPerStep / t.traceInterval;
  if (n > uint32_t(xStep)) {
    const uint32_t k = (t.ticksPerStep / uint32_t(xStep) + 1) / t.samplePeriod + 1;
    t.samplePeriod = uint16_t(t.samplePeriod * k);
  } else {
    t.samplePeriod = t.traceInterval;
  }
}

int LineGraphGeometry::Scroll(StatTimeline &t, ScrollCode code, int thumb, int position) const {
  int delta = 0;
  switch (code) {
  case ScrollCode::LineLeft: delta = -t.scrollStep; break;
  case ScrollCode::LineRight: delta = t.scrollStep; break;
  case ScrollCode::PageLeft: delta = -t.scrollStepPixels; break;
  case ScrollCode::PageRight: delta = t.scrollStepPixels; break;
  case ScrollCode::Thumb: delta = thumb - position; break;
  case ScrollCode::Other: break;
  }
  if (delta == 0) return 0;
  const int mode = delta < 0 ? 3 : 2;
  const int wanted = position + delta;
  if (wanted >= t.scrollRange) {
    delta = t.scrollRange - position;
    if (delta < 0) delta = t.scrollStep;
  } else if (wanted <= 0) {
    delta = -position;
    if (delta > 0) delta = -t.scrollStep;
  }
  if (delta == 0) return 0;
  // Signed: a window near the start of the trace is never put before it.
  const int64_t span = int64_t(kSpanSteps) * t.ticksPerStep;
  int64_t start = int64_t(t.windowStart) + int64_t(delta) * t.ticksPerStep;
  if (start + span > int64_t(t.lastTime)) start = int64_t(t.lastTime) - span - kMargin;
  start = std::max<int64_t>(start, t.firstTime);
  int64_t end = start + span;
  if (end > int64_t(t.lastTime)) end = std::max<int64_t>(int64_t(t.lastTime) - kMargin, start);
  t.windowStart = uint32_t(start);
  t.windowEnd = uint32_t(end);
  return mode;
}

std::vector<int> LineGraphGeometry::PointXs(const StatTimeline &t) const {
  std::vector<int> xs;
  if (t.items.empty() || t.times.empty()) return xs;
  const int32_t first = std::clamp<int32_t>(t.firstShown, 0, int32_t(t.times.size()) - 1);
  const int32_t last = std::clamp<int32_t>(t.lastShown, first, int32_t(t.times.size()) - 1);
  const StatItem &lead = *t.items[0];
  const uint32_t step = std::max<uint32_t>(t.ticksPerStep, 1);
  int64_t reference = t.times[size_t(first)];
  int base = xOrigin;
  xs.push_back(xOrigin);
  for (int32_t j = first + 1; j <= last; ++j) {
    const bool noValue = size_t(j) < lead.samples.size() && lead.samples[size_t(j)] == kNoValue;
    if (noValue) {
      // A pause takes no width: the point repeats the x before it, and the
      // line goes on from the time this sample was taken, when the trace
      // resumed (a gap's resume time). A later gap's time would move the
      // following points back.
      const int x = xs.back();
      xs.push_back(x);
      base = x;
      reference = t.times[size_t(j)];
      continue;
    }
    const int64_t dx = (int64_t(t.times[size_t(j)]) - reference) * xStep / int64_t(step);
    xs.push_back(int(base + dx));
  }
  return xs;
}

int LineGraphGeometry::PointY(uint32_t sample, float yUnit, int32_t yOffset) const {
  const double unit = yUnit > 0 ? yUnit : 1.0;
  return int(yOrigin - yStep * (double(sample) - yOffset) / unit / 10.0);
}

} // namespace host
