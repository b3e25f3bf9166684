// The Line Graph page's arithmetic, apart from drawing: the graph
// control's layout from its font and size, the sample arrays it needs,
// the sample period it adapts to its divisions, the horizontal scroll over
// the history, and where the points of the shown samples lie.
#pragma once

#include <cstdint>
#include <vector>

#include "clients/host/statistics/stat_timeline.h"

namespace host {

class LineGraphGeometry {
public:
  static constexpr int kDivisions = 25;  // X divisions drawn
  static constexpr int kYLines = 10;     // Y lines, 10 % each
  static constexpr int kSpanSteps = 27;  // a scrolled window: two divisions more than drawn
  static constexpr uint32_t kMargin = 100; // a scrolled window ends one second before the last sample

  int xOrigin = 0, yOrigin = 0, plotWidth = 0, plotHeight = 0, xStep = 1, yStep = 1;
  int ticksPerPixel = 1;

  // Labels of lines step pixels apart that each need room pixels: every
  // how many lines one is labelled, so that no two touch (at least 1).
  static int LabelEvery(int step, int room);

  // From the font's average character width and height and the client
  // size, with a text line kept above the plot for the labels there; the
  // timeline gets plotWidth sample slots at 5 s a division.
  // The X origin leaves room for the widest Y label ("100") and 2 pixels
  // (labelWidth, 0 for none).
  void Init(int charWidth, int charHeight, int width, int height, StatTimeline &t, int labelWidth = 0);
  // The pixel layout alone (origins, plot size, steps), for a control
  // that changed its size.
  void Layout(int charWidth, int charHeight, int width, int height, int labelWidth = 0);
  // ticksPerPixel = ceil(ticksPerStep / xStep) (at least 1) and
  // ticksPerStep made a multiple of xStep; every item gets plotWidth
  // zeroed samples and is reset.
  void AllocateSamples(StatTimeline &t);
  // The same for a control that changed its size: the slots follow the
  // plot's width, the stored samples (the newest that fit) and the items'
  // figures and Y scaling stay.
  void ResizeSamples(StatTimeline &t);
  // Never more samples a division than its pixels: the sample period grows
  // by a whole factor while the trace interval would put more there; else
  // it is the trace interval. An interval or period of 0 leaves it.
  void AdaptSamplePeriod(StatTimeline &t) const;

  // One horizontal scroll of the past: delta by the code (line, page,
  // thumb), the window moved by that many divisions and kept inside
  // firstTime..lastTime - 100 (signed: never before firstTime). Returns the
  // replay mode (3 backwards, 2 forwards), or 0 when nothing moves.
  enum class ScrollCode { LineLeft, LineRight, PageLeft, PageRight, Thumb, Other };
  int Scroll(StatTimeline &t, ScrollCode code, int thumb, int position) const;

  // The x of each shown sample from firstShown to lastShown: pauses take no
  // width (a sample without a value stays at the x before it, and the time
  // after it counts from that sample's own time, when the trace resumed).
  std::vector<int> PointXs(const StatTimeline &t) const;
  // The y of a sample value for an item's Y unit and offset.
  int PointY(uint32_t sample, float yUnit, int32_t yOffset) const;

private:
  // ticksPerPixel and ticksPerStep for the divisions' width.
  void FitScale(StatTimeline &t);
};

} // namespace host
