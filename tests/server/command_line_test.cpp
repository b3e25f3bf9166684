// kivserv's command line: bad options print the usage text and end with
// exit status 2 before anything else happens.
#include <chrono>
#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace kivserv::test {
namespace {

TEST(KivservCommandLine, BadOptionsPrintTheUsageAndExit2) {
  kivtest::TempDir dir("kivserv-cmdline-");
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  const Case cases[] = {
      {{"-x"}, "Unknown Argument"},
      {{"-i"}, "Unknown Argument"},
      {{"-i", "abc"}, "abc"},
      {{"-i", "0"}, "0"},
      {{"-i", "70000"}, "70000"},
      {{"-p", "64K"}, "64K"},
  };
  for (const Case &c : cases) {
    std::string out_path = dir.file("out.txt");
    kivtest::SpawnOptions opts;
    opts.stdout_path = out_path;
    kivtest::ChildProcess child(kivtest::bin_path("kivserv"), c.args, opts);
    EXPECT_EQ(child.wait_exit(std::chrono::seconds(10)), 2) << c.first_line;
    std::string out = kivtest::read_file(out_path);
    EXPECT_EQ(out.substr(0, out.find('\n')), c.first_line);
    EXPECT_NE(out.find("usage: kivserv [-i <port>] [-l <file>]\n"), std::string::npos);
    EXPECT_NE(out.find("-i <port> : Port number for IPC with driver, default 43162.\n"), std::string::npos);
    EXPECT_NE(out.find("-l <file> : Debug log"), std::string::npos);
    EXPECT_EQ(out.find("-p <port>"), std::string::npos); // taken, but of no use: not offered
  }
}

} // namespace
} // namespace kivserv::test
