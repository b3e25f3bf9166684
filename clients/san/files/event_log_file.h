// rukcl's event log file (common::EventLogFile): its fixed-width lines and
// the two title lines at the top of an empty file.
#pragma once

#include <cstdint>
#include <string>

#include "clients/common/events/event_log_file.h"

namespace san {

using common::EventLogFile;
using common::EventLogSettings;

// The controller type name of the type letter an event packet carries
// ('b' "QRC900SX" ... 'm' "QRCFFX2"); "UNKNOWN" for any other letter.
const char *ControllerTypeName(uint8_t letter);
// Whether letter names a controller type the viewer lists ('b' to 'm').
bool IsListedControllerType(uint8_t letter);

// The title and dash lines, each with its line feed.
std::string EventLogHeader();

// One event's line, without its line feed.
struct EventLogLine {
  std::string id_text;     // "  %c-%d"
  uint32_t priority = 0;
  std::string server;
  uint8_t type_letter = 0;
  int controller = 0;      // the event's controller
  std::string source_time;
  std::string device_address;
  uint32_t sequence = 0;
  std::string local_time;
  std::string description;
};
std::string FormatEventLogLine(const EventLogLine &line);

} // namespace san
