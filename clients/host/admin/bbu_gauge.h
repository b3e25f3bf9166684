// The battery gauges of the old-interface "Intelligent Battery Backup
// Unit" dialog (624), without widgets: where a dial's labels and needle
// go, and the values the dialog opens with.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace host {

// A dial's needle from its centre (width / 2, height - 8), width / 3 long,
// at 180 - value x 180 / 100 degrees counter-clockwise from the right.
struct GaugeNeedle {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
GaugeNeedle GaugeNeedleFor(int width, int height, int value);
// The top-left corners of the 20 x 20 boxes of the labels 0, 25, 50, 75, 100.
struct GaugeLabel {
  int value = 0, left = 0, top = 0;
};
std::array<GaugeLabel, 5> GaugeLabels(int height);
// The power-time dial's value: the current power in hours, rounded up.
int PowerGaugeValue(uint32_t minutes);
// The "Current:" and "Max:" texts: "%d:%d" of hours and minutes.
std::string HoursMinutesText(uint32_t minutes);

} // namespace host
