// The lock file of the per-user directory: ".lock-<host>" holding the
// process-group id of the launcher that runs, as decimal text.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace launcher {

// ".lock-<host>", or ".lock" when the host name cannot be read.
std::string lock_file_name();

// The process id a lock file's text names, or 0 when the text is empty,
// not a decimal number, 0, negative or out of range: a stale lock.
pid_t parse_lock_pid(std::string_view text);

// The command line of the clean-up question: program is its first word,
// the rest is the question's own text with title and pid.
std::string question_command(const std::string &program, const char *title, pid_t pid);

} // namespace launcher
