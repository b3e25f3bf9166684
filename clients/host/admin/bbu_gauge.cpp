/*
 * Works out the dials' geometry, values and time texts from the arguments alone, with no widgets
 * and no shared state.
 */
#include "clients/host/admin/bbu_gauge.h"

#include <cmath>
#include <cstdio>

namespace host {
namespace {
// Degrees to radians as the dial has always turned them.
constexpr double kRadiansPerDegree = 6.283058 / 360;
constexpr int kCentreRise = 8;
} // namespace

// Screen y grows downward, so the sine is subtracted. For 200 x 110 and value 25, the centre is
// (100, 102), the length 66, the angle 135 degrees and the tip (53, 55).
GaugeNeedle GaugeNeedleFor(int width, int height, int value) {
  GaugeNeedle n;
  n.x0 = width / 2;
  n.y0 = height - kCentreRise;
  const int length = width / 3;
  const double angle = (180.0 - value * 180.0 / 100.0) * kRadiansPerDegree;
  n.x1 = n.x0 + int(std::lround(length * std::cos(angle)));
  n.y1 = n.y0 - int(std::lround(length * std::sin(angle)));
  return n;
}

std::array<GaugeLabel, 5> GaugeLabels(int height) {
  return {{{0, 8, height - 20}, {25, 40, height - 70}, {50, 95, 10}, {75, 155, height - 70}, {100, 177, height - 20}}};
}

int PowerGaugeValue(uint32_t minutes) { return int(minutes / 60 + (minutes % 60 != 0 ? 1 : 0)); }

std::string HoursMinutesText(uint32_t minutes) {
  char text[32];
  std::snprintf(text, sizeof text, "%u:%u", minutes / 60, minutes % 60);
  return text;
}

} // namespace host
