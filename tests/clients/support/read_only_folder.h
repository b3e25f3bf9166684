// A program started on a folder it cannot write, as a user meets a data
// folder on a read-only mount or without its write bit: for a test run as
// root, whom no mode stops, the folder is bound read-only in a mount
// namespace of the program's own (unshare, mount); otherwise its write bit
// is cleared. Either way the test's own view of the folder stays writable.
#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/process.h"

namespace clienttest {

inline kivtest::ChildProcess StartOnReadOnlyFolder(const std::string &folder, const std::string &program,
                                                   const std::vector<std::string> &args,
                                                   const kivtest::SpawnOptions &options) {
  if (::geteuid() != 0) {
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    return kivtest::ChildProcess(program, args, options);
  }
  std::vector<std::string> line = {"-m", "/bin/sh", "-c",
                                   "mount --bind -o ro \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\"",
                                   folder, program};
  line.insert(line.end(), args.begin(), args.end());
  return kivtest::ChildProcess("/usr/bin/unshare", line, options);
}

// The folder writable again (after StartOnReadOnlyFolder without root).
inline void MakeWritableAgain(const std::string &folder) {
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

// SIGTERM, again for each box a start shows before its window (each one
// closes one), until program has ended; its status, none when it had not
// ended within limit.
inline std::optional<int> TerminateThroughStartBoxes(kivtest::ChildProcess &program, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    ::kill(program.pid(), SIGTERM);
    if (std::optional<int> status = program.wait_exit(std::chrono::milliseconds(500))) return status;
  }
  return std::nullopt;
}

} // namespace clienttest
