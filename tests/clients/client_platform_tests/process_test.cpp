// Program start: arguments verbatim, "still running", no zombie.
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>

#include "clients/platform/process.h"
#include "tests/clients/support/client_test_support.h"

using namespace plat;

// Starts real child programs and checks their arguments, exit codes and reaping. StartProgram
// takes an argument list, StartShellCommand a line for the shell; the pid either returns is then
// polled with ProcessExitCode, waited for or released.
TEST(Process, ArgumentsArriveVerbatim) {
  kivtest::TempDir dir;
  const std::string out = dir.file("args");
  const std::vector<std::string> args = {"it's \"quoted\"", "a;b", "$(touch " + dir.file("pwned") + ")", "`id`"};
  // After -c and its script, sh takes the next argument as $0, here the output file, and the rest
  // as "$@", printed one per line.
  std::vector<std::string> argv = {"/bin/sh", "-c", "printf '%s\\n' \"$@\" > \"$0\"", out};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = StartProgram(argv);
  ASSERT_GT(pid, 0);
  int code = STILL_ACTIVE;
  ASSERT_TRUE(clienttest::WaitUntil([&] { return ProcessExitCode(pid, &code) && code != STILL_ACTIVE; }));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(kivtest::read_file(out), args[0] + "\n" + args[1] + "\n" + args[2] + "\n" + args[3] + "\n");
  // This file would exist if a shell had evaluated the third argument.
  EXPECT_FALSE(std::filesystem::exists(dir.file("pwned")));
}

TEST(Process, StillActiveThenTheExitCodeAndNoZombie) {
  pid_t pid = StartProgram({"/bin/sh", "-c", "sleep 0.3; exit 7"});
  ASSERT_GT(pid, 0);
  // Starts as 0 so that STILL_ACTIVE below must have been written by the call.
  int code = 0;
  ASSERT_TRUE(ProcessExitCode(pid, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  ASSERT_TRUE(clienttest::WaitUntil([&] { return ProcessExitCode(pid, &code) && code != STILL_ACTIVE; }));
  EXPECT_EQ(code, 7);
  ASSERT_TRUE(ProcessExitCode(pid, &code)); // asked again: the same code
  EXPECT_EQ(code, 7);
  // Reaped: nothing is left to wait for.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  // A process that was not started here is refused, even the test's own.
  EXPECT_FALSE(ProcessExitCode(getpid(), &code));
  EXPECT_EQ(StartProgram({"/no/such/program"}), -1);
}

TEST(Process, WaitedAndReleasedProcessesLeaveNoZombie) {
  pid_t waited = StartShellCommand("exit 3");
  int code = 0;
  ASSERT_TRUE(WaitForProcess(waited, &code));
  EXPECT_EQ(code, 3);
  EXPECT_EQ(::waitpid(waited, nullptr, WNOHANG), -1);
  EXPECT_FALSE(WaitForProcess(getpid(), &code));

  pid_t released = StartProgram({"/bin/sleep", "0.2"});
  ASSERT_GT(released, 0);
  // Released while still sleeping, so the reaping has to happen without the caller.
  ReleaseProcess(released);
  EXPECT_FALSE(ProcessExitCode(released, &code)); // forgotten
  // The detached waiter reaps it once it ends.
  ASSERT_TRUE(clienttest::WaitUntil([&] { return ::kill(released, 0) != 0; }));
}

TEST(Process, OnlyTheAdministratorsCommandLineSeesAShell) {
  kivtest::TempDir dir;
  // The redirections and the semicolon only work if a shell parses the line.
  pid_t pid = StartShellCommand("echo one > " + dir.file("a") + "; echo two >> " + dir.file("a"));
  int code = STILL_ACTIVE;
  ASSERT_TRUE(clienttest::WaitUntil([&] { return ProcessExitCode(pid, &code) && code != STILL_ACTIVE; }));
  EXPECT_EQ(kivtest::read_file(dir.file("a")), "one\ntwo\n");
}

// Blanks separate words and runs of them count once; quotes group and are removed, a backslash
// keeps a quote literal, and "" yields an empty word.
TEST(Process, SplitCommandLine) {
  struct Case {
    const char *line;
    std::vector<std::string> words;
  } cases[] = {
      {"prog a  b", {"prog", "a", "b"}},
      {"\"C:/my prog\" \"x y\" z", {"C:/my prog", "x y", "z"}},
      {"say \\\"hi\\\"", {"say", "\"hi\""}},
      {"a \"\" b", {"a", "", "b"}},
      {"  ", {}},
      {"prog \"a b", {"prog", "a b"}}, // an unbalanced quote runs to the end
  };
  for (const auto &c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}
