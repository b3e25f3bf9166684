// A client's event log file: one line per event, the client's title lines
// at the top of an empty file, flushed after every line.
//
// The listener thread writes while the user-interface thread may reopen
// the file after the Settings sheet; one lock orders the two.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace common {

// The log settings of the application that the file follows.
struct EventLogSettings {
  bool enabled = true;   // "EVENTLOGENABLED"
  bool clear = false;    // "CLEARLOGFILE": replace the file when it is opened
  std::string file_name; // "EVENTLOG_FILE_NAME"
  bool operator==(const EventLogSettings &) const = default;
};

class EventLogFile {
public:
  // Opens the file as the viewer does when it is built: nothing when
  // logging is off; else "w" with the clear option, "a+" without it (then
  // "w+" when that fails); an empty file gets header (the client's title
  // lines, each with its line feed). An unopenable file leaves none,
  // silently. remember_first: the name opened here counts as the one
  // Reopen compares with (kiv2cl); else only a reopened name does (rukcl).
  EventLogFile(const EventLogSettings &settings, const std::string &header, bool remember_first);
  ~EventLogFile();
  EventLogFile(const EventLogFile &) = delete;
  EventLogFile &operator=(const EventLogFile &) = delete;

  // ReopenLogFile: follows settings. Does nothing when logging is off or
  // the name equals the remembered one; else opens the name
  // ("w" with the clear option, "a+" without) and, when that worked, swaps
  // it in and closes the old file. A failed open keeps the old file and
  // name. No title lines are written here.
  void Reopen(const EventLogSettings &settings);

  // WriteLogLine: text and a line feed, flushed, when logging is on and a
  // file is open. Write errors are not reported.
  void WriteLine(const std::string &text);
  // AppendFileToLog: each line of the named file (its line feed kept, at
  // most 255 characters a piece) through WriteLine; nothing when it does
  // not open.
  void AppendFile(const std::string &name);

  bool IsOpen() const;
  // The name Reopen compares with.
  std::string RememberedName() const;

private:
  void WriteLocked(const std::string &text);
  mutable std::mutex lock_;
  std::FILE *file_ = nullptr;
  bool logging_on_ = false;
  std::string remembered_name_;
};

} // namespace common
