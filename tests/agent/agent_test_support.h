// Helpers of the agent's tests: temporary folders, free loopback ports,
// child processes stopped by pid, and waiting with a deadline.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace agent_test {

// A fresh folder under $TMPDIR (or /tmp), removed with its content.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }

private:
  std::string path_;
};

void write_file(const std::string &path, const std::string &text);
std::string read_file(const std::string &path);

// A loopback port that was free a moment ago (bound to port 0 and released).
uint16_t free_tcp_port();
uint16_t free_udp_port();

// Polls until ready() is true or the timeout passes; returns ready().
bool wait_until(const std::function<bool()> &ready, std::chrono::milliseconds timeout,
                std::chrono::milliseconds step = std::chrono::milliseconds(20));

// A child process with its standard output and error in one file. The
// destructor kills it (SIGKILL, by pid) if it still runs.
class Process {
public:
  Process(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
          const std::string &output_path);
  ~Process();
  Process(const Process &) = delete;
  Process &operator=(const Process &) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  void signal(int sig);
  // Waits for the end; the exit status, 128 + signal for a killed child, or
  // -1 on time-out.
  int wait(std::chrono::milliseconds timeout);
  std::string output() const;

private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::string output_path_;
};

// Runs a command to its end (at most timeout) and returns its exit status
// and output (standard output and error together).
struct RunResult {
  int status = -1;
  std::string output;
};
RunResult run(const std::vector<std::string> &argv, std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace agent_test
