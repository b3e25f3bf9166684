// Helpers of the agent's tests beyond the shared ones in tests/support: a
// free UDP port, and running a command line tool to its end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace agent_test {

// A UDP port on 127.0.0.1 that was free a moment ago.
uint16_t free_udp_port();

// The path of a program on PATH ("" when there is none).
std::string find_program(const std::string &name);

struct RunResult {
  int status = -1;   // exit status; -1 when it had to be killed
  std::string out;
  std::string err;
};

// Runs a program (looked up on PATH) with its arguments to its end, at most
// timeout, with env added to the environment.
RunResult run(const std::string &program, const std::vector<std::string> &args, const kivtest::Env &env = {},
              std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace agent_test
