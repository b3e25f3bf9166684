// rukcl's configuration writes under interference. Seeded walks (the
// environment's KIV_INTERFERENCE_SEED and KIV_INTERFERENCE_RUNS choose
// them; each run prints its seed), the list KIV_INTERFERENCE_STEPS names,
// and the walks that found faults, named. A failing walk is shrunk to the
// fewest steps that still break the promise the same way, each try in a
// fresh program (KIV_INTERFERENCE_SHRINK tries at most; 0 tells the whole
// list only).
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "tests/clients/san_interference_tests/san_walk.h"

namespace saninterference {
namespace {

// Walks this long reach a commit a few times each.
constexpr size_t kWalkLength = 16;
// The walks a build runs when the environment names none, from a fixed seed.
constexpr size_t kDefaultRuns = 8;
constexpr uint64_t kDefaultSeed = 0x72756b110;
constexpr size_t kDefaultShrinkTries = 40;

const std::vector<ki::Run> &Runs() {
  static const std::vector<ki::Run> runs = [] {
    if (!std::getenv("KIV_INTERFERENCE_SEED")) setenv("KIV_INTERFERENCE_SEED", std::to_string(kDefaultSeed).c_str(), 0);
    return ki::RunsFromEnvironment(kDefaultRuns);
  }();
  return runs;
}

std::string Told(const SimController &controller, const ki::StepList &steps, const WalkResult &result) {
  std::string text = "on " + std::string(controller.id) + ": " + ki::Describe(StepTable(), steps) + "\n";
  for (const std::string &v : result.violations) text += "  " + v + "\n";
  return text + "steps taken:\n" + result.trace;
}

// The walk's failure, and the shortest list that still fails the same way.
void Report(const std::string &what, const SimController &controller, const ki::StepList &steps,
            const WalkResult &result) {
  const char *budget = std::getenv("KIV_INTERFERENCE_SHRINK");
  const size_t tries = budget ? size_t(std::strtoul(budget, nullptr, 10)) : kDefaultShrinkTries;
  std::string shortest = "(not shrunk)";
  if (tries > 0) {
    const std::string kind = result.Kind();
    const ki::StepList cut =
        ki::Shrink(steps, [&](const ki::StepList &s) { return Walk(controller, s).Kind() == kind; }, tries);
    shortest = Told(controller, cut, Walk(controller, cut));
  }
  ADD_FAILURE() << what << " breaks the promise\n" << Told(controller, steps, result) << "shortest that still fails:\n"
                << shortest;
}

class SanInterference : public testing::TestWithParam<size_t> {};

TEST_P(SanInterference, SeededWalk) {
  const ki::Run run = Runs()[GetParam()];
  const SimController &controller = ControllerOfSeed(run.seed);
  const ki::StepList steps = ki::Generate(StepTable(), run.seed, kWalkLength);
  std::cerr << "interference run " << run.index << ": seed " << run.seed << " on " << controller.id << ": "
            << ki::Describe(StepTable(), steps) << std::endl;
  const WalkResult result = Walk(controller, steps);
  if (std::getenv("KIV_INTERFERENCE_TRACE")) std::cerr << result.trace;
  if (HasFatalFailure() || !result.Failed()) return;
  Report("seed " + std::to_string(run.seed), controller, steps, result);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SanInterference, testing::Range<size_t>(0, Runs().size()),
                         [](const testing::TestParamInfo<size_t> &info) {
                           return "seed" + std::to_string(Runs()[info.param].seed);
                         });

// The list KIV_INTERFERENCE_STEPS names, on the controller
// KIV_INTERFERENCE_CONTROLLER names (the first by default); skipped
// without a list.
TEST(SanInterferenceSteps, FromEnvironment) {
  const char *text = std::getenv("KIV_INTERFERENCE_STEPS");
  if (!text) GTEST_SKIP() << "KIV_INTERFERENCE_STEPS names no steps";
  const char *named = std::getenv("KIV_INTERFERENCE_CONTROLLER");
  const SimController *controller = &Controllers().front();
  for (const SimController &c : Controllers())
    if (named && c.id == std::string(named)) controller = &c;
  const ki::StepList steps = ki::Parse(StepTable(), text);
  const WalkResult result = Walk(*controller, steps);
  if (std::getenv("KIV_INTERFERENCE_TRACE")) std::cerr << result.trace;
  if (result.Failed()) Report("the list", *controller, steps, result);
}

} // namespace
} // namespace saninterference

namespace saninterference {
namespace {

// Walks that found faults, shrunk.
struct FoundCase {
  const char *name;
  const char *controller;
  const char *steps;
};

void PrintTo(const FoundCase &c, std::ostream *os) { *os << c.name; }

class SanInterferenceFound : public testing::TestWithParam<FoundCase> {};

TEST_P(SanInterferenceFound, KeepsThePromise) {
  const SimController *controller = nullptr;
  for (const SimController &c : Controllers())
    if (c.id == std::string(GetParam().controller)) controller = &c;
  ASSERT_NE(controller, nullptr) << GetParam().controller;
  const WalkResult result = Walk(*controller, ki::Parse(StepTable(), GetParam().steps));
  EXPECT_FALSE(result.Failed()) << Told(*controller, ki::Parse(StepTable(), GetParam().steps), result);
}

const FoundCase kFound[] = {
    // Apply of an online expansion with no drive added: the questions, the
    // typed YES, the wizard closed, and nothing sent or said.
    {"ExpandLogicalDriveWithNoDriveAdded", "s1810", "expand-ld#0, apply#0"},
    {"AddLogicalDriveWithNoDriveAdded", "s2068", "expand-add#0, apply#0"},
    // Automatic and assisted Add Logical Drive beside the controller's
    // drives: the proposal's drive went to the wrong entry, so its record
    // carried no stripe size and the controller refused it; the assisted
    // one also dropped the controller's hot spare.
    {"AutomaticAddIsWritten", "s1810", "auto-add#0, apply#0"},
    {"AssistedAddKeepsTheHotSpare", "s1810", "assist-add#0, apply#0"},
    // Automatic Add with every disk in the array but the hot spare: the
    // spare became a JBOD drive.
    {"AutomaticAddBesideAFullArrayLeavesTheHotSpare", "s2068", "auto-new#0, apply#0, auto-add#0, apply#0"},
    // A logical drive deleted in an edit that was cancelled: the next
    // edit, which deleted nothing, deleted it.
    {"ACancelledEditsDeletionStaysWithIt", "s2068", "custom-edit#0, ld-delete#0, cancel#0, custom-edit#0, apply#0"},
    // A new configuration after a member failed and its spare took over:
    // the proposal took the dead drive, the controller refused it at every
    // Apply.
    {"ANewConfigurationLeavesTheDeadDrive", "s1810", "drive-fail#0, auto-new#0, apply#0, apply#0"},
    // Another client made a hot spare before Add Logical Drive: the commit
    // dropped it, since the pages had not shown it.
    {"AnotherClientsSpareStaysThroughAnAdd", "s1810", "other-spare#0, custom-add#0, apply#0"},
    // A write refused and its write-back refused too: the controller may
    // hold nothing, and the box names the copy kept of what it held.
    {"ARefusedWriteBackKeepsACopy", "s1810", "inject#1000101, auto-new#0, apply#0"},
    // The reset after a good write refused every time: told as written
    // with the reset failed, not as another writer's change.
    {"AResetRefusedAfterAGoodWrite", "s1810", "reset-refused#0, auto-new#0, apply#0"},
    // Another client made a drive while the Finish page showed: the plan
    // made before it was sent, and refused.
    {"AnotherClientsDriveMadeBeforeApply", "s1810", "auto-add#0, other-add#0, apply#0"},
    // Another client deleted the only drive, then a new configuration's
    // Logical Drives page told a firmware error for the missing drive 0,
    // though the page goes on without it and the write went through.
    {"NoDriveZeroBehindTheLogicalDrivesPage", "s1810", "other-delete#0, custom-new#0, apply#0"},
    // A drive failed during an edit of an older controller, then Apply
    // went on to the mapping page: the wizard closed while the page waited
    // for its host discovery, and the program crashed.
    {"ADriveFailsBeforeTheMappingPage", "o1635", "custom-edit#77a9e1f2b49950c0, drive-fail#14907c5e3bb6c7de, apply#2d1a846da4d40d8"},
};

INSTANTIATE_TEST_SUITE_P(Faults, SanInterferenceFound, testing::ValuesIn(kFound),
                         [](const testing::TestParamInfo<FoundCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace saninterference
