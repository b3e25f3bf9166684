/*
 * Holds one stdio stream for a client's log and swaps it when the settings name another file.
 * After construction, the public calls take lock_ and the writing ones go on to WriteLocked, which
 * takes no lock itself, because std::mutex cannot be locked twice by one thread.
 */
#include "clients/common/events/event_log_file.h"

namespace common {

EventLogFile::EventLogFile(const EventLogSettings &s, const std::string &header, bool remember_first)
    : logging_on_(s.enabled) {
  if (!s.enabled) return;
  file_ = std::fopen(s.file_name.c_str(), s.clear ? "w" : "a+");
  if (!file_ && !s.clear) file_ = std::fopen(s.file_name.c_str(), "w+");
  if (!file_) return;
  if (remember_first) remembered_name_ = s.file_name;
  // The starting position of an append stream depends on the C library, so the seek is what makes
  // ftell give the file's size.
  std::fseek(file_, 0, SEEK_END);
  if (std::ftell(file_) == 0) {
    std::fwrite(header.data(), 1, header.size(), file_);
    std::fflush(file_);
  }
}

EventLogFile::~EventLogFile() {
  if (file_) std::fclose(file_);
}

void EventLogFile::Reopen(const EventLogSettings &s) {
  std::lock_guard<std::mutex> hold(lock_);
  // Set before the early return, so switching logging off silences a file that stays open, and
  // switching it on again under the same name resumes it.
  logging_on_ = s.enabled;
  if (!s.enabled || s.file_name == remembered_name_) return;
  std::FILE *fresh = std::fopen(s.file_name.c_str(), s.clear ? "w" : "a+");
  if (!fresh) return;
  std::FILE *old = file_;
  file_ = fresh;
  remembered_name_ = s.file_name;
  if (old) std::fclose(old); // fclose flushes
}

void EventLogFile::WriteLine(const std::string &text) {
  std::lock_guard<std::mutex> hold(lock_);
  WriteLocked(text + "\n");
}

void EventLogFile::WriteLocked(const std::string &text) {
  if (!logging_on_ || !file_) return;
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fflush(file_);
}

void EventLogFile::AppendFile(const std::string &name) {
  std::FILE *in = std::fopen(name.c_str(), "r");
  if (!in) return;
  char line[256];
  // Held over the whole loop, so no line of another thread lands between the copied ones.
  std::lock_guard<std::mutex> hold(lock_);
  while (std::fgets(line, sizeof line, in)) WriteLocked(std::string(line) + "\n");
  std::fclose(in);
}

bool EventLogFile::IsOpen() const {
  std::lock_guard<std::mutex> hold(lock_);
  return file_ != nullptr;
}

std::string EventLogFile::RememberedName() const {
  std::lock_guard<std::mutex> hold(lock_);
  return remembered_name_;
}

} // namespace common
