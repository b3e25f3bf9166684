#include "clients/host/events/event_log_line.h"

#include <cstdio>
#include <string>
#include <ctime>

#include "clients/common/engine/text_printf.h"

namespace host {
namespace {

// snprintf into a string of the exact length.
template <typename... Args> std::string Print(const char *format, Args... args) {
  const int n = std::snprintf(nullptr, 0, format, args...);
  if (n <= 0) return {};
  std::string text(size_t(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.resize(size_t(n));
  return text;
}

constexpr const char *kHeaderFormat = "%-8s%-10s%-20s%-30s%-30s%-8s%-30s%s\n";

} // namespace

std::string HostEventLogHeader() {
  return Print(kHeaderFormat, "ID", "Severity", "Source", "Source Time", "Data", "SEQ", "Local Time", "Description") +
         Print(kHeaderFormat, "--", "--------", "------", "-----------", "----", "---", "----------", "-----------");
}

std::string FormatHostEventLogLine(const HostEventLogLine &l) {
  // The columns of the header; a value as wide as its column keeps a blank
  // after it. The sequence number is unsigned, as the event carries it.
  using common::Column;
  return Column(l.id_text, 8) + Column(std::to_string(l.priority), 10) + Column(l.source, 20) +
         Column(l.source_time, 30) + Column(l.device_address, 30) + Column(std::to_string(l.sequence), 8) +
         Column(l.local_time, 30) + l.description;
}

std::string FormatAsciiTime(int64_t seconds) {
  const time_t t = time_t(seconds);
  tm local{};
  if (!localtime_r(&t, &local)) return {};
  char text[64];
  // asctime's form: the day of the month padded with a blank.
  const size_t n = std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
  return std::string(text, n);
}

} // namespace host
