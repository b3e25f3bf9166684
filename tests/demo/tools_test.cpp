// kivctl-list and kivdev-list refuse a bad command line before they try to
// reach kivdrvd, naming what is wrong on standard error.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs each tool as a child process with a bad argument list, its standard output and error sent
// to files in a temporary directory made for that case. The exit status is taken first, then the
// first line of the error file is matched whole and the output file must be empty.
TEST(DemoTools, ABadCommandLineIsNamedBeforeAnyConnection) {
  struct Case {
    const char *program;
    std::vector<std::string> args;
    int status;
    std::string first_line;
  };
  // A refused port exits with 1; a wrong argument count, an unknown request or a bad number of
  // seconds exits with 2.
  const Case cases[] = {
      {"kivctl-list", {}, 2, "usage: kivctl-list <port>"},
      {"kivctl-list", {"abc"}, 1, "kivctl-list: 'abc' is not a port number (1 to 65535)"},
      {"kivctl-list", {"70000"}, 1, "kivctl-list: '70000' is not a port number (1 to 65535)"},
      {"kivdev-list", {"5000"}, 2, "usage: kivdev-list <port> <list|show|wait|trace> [seconds]"},
      {"kivdev-list", {"5000", "frob"}, 2, "kivdev-list: unknown request 'frob'"},
      {"kivdev-list", {"5000", "wait", "soon"}, 2, "kivdev-list: 'soon' is not a number of seconds (1 to 86400)"},
      {"kivdev-list", {"5000", "list", "3"}, 2, "usage: kivdev-list <port> <list|show|wait|trace> [seconds]"},
      {"kivdev-list", {"-1", "list"}, 1, "kivdev-list: '-1' is not a port number (1 to 65535)"},
  };
  for (const Case &c : cases) {
    kivtest::TempDir dir;
    kivtest::SpawnOptions so;
    so.stdout_path = dir.file("out");
    so.stderr_path = dir.file("err");
    kivtest::ChildProcess tool(kivtest::bin_path(c.program), c.args, so);
    // Waiting comes before reading, as the files are complete only once the tool has ended.
    EXPECT_EQ(tool.wait_exit(std::chrono::seconds(10)), c.status) << c.first_line;
    const std::string err = kivtest::read_file(dir.file("err"));
    // Without a newline, find gives npos and substr keeps the whole text.
    EXPECT_EQ(err.substr(0, err.find('\n')), c.first_line);
    EXPECT_EQ(kivtest::read_file(dir.file("out")), "") << c.first_line;
  }
}

} // namespace
