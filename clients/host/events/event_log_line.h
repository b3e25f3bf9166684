// kiv2cl's event log file lines: the two title lines at the top of an empty
// file and one fixed-width line per event (common::EventLogFile keeps the
// file), with the 24-character date and time text of the local time.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// The title and dash lines, each with its line feed.
std::string HostEventLogHeader();

// One event's line, without its line feed: event id text, priority,
// source, source time, device address, sequence number, local time and
// description in the widths of "%-8s%-10s%-20s%-30s%-30s%-8d%-30s%s"
// (a longer field pushes the rest along).
struct HostEventLogLine {
  std::string id_text; // "  %c-%d"
  uint32_t priority = 0;
  std::string source;
  std::string source_time;
  std::string device_address;
  uint32_t sequence = 0;
  std::string local_time;
  std::string description;
};
std::string FormatHostEventLogLine(const HostEventLogLine &line);

// The standard 24-character date and time text of a time (seconds since
// 1970) in local time: "Www Mmm dd hh:mm:ss yyyy", no line feed.
std::string FormatAsciiTime(int64_t seconds);

} // namespace host
