/*
 * Formats a version record's numbers and date into short fixed-layout texts.
 */
#include "driver/version.h"

#include <cstdio>

namespace kiv {

std::string format_version_text(const proto::DriverVersion &v) {
  char buf[32];
  snprintf(buf, sizeof buf, " %d.%02d-%02d", v.major, v.minor, v.build);
  return buf;
}

std::string format_date_text(const proto::DriverVersion &v) {
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  // Each name takes three letters: month 3 starts at offset 6, giving "Mar".
  std::string month = v.month >= 1 && v.month <= 12 ? std::string(kMonths + 3 * (v.month - 1), 3) : "";
  char buf[32];
  snprintf(buf, sizeof buf, " %02d, %02d%02d", v.day, v.century, v.year);
  return month + buf;
}

} // namespace kiv
