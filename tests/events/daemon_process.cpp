#include "tests/events/daemon_process.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "tests/support/process.h"

namespace evtest {

namespace {

// The process group of pid (also when it has ended and waits to be
// reaped), from /proc/<pid>/stat; -1 when it is gone.
pid_t group_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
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
  kivtest::become_subreaper();
  const std::string path = kivtest::bin_path(program);
  std::vector<std::string> argv_text{path};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    setpgid(0, 0);
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0), dup2(out, 1), dup2(err, 2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    setenv("TZ", "UTC", 1);
    std::vector<char *> argv;
    for (auto &a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  setpgid(pid_, pid_); // either side may win the race; both set the same group
}

ProgramGroup::~ProgramGroup() { stop(); }

std::optional<int> ProgramGroup::wait_exit(std::chrono::milliseconds timeout) {
  auto st = kivtest::wait_exit(pid_, timeout);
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
  if (!first_done_) {
    kivtest::stop_process(pid_, SIGTERM, std::chrono::seconds(3));
    first_done_ = true;
  }
}

} // namespace evtest
