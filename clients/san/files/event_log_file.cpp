#include "clients/san/files/event_log_file.h"

namespace san {
namespace {

constexpr const char *kTypeNames[] = {"QRC900SX", "QRC900SF", "QRC900SS", "QRC900FL", "QRC900LL", "QRC900FF",
                                      "QRC900CV", "SklarFL",  "SklarFF",  "QRCFFX",   "QRC900FF2", "QRCFFX2"};

std::string HeaderLine(const char *const (&f)[10]) {
  char text[256];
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
  // Fields longer than their widths push the rest along, so the length is
  // measured first.
  const char *format = "%-8s%-10u%-20s%-15s%-15d%-30s%-30s%-8u%-30s%s";
  auto print = [&](char *out, size_t size) {
    return std::snprintf(out, size, format, l.id_text.c_str(), l.priority, l.server.c_str(),
                         ControllerTypeName(l.type_letter), l.controller, l.source_time.c_str(),
                         l.device_address.c_str(), l.sequence, l.local_time.c_str(), l.description.c_str());
  };
  int n = print(nullptr, 0);
  if (n <= 0) return {};
  std::string text(size_t(n) + 1, '\0');
  print(text.data(), text.size());
  text.resize(size_t(n));
  return text;
}

} // namespace san
