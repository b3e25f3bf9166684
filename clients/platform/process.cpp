/*
 * Starts programs and sees that their ends are collected, in one of two ways. Spawn records the
 * process in a locked table, where the query and wait functions find it and replace STILL_ACTIVE
 * with its code once they reap it. StartDetachedProgram skips the table and leaves reaping to a
 * thread of its own. ReleaseProcess moves a process from the first way to the second.
 */
#include "clients/platform/process.h"

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char **environ;

namespace plat {
namespace {

// Processes started here: running (STILL_ACTIVE) or their reaped code.
struct Children {
  std::mutex lock;
  std::map<pid_t, int> codes;
};

Children &TheChildren() {
  static Children children;
  return children;
}

pid_t SpawnOnly(const std::vector<std::string> &argv) {
  if (argv.empty() || argv[0].empty()) {
    errno = ENOENT;
    return -1;
  }
  // These pointers borrow the strings of argv, which must stay unchanged until the spawn returns.
  std::vector<char *> args;
  for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling and an empty mask.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  // posix_spawnp returns its error instead of setting errno, so it is copied there for the
  // callers.
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return pid;
}

pid_t Spawn(const std::vector<std::string> &argv) {
  pid_t pid = SpawnOnly(argv);
  if (pid < 0) return -1;
  Children &c = TheChildren();
  std::lock_guard<std::mutex> hold(c.lock);
  c.codes[pid] = STILL_ACTIVE;
  return pid;
}

// Reaps pid on a detached thread, then runs on_end.
void ReapDetached(pid_t pid, std::function<void()> on_end) {
  std::thread([pid, on_end = std::move(on_end)] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (on_end) on_end();
  }).detach();
}

// The code of a wait status.
int CodeOf(int status) {
  // An exit code of 3 stays 3, and an end by SIGKILL (9) gives 137. Exit codes reach at most 255,
  // so none can be mistaken for STILL_ACTIVE (259).
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 128;
}

} // namespace

pid_t StartProgram(const std::vector<std::string> &argv) { return Spawn(argv); }

pid_t StartDetachedProgram(const std::vector<std::string> &argv, std::function<void()> on_end) {
  pid_t pid = SpawnOnly(argv);
  if (pid > 0) ReapDetached(pid, std::move(on_end));
  return pid;
}

pid_t StartShellCommand(const std::string &command_line) { return Spawn({"/bin/sh", "-c", command_line}); }

bool ProcessExitCode(pid_t pid, int *code) {
  Children &c = TheChildren();
  std::lock_guard<std::mutex> hold(c.lock);
  auto it = c.codes.find(pid);
  if (it == c.codes.end()) return false;
  if (it->second == STILL_ACTIVE) {
    int status = 0;
    pid_t done;
    // WNOHANG returns 0 while the process runs, which leaves the entry at STILL_ACTIVE. The lock
    // is held here, so this call must not block.
    do done = ::waitpid(pid, &status, WNOHANG);
    while (done < 0 && errno == EINTR);
    if (done == pid) {
      it->second = CodeOf(status);
    } else if (done < 0) {
      it->second = 128; // reaped elsewhere: the code is lost
    }
  }
  *code = it->second;
  return true;
}

bool WaitForProcess(pid_t pid, int *code) {
  Children &c = TheChildren();
  {
    std::lock_guard<std::mutex> hold(c.lock);
    auto it = c.codes.find(pid);
    if (it == c.codes.end()) return false;
    if (it->second != STILL_ACTIVE) return *code = it->second, true;
  }
  // Waited outside the lock, so queries of other processes go on meanwhile.
  int status = 0;
  pid_t done;
  do done = ::waitpid(pid, &status, 0);
  while (done < 0 && errno == EINTR);
  std::lock_guard<std::mutex> hold(c.lock);
  int &slot = c.codes[pid];
  // A ProcessExitCode call may have reaped the process during the wait. Its stored code is then
  // kept, since this wait failed and knows none.
  if (slot == STILL_ACTIVE) slot = done == pid ? CodeOf(status) : 128;
  *code = slot;
  return true;
}

bool WaitForProcessWithin(pid_t pid, int *code, int limit_ms, const std::function<bool()> &stop) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  for (;;) {
    int now = STILL_ACTIVE;
    if (!ProcessExitCode(pid, &now)) return false;
    if (now != STILL_ACTIVE) return *code = now, true;
    // Checked after the query, so even a limit of 0 notices a process that has already ended. stop
    // is asked about every 20 ms.
    if (std::chrono::steady_clock::now() >= deadline || (stop && stop())) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void ReleaseProcess(pid_t pid, std::function<void()> on_end) {
  Children &c = TheChildren();
  bool running = false;
  {
    std::lock_guard<std::mutex> hold(c.lock);
    auto it = c.codes.find(pid);
    if (it == c.codes.end()) return;
    running = it->second == STILL_ACTIVE;
    // From here on the queries return false for pid, and the detached waiter is left to reap it.
    c.codes.erase(it);
  }
  // Both branches run after the lock is dropped, so on_end may call back into these functions.
  if (running) ReapDetached(pid, std::move(on_end));
  else if (on_end) on_end();
}

std::vector<std::string> SplitCommandLine(const std::string &command_line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (size_t i = 0; i < command_line.size(); ++i) {
    char ch = command_line[i];
    // Tested before the plain quote, inside quotes as well as outside. A backslash before anything
    // else is an ordinary character, so C:\dir stays as written.
    if (ch == '\\' && i + 1 < command_line.size() && command_line[i + 1] == '"') {
      word += '"';
      in_word = true;
      ++i;
    } else if (ch == '"') {
      quoted = !quoted;
      // Marks a word even if nothing follows, so "" gives an empty argument. For example, play "my
      // file" "" splits into play, my file and an empty word.
      in_word = true;
    } else if ((ch == ' ' || ch == '\t') && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += ch;
      in_word = true;
    }
  }
  // The last word has no blank after it to end it. An unclosed quote runs to the end of the line
  // and its text is kept.
  if (in_word) words.push_back(word);
  return words;
}

} // namespace plat
