// The client tests' leak checks catch the clients' own objects: the probe
// (probe/leak_probe.cpp) leaves one undeleted under the client tests' main
// and environment, and its run must fail with a report that names it. The
// same main refuses to run under any fontconfig but the project's.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

struct ProbeRun {
  int status = -1;
  std::string errors;
};

// Runs one case of the probe with this test's environment (the client
// tests' leak-check options), and the arguments given.
ProbeRun RunProbe(const std::string &test, std::vector<std::string> args = {}) {
  kivtest::TempDir dir("kiv-leak-probe-");
  kivtest::SpawnOptions options;
  options.stderr_path = dir.file("probe.err");
  args.insert(args.begin(), "--gtest_filter=LeakProbe." + test);
  kivtest::ChildProcess probe(kivtest::bin_path("client-leak-probe"), args, options);
  const auto status = probe.wait_exit(std::chrono::seconds(60));
  return {status.value_or(-1), kivtest::read_file(dir.file("probe.err"))};
}

} // namespace

TEST(LeakCheck, ADialogTheProgramDeletesLeavesTheRunPassing) {
  const ProbeRun run = RunProbe("NothingLeft");
  EXPECT_EQ(run.status, 0) << run.errors;
}

// A font set whose file fontconfig cannot read: fontconfig falls back to
// the machine's own configuration, and the run fails before any test.
TEST(FontPin, ARunUnderTheMachinesFontsFailsUnrun) {
  const ProbeRun run = RunProbe("NothingLeft", {"--font-set=none-such"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.errors.find("The client tests' fonts are not the project's: fontconfig read "), std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("none-such.conf"), std::string::npos) << run.errors;
  for (const char *set : {"dejavu", "liberation", "nimbus"})
    EXPECT_EQ(RunProbe("NothingLeft", {std::string("--font-set=") + set}).status, 0) << set;
}

TEST(LeakCheck, ADialogNobodyDeletesFailsTheRunByItsTitle) {
  const ProbeRun run = RunProbe("ADialogNobodyDeletes");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.errors.find("Widget never deleted: QDialog \"\" titled \"Communication Settings\""), std::string::npos)
      << run.errors;
}

TEST(LeakCheck, AClientQObjectNobodyDeletesFailsTheSanitizerRun) {
#ifndef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "only the sanitizer build checks for leaks";
#endif
  const ProbeRun run = RunProbe("AnEventFilterNobodyDeletes");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.errors.find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("LeakProbe_AnEventFilterNobodyDeletes_Test::TestBody"), std::string::npos) << run.errors;
}
