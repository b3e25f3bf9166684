/*
 * Builds the text of the event log: a title line, a dash line and one fixed-width line per event.
 * Titles and events are padded by separate code, so the widths in HeaderLine and
 * FormatEventLogLine have to change together. The type letter is range-checked before it picks a
 * name, so an unlisted one still fills its column.
 */
#include "clients/san/files/event_log_file.h"

#include "clients/common/engine/text_printf.h"

namespace san {
namespace {

// Indexed by letter minus 'b', so the order is fixed and the length must match the range in
// IsListedControllerType: 'd' gives entry 2, "QRC900SS".
constexpr const char *kTypeNames[] = {"QRC900SX", "QRC900SF", "QRC900SS", "QRC900FL", "QRC900LL", "QRC900FF",
                                      "QRC900CV", "SklarFL",  "SklarFF",  "QRCFFX",   "QRC900FF2", "QRCFFX2"};

std::string HeaderLine(const char *const (&f)[10]) {
  char text[256];
  // The padded columns take 166 characters, which leaves room for the last title and the line
  // feed; snprintf would cut anything past the buffer.
  std::snprintf(text, sizeof text, "%-8s%-10s%-20s%-15s%-15s%-30s%-30s%-8s%-30s%s\n", f[0], f[1], f[2], f[3], f[4],
                f[5], f[6], f[7], f[8], f[9]);
  return text;
}

} // namespace

const char *ControllerTypeName(uint8_t letter) {
  return IsListedControllerType(letter) ? kTypeNames[letter - 'b'] : "UNKNOWN";
}

bool IsListedControllerType(uint8_t letter) { return letter >= 'b' && letter <= 'm'; }

std::string EventLogHeader() {
  static const char *const titles[10] = {"ID",          "Severity", "Source", "Ctrlr Type", "Ctrlr Index",
                                         "Source Time", "Data",     "Seq",    "Local Time", "Description"};
  static const char *const dashes[10] = {"--",          "--------", "------", "----------", "-----------",
                                         "-----------", "----",     "---",    "----------", "-----------"};
  return HeaderLine(titles) + HeaderLine(dashes);
}

std::string FormatEventLogLine(const EventLogLine &l) {
  // The columns of the header; a value as wide as its column keeps a blank
  // after it, so it never runs into the next one.
  using common::Column;
  return Column(l.id_text, 8) + Column(std::to_string(l.priority), 10) + Column(l.server, 20) +
         Column(ControllerTypeName(l.type_letter), 15) + Column(std::to_string(l.controller), 15) +
         Column(l.source_time, 30) + Column(l.device_address, 30) + Column(std::to_string(l.sequence), 8) +
         Column(l.local_time, 30) + l.description;
}

} // namespace san
