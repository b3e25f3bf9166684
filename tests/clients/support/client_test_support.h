// Small helpers of the client tests: temporary folders, free loopback
// ports, loopback connections, child processes stopped by pid, and a
// scripted interaction that fails the test on an unexpected box.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "clients/platform/interaction.h"

namespace clienttest {

// A folder removed with everything in it when the object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// A loopback TCP port that was free a moment ago.
uint16_t FreePort();

// A connected loopback socket, or -1.
int ConnectLoopback(uint16_t port);

// Repeats probe until it is true or timeout passes; returns the last result.
bool WaitUntil(const std::function<bool()> &probe, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A child process, stopped (SIGTERM, then SIGKILL) and reaped by pid when
// the object goes.
class ChildProcess {
public:
  explicit ChildProcess(const std::vector<std::string> &argv, const std::vector<std::string> &env = {});
  ~ChildProcess();
  pid_t pid() const { return pid_; }
  // True while it has not exited.
  bool Running();
  void Stop();

private:
  pid_t pid_ = -1;
};

// The path of a program the build made (in KIV_BIN_DIR), or empty when it
// is not built.
std::string BuiltProgram(const std::string &name);

// A ScriptedInteraction whose unexpected boxes fail the current test.
class ScriptedBoxes : public plat::ScriptedInteraction {
public:
  ScriptedBoxes();
};

std::string ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::string &text);

} // namespace clienttest
