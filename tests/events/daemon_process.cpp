/*
 * Starts a program as the first process of a group, then finds and ends the processes it leaves
 * behind. The constructor spawns it, and members() picks those children of the test that carry the
 * group's number. wait_member() and stop() note the pids they have dealt with in reaped_, which
 * members() leaves out. The first process is handled apart, through child_.
 */
#include "tests/events/daemon_process.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>

#include "tests/support/process.h"

namespace evtest {

namespace {

// The process group of pid (also when it has ended and waits to be
// reaped), from /proc/<pid>/stat; -1 when it is gone.
pid_t group_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  // The second field is the command name in parentheses, which may itself hold spaces or ')'.
  // Reading on from the last ')' keeps the fields in step: "7 (a) b) S 1 5" gives state S, parent
  // 1, group 5.
  auto close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 1));
  char state = 0;
  pid_t ppid = 0, pgrp = -1;
  rest >> state >> ppid >> pgrp;
  return pgrp;
}

} // namespace

ProgramGroup::ProgramGroup(const std::string &program, const std::vector<std::string> &args, const std::string &dir)
    : out_(dir + "/" + program + ".out"), err_(dir + "/" + program + ".err") {
  // Must come before the spawn: as subreaper the test becomes the parent of the orphans once their
  // own parent exits, and only then can it list and wait for them as children.
  kivtest::become_subreaper();
  kivtest::SpawnOptions options;
  options.env = {{"TZ", "UTC"}};
  options.stdout_path = out_;
  options.stderr_path = err_;
  child_ = kivtest::ChildProcess(kivtest::bin_path(program), args, options);
  pid_ = child_.pid();
}

ProgramGroup::~ProgramGroup() { stop(); }

std::optional<int> ProgramGroup::wait_exit(std::chrono::milliseconds timeout) {
  auto st = child_.wait_exit(timeout);
  if (st) first_done_ = true;
  return st;
}

std::vector<pid_t> ProgramGroup::members() const {
  std::vector<pid_t> out;
  for (pid_t p : kivtest::child_pids())
    if (p != pid_ && group_of(p) == pid_ && std::find(reaped_.begin(), reaped_.end(), p) == reaped_.end())
      out.push_back(p);
  std::sort(out.begin(), out.end());
  return out;
}

bool ProgramGroup::wait_members(size_t n, std::chrono::milliseconds timeout) const {
  return kivtest::wait_until([&] { return members().size() >= n; }, timeout);
}

std::optional<int> ProgramGroup::wait_member(pid_t pid, std::chrono::milliseconds timeout) {
  auto st = kivtest::wait_exit(pid, timeout);
  if (st) reaped_.push_back(pid);
  return st;
}

void ProgramGroup::stop() {
  if (pid_ <= 0) return;
  for (pid_t p : members()) {
    kivtest::stop_process(p, SIGTERM, std::chrono::seconds(3));
    reaped_.push_back(p);
  }
  child_.stop(SIGTERM, std::chrono::seconds(3)); // and whatever of the group is left
  first_done_ = true;
}

} // namespace evtest
