// A program started on a data folder that refuses the running program's
// mark: a folder it cannot write, as a user meets one on a read-only mount
// or without its write bit, or a file of the user's standing where the mark
// goes, which any user who runs the tests can be given.
#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "clients/platform/system_error.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace clienttest {

// The ways a folder is made one that programs started through it cannot
// write:
//  - kReadOnlyMount: bound read-only in a mount namespace of the program's
//    own (root with the right to mount). The mount is the program's alone
//    and goes with its last process, however the test ends;
//  - kNoWriteBit: its write bit cleared (a user whom file modes stop);
//  - kNoWriteBitNoOverride: its write bit cleared and the program started
//    without the capability that overrides file modes (root, with or
//    without the right to mount).
enum class ReadOnlyWay { kReadOnlyMount, kNoWriteBit, kNoWriteBitNoOverride };

// folder made read-only the way asked, where that works here (a shell
// started that way must fail to create a file there). The test's own view
// of the folder keeps everything but the write bit, which goes back when
// the object goes.
class ReadOnlyFolder {
public:
  ReadOnlyFolder(std::string folder, ReadOnlyWay way) : folder_(std::move(folder)), way_(Describe(way)) {
    SetWriteBit(!way_.clear_write_bit);
    works_ = Refuses();
    if (!works_) SetWriteBit(true);
  }
  ~ReadOnlyFolder() { SetWriteBit(true); }
  ReadOnlyFolder(const ReadOnlyFolder &) = delete;
  ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

  // False when this way does not work where the test runs.
  bool Works() const { return works_; }
  // How it was made; the errno a write in it meets.
  const std::string &Name() const { return way_.name; }
  int Error() const { return way_.error; }

  // program with args, started the way the folder was made.
  kivtest::ChildProcess Start(const std::string &program, const std::vector<std::string> &args,
                              const kivtest::SpawnOptions &options) const {
    if (way_.prefix.empty()) return kivtest::ChildProcess(program, args, options);
    std::vector<std::string> line(way_.prefix.begin() + 1, way_.prefix.end());
    line.push_back(program);
    line.insert(line.end(), args.begin(), args.end());
    return kivtest::ChildProcess(way_.prefix.front(), line, options);
  }

private:
  struct Way {
    std::string name;
    int error;
    bool clear_write_bit;
    std::vector<std::string> prefix; // the line before the program's own
  };

  Way Describe(ReadOnlyWay way) const {
    switch (way) {
    case ReadOnlyWay::kReadOnlyMount:
      return {"a read-only bind mount",
              EROFS,
              false,
              {"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
               "mount --bind -o ro \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\"", folder_}};
    case ReadOnlyWay::kNoWriteBit:
      return {"its write bit cleared", EACCES, true, {}};
    case ReadOnlyWay::kNoWriteBitNoOverride:
      return {"its write bit cleared, the program without the capability to override it",
              EACCES,
              true,
              {"/usr/bin/setpriv", "--bounding-set=-dac_override", "--"}};
    }
    return {};
  }

  // Whether a shell started this way ran and could not create a file in
  // the folder.
  bool Refuses() const {
    const std::string probe = folder_ + "/.write-probe";
    try {
      kivtest::ChildProcess shell =
          Start("/bin/sh", {"-c", "if ( : > \"$0\" ) 2>/dev/null; then exit 3; fi; exit 0", probe}, {});
      const std::optional<int> status = shell.wait_exit(std::chrono::seconds(30));
      std::filesystem::remove(probe);
      return status == 0;
    } catch (const std::exception &) {
      return false;
    }
  }

  void SetWriteBit(bool on) const {
    using std::filesystem::perms;
    std::filesystem::permissions(folder_, on ? perms::owner_all : perms::owner_read | perms::owner_exec);
  }

  std::string folder_;
  Way way_;
  bool works_ = false;
};

// Whether process pid handles SIGTERM: from the handler's installation at
// its start until the end of its close, after which a SIGTERM would kill it
// as it ends.
inline bool HandlesSigterm(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  return false;
}

// SIGTERM, again for each box a start shows before its window (each one
// closes one), while program handles it, until program has ended; its
// status, none when it had not ended within limit.
inline std::optional<int> TerminateThroughStartBoxes(kivtest::ChildProcess &program, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (HandlesSigterm(program.pid())) ::kill(program.pid(), SIGTERM);
    if (std::optional<int> status = program.wait_exit(std::chrono::milliseconds(500))) return status;
  }
  return std::nullopt;
}

// How a start's data folder refuses the running program's mark: read-only
// one way or another (the close's save fails too), or a file of the user's
// standing where the mark goes (it stays, the save is made).
struct MarkRefusal {
  std::string name;
  std::optional<ReadOnlyWay> read_only; // none: a file at the mark's path
};

inline const std::vector<MarkRefusal> &MarkRefusals() {
  static const std::vector<MarkRefusal> refusals = {
      {"a read-only bind mount", ReadOnlyWay::kReadOnlyMount},
      {"no write bit", ReadOnlyWay::kNoWriteBit},
      {"no write bit, no capability to override it", ReadOnlyWay::kNoWriteBitNoOverride},
      {"a file at the mark's path", std::nullopt},
  };
  return refusals;
}

// Starts program (client: the name its stderr lines begin with) on its data
// folder, where the mark (named mark) is refused as refusal says, ends it by
// SIGTERM through the boxes of its start, and checks that it told why on
// stderr, started and ended with 0, and told a failed save exactly when the
// folder is read-only (options send its stderr to a file). A read-only way
// that does not work where the test runs is said on stdout and skipped.
inline void CheckStartWithRefusedMark(const MarkRefusal &refusal, const std::string &client,
                                      const std::string &folder, const std::string &mark, const std::string &program,
                                      const kivtest::SpawnOptions &options, std::chrono::seconds limit) {
  SCOPED_TRACE(refusal.name);
  const std::string &err_file = options.stderr_path;
  const std::string mark_path = folder + "/" + mark;
  const std::string users_file = "the user's own file\n";
  std::optional<ReadOnlyFolder> read_only;
  int error = EEXIST;
  if (refusal.read_only) {
    read_only.emplace(folder, *refusal.read_only);
    if (!read_only->Works()) {
      std::cout << client << " on a read-only data folder, " << refusal.name << ": does not work here, skipped\n";
      return;
    }
    error = read_only->Error();
  } else {
    kivtest::write_file(mark_path, users_file);
  }
  std::optional<int> status;
  {
    kivtest::ChildProcess program_run =
        read_only ? read_only->Start(program, {}, options) : kivtest::ChildProcess(program, {}, options);
    ASSERT_TRUE(kivtest::wait_until(
        [&] { return kivtest::read_file(err_file).find("running program's mark") != std::string::npos; },
        std::chrono::seconds(60)))
        << kivtest::read_file(err_file);
    status = TerminateThroughStartBoxes(program_run, limit);
  } // a program that did not end is ended here, and with it its mount
  read_only.reset();
  ASSERT_TRUE(status) << client << " did not end";
  const std::string told = kivtest::read_file(err_file);
  EXPECT_EQ(*status, 0) << told;
  const std::string mark_line =
      client + ": " + plat::SystemErrorMessage("Can't create the running program's mark for error #%d (%s): ", error) +
      mark_path + ". The program starts without it: another start opens a second window.\n";
  EXPECT_NE(told.find(mark_line), std::string::npos) << told;
  const bool save_told = told.find(client + ": Current setting can't be saved to Profile for error #") !=
                         std::string::npos;
  EXPECT_EQ(save_told, refusal.read_only.has_value()) << told;
  if (!refusal.read_only) {
    EXPECT_EQ(kivtest::read_file(mark_path), users_file);
    std::filesystem::remove(mark_path);
  }
}

} // namespace clienttest
