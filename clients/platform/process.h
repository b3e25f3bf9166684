// Program start and "still running", standing in for CreateProcess and
// GetExitCodeProcess.
//
// Programs start with posix_spawn from an argument vector: no shell sees
// the arguments, so quotes, ';' and "$(...)" arrive as written. Only an
// administrator's own command line goes through "/bin/sh -c".
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace plat {

// GetExitCodeProcess's "still running" exit code (STILL_ACTIVE).
constexpr int STILL_ACTIVE = 259;

// Starts argv[0] (looked up in PATH when it has no '/') with argv.
// Returns the process id, or -1 with errno set (ENOENT when argv is empty).
pid_t StartProgram(const std::vector<std::string> &argv);

// Starts a program that nobody asks about (a help browser, a sound
// player): a detached waiter reaps it, so it leaves no zombie, and then
// runs on_end (when given) on its own thread. Returns the process id or -1
// with errno set (on_end is not run then).
pid_t StartDetachedProgram(const std::vector<std::string> &argv, std::function<void()> on_end = {});

// Starts an administrator's command line through /bin/sh -c.
pid_t StartShellCommand(const std::string &command_line);

// The exit status of a process started here: STILL_ACTIVE (259) while it
// runs, then its exit code (128 + signal when a signal ended it). The first
// query after the end reaps it; later queries repeat the code. Returns
// false for a process id that this module did not start.
bool ProcessExitCode(pid_t pid, int *code);

// Waits until a process started here has ended; its code as
// ProcessExitCode gives it. False for a process id this module did not start.
bool WaitForProcess(pid_t pid, int *code);

// WaitForProcessWithin: as WaitForProcess, for at most limit_ms and while
// stop (when given) does not hold. False, the process still running and
// still this module's, when it had not ended by then.
bool WaitForProcessWithin(pid_t pid, int *code, int limit_ms, const std::function<bool()> &stop = {});

// Lets go of a process started here that nobody will ask about again: a
// detached waiter reaps it if it still runs, so it leaves no zombie. on_end
// (when given) runs once it has ended: at once when it already has, else
// on the waiter's thread.
void ReleaseProcess(pid_t pid, std::function<void()> on_end = {});

// Splits a command line at blanks; double quotes group blanks into one
// argument and are removed; a backslash before a quote keeps the quote.
std::vector<std::string> SplitCommandLine(const std::string &command_line);

} // namespace plat
