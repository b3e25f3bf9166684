// rukcl's event log file: one fixed-width line per event, two title lines
// at the top of an empty file, flushed after every line.
//
// The listener thread writes while the user-interface thread may reopen
// the file after the Settings sheet; one lock orders the two.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace san {

// The log settings of the application that the file follows.
struct EventLogSettings {
  bool enabled = true;   // "EVENTLOGENABLED"
  bool clear = false;    // "CLEARLOGFILE": replace the file when it is opened
  std::string file_name; // "EVENTLOG_FILE_NAME"
  bool operator==(const EventLogSettings &) const = default;
};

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

class EventLogFile {
public:
  // Opens the file as the viewer does when it is built: nothing when
  // logging is off; else "w" with the clear option, "a+" without it (then
  // "w+" when that fails); an empty file gets the title lines. An
  // unopenable file leaves none, silently.
  explicit EventLogFile(const EventLogSettings &settings);
  ~EventLogFile();
  EventLogFile(const EventLogFile &) = delete;
  EventLogFile &operator=(const EventLogFile &) = delete;

  // ReopenLogFile: follows settings. Does nothing when logging is off or
  // the name equals the one last reopened (none after construction);
  // else opens the name ("w" with the clear option, "a+" without) and, when
  // that worked, swaps it in and closes the old file. A failed open keeps
  // the old file and name. No title lines are written here.
  void Reopen(const EventLogSettings &settings);

  // WriteLogLine: text and a line feed, flushed, when logging is on and a
  // file is open.
  void WriteLine(const std::string &text);
  // AppendFileToLog: each line of the named file (its line feed kept, at
  // most 255 characters a piece) through WriteLine; nothing when it does
  // not open.
  void AppendFile(const std::string &name);

  bool IsOpen() const;
  std::string ReopenedName() const;

private:
  void WriteLocked(const std::string &text);
  mutable std::mutex lock_;
  std::FILE *file_ = nullptr;
  bool logging_on_ = false;
  std::string reopened_name_;
};

} // namespace san
