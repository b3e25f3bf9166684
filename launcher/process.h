// Processes as the launcher sees them through /proc, and the children it
// starts in its process group.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace launcher {

// What /proc/<pid>/stat says of a process. The command name in parentheses
// may hold any byte, so the fields are read after the last ')'.
struct ProcStat {
  char state = '?'; // '?' when the line could not be read
  pid_t pgrp = 0;
};

// Parses the text of a /proc/<pid>/stat line. Returns false when it has no
// ')' or too few fields.
bool parse_proc_stat(std::string_view text, ProcStat &out);

// Reads /proc/<pid>/stat. Returns false when there is no such process.
bool read_proc_stat(pid_t pid, ProcStat &out);

// 1 when the process exists and has not ended (a zombie, state Z, or a dead
// task, state X, has); else 0, also for pid 0 or a negative pid.
int isProcAlive(pid_t pid);

// The living processes (see isProcAlive) of process group pgid, except
// the caller.
std::vector<pid_t> group_members(pid_t pgid);

// True when pid leads its own process group, belongs to the caller's user
// and runs an executable named program: a launcher of the same build.
bool is_our_launcher(pid_t pid, std::string_view program);

// Checks done() every step_ms until it holds or total_ms have passed on the
// monotonic clock. Returns done()'s last value.
bool poll_until(const std::function<bool()> &done, int total_ms, int step_ms);

// The folder of the running executable, "" when /proc cannot tell.
std::string own_exe_dir();

// Runs command through "/bin/sh -c" and waits for it. Returns the shell's
// exit status, 128 + the signal when it was killed, or -1 when it could not
// be started.
int run_shell(const std::string &command);

// Quotes text as one word for "/bin/sh".
std::string shell_quote(std::string_view text);

} // namespace launcher
