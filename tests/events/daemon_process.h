// kivevent and kivevlog as processes. kivevent runs in a process group of
// its own: its parent exits at once and its children (re-parented to the
// test, which is their subreaper) are found by that group and stopped by
// their pids.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace evtest {

class ProgramGroup {
public:
  // Starts bin/<program> with args in a new process group, its standard
  // output and error in files of `dir`, TZ=UTC.
  ProgramGroup(const std::string &program, const std::vector<std::string> &args, const std::string &dir);
  ~ProgramGroup(); // stops whatever of the group still runs
  ProgramGroup(const ProgramGroup &) = delete;
  ProgramGroup &operator=(const ProgramGroup &) = delete;

  pid_t pid() const { return pid_; }
  // The first process's exit status (nullopt: still running at time-out).
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  // The group's other processes not reaped yet (kivevent's children),
  // in pid order.
  std::vector<pid_t> members() const;
  // Waits until the group has n further processes; false on time-out.
  bool wait_members(size_t n, std::chrono::milliseconds timeout) const;
  // The exit status of one member, once it ended (nullopt on time-out).
  std::optional<int> wait_member(pid_t pid, std::chrono::milliseconds timeout);
  // SIGTERM to every process of the group, each by its pid; reaps them.
  void stop();

  std::string out() const { return kivtest::read_file(out_); }
  std::string err() const { return kivtest::read_file(err_); }

private:
  kivtest::ChildProcess child_;
  pid_t pid_ = -1; // the first process, also once it has ended: the group's number
  bool first_done_ = false;
  std::vector<pid_t> reaped_;
  std::string out_, err_;
};

} // namespace evtest
