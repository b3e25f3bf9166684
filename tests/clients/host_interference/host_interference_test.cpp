// kiv2cl's configuration writes under interference. Seeded walks (the
// environment's KIV_INTERFERENCE_SEED and KIV_INTERFERENCE_RUNS choose them;
// each run prints its seed) and the walks that found faults, named. A
// failing walk is shrunk to the fewest steps that still fail, each try in
// a fresh program: this test program run again on that list alone.
#include <cstdlib>
#include <unistd.h>

#include "tests/clients/host_interference/walk_fixture.h"
#include "tests/support/process.h"

namespace {

using namespace hostinterference;
using walk::StepList;

// Walks this long reach a wizard's Apply a few times each.
constexpr size_t kWalkLength = 16;
// The walks a build runs when the environment names none, from a fixed seed.
constexpr size_t kDefaultRuns = 4;
constexpr uint64_t kDefaultSeed = 0x6b6976110;

const std::vector<walk::Run> &Runs() {
  static const std::vector<walk::Run> runs = [] {
    if (!std::getenv("KIV_INTERFERENCE_SEED")) setenv("KIV_INTERFERENCE_SEED", std::to_string(kDefaultSeed).c_str(), 0);
    return walk::RunsFromEnvironment(kDefaultRuns);
  }();
  return runs;
}

// Whether the steps fail in a program of their own: this test program run
// again on them (KIV_INTERFERENCE_STEPS) through the family's
// FromEnvironment test.
bool FailsAlone(const char *family, const StepList &steps) {
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return false;
  kivtest::SpawnOptions options;
  options.env = {{"KIV_INTERFERENCE_STEPS", walk::Describe(StepTable(), steps)}};
  kivtest::ChildProcess child(std::string(self, size_t(n)), {std::string("--gtest_filter=") + family + ".FromEnvironment"},
                              options);
  const std::optional<int> status = child.wait_exit(std::chrono::minutes(4));
  return status && *status != 0;
}

// The steps' failure shrunk and told: the seed, the whole list and the
// shortest list that still fails (KIV_INTERFERENCE_SHRINK tries at most,
// 40 by default; 0 tells the whole list only).
void Report(const char *family, const std::string &what, const StepList &steps, const std::string &broken) {
  const char *budget = std::getenv("KIV_INTERFERENCE_SHRINK");
  const size_t tries = budget ? size_t(std::strtoul(budget, nullptr, 10)) : 40;
  std::string shortest = "(not shrunk)";
  if (tries > 0)
    shortest = walk::Describe(
        StepTable(), walk::Shrink(steps, [family](const StepList &s) { return FailsAlone(family, s); }, tries));
  ADD_FAILURE() << what << "\nsteps: " << walk::Describe(StepTable(), steps) << "\n" << broken
                << "shortest that still fails: " << shortest;
}

// pci0 on firmware 6.00.
class OlderHostWalk : public HostWalk {
protected:
  bool OlderFirmware() const override { return true; }
};

template <class Walker> class SeededWalks : public Walker, public testing::WithParamInterface<size_t> {
protected:
  void RunSeed(const char *family) {
    const walk::Run run = Runs()[this->GetParam()];
    std::fprintf(stderr, "interference run %zu: seed %llu\n", run.index, static_cast<unsigned long long>(run.seed));
    const StepList steps = walk::Generate(StepTable(), run.seed, kWalkLength);
    const std::string broken = this->Walk(steps);
    if (broken.empty() || this->HasFatalFailure()) return;
    this->TearDown(); // the shrinker's programs run alone
    Report(family, "seed " + std::to_string(run.seed), steps, broken);
  }
};

using HostInterference = SeededWalks<HostWalk>;
using OlderHostInterference = SeededWalks<OlderHostWalk>;

TEST_P(HostInterference, SeededWalk) { RunSeed("HostInterferenceSteps"); }
TEST_P(OlderHostInterference, SeededWalk) { RunSeed("OlderHostInterferenceSteps"); }

std::string SeedName(const testing::TestParamInfo<size_t> &info) { return "seed" + std::to_string(Runs()[info.param].seed); }
INSTANTIATE_TEST_SUITE_P(Seeds, HostInterference, testing::Range<size_t>(0, Runs().size()), SeedName);
INSTANTIATE_TEST_SUITE_P(Seeds, OlderHostInterference, testing::Range<size_t>(0, Runs().size()), SeedName);

// The list KIV_INTERFERENCE_STEPS names, alone (the shrinker's tries, and
// a list to run again by hand); skipped without it.
template <class Walker> class StepsFromEnvironment : public Walker {
protected:
  void RunSteps() {
    const char *text = std::getenv("KIV_INTERFERENCE_STEPS");
    if (!text) GTEST_SKIP() << "KIV_INTERFERENCE_STEPS names no steps";
    const std::string broken = this->Walk(walk::Parse(StepTable(), text));
    EXPECT_EQ(broken, "");
  }
};
using HostInterferenceSteps = StepsFromEnvironment<HostWalk>;
using OlderHostInterferenceSteps = StepsFromEnvironment<OlderHostWalk>;
TEST_F(HostInterferenceSteps, FromEnvironment) { RunSteps(); }
TEST_F(OlderHostInterferenceSteps, FromEnvironment) { RunSteps(); }

// Walks that found faults, shrunk.
struct FoundCase {
  const char *name;
  const char *steps;
  friend void PrintTo(const FoundCase &c, std::ostream *out) { *out << c.steps; }
};

template <class Walker> class FoundWalks : public Walker, public testing::WithParamInterface<FoundCase> {
protected:
  void RunCase() {
    const std::string broken = this->Walk(walk::Parse(StepTable(), this->GetParam().steps));
    EXPECT_EQ(broken, "") << this->GetParam().steps;
  }
};
using HostInterferenceFound = FoundWalks<HostWalk>;
using OlderHostInterferenceFound = FoundWalks<OlderHostWalk>;

TEST_P(HostInterferenceFound, KeepsThePromise) { RunCase(); }
TEST_P(OlderHostInterferenceFound, KeepsThePromise) { RunCase(); }

const FoundCase kFound[] = {
    // An informational event, or Scan Devices, while the Finish page shows:
    // the refresh took the wizard's plan and Apply closed as after a write.
    {"EventWithTheFinishPageShowing", "auto-add#0, event-info#0, apply#1"},
    {"ScanWithTheFinishPageShowing", "auto-add#0, scan#0, apply#1"},
    // Another client deleted a drive while the wizard was open: the box said
    // so and left the wizard open, to say it again at each Apply.
    {"AnotherClientDeletedADrive", "auto-add#0, other-deletes#1, apply#1"},
    // Automatic Add beside full arrays took the hot spare as a data disk.
    {"HotSpareBesideFullArrays", "auto-add#0, apply#1"},
    // Scan Devices during Expand Array kept the drive dragged before it.
    {"ScanDuringExpandArray", "manual-expand#0, drag-free#1, scan#0, drag-free#2, next#0, apply#1"},
    // Expand Array open while another client deleted the array's only
    // drive, then an event's refresh: Apply asked, closed as after a write
    // and wrote nothing; with a drive dragged onto the array, the growth of
    // the deleted drive was sent, and refused.
    {"ExpandArrayAfterAnotherClientDeletedItsDrive", "manual-expand#0, other-deletes#0, event-info#0, next#0, apply#1"},
    {"ExpandArrayOntoADeletedDrive", "manual-expand#0, other-deletes#0, event-info#0, drag-free#1, next#0, apply#1"},
    // Automatic and assisted Expand Array: the Finish page planned the
    // array's growth, Apply asked, closed and sent nothing (the grown
    // drives were not in the plan).
    {"AutomaticExpandArray", "auto-expand#0, apply#1"},
    {"AssistedExpandArray", "assisted-expand#0, apply#1"},
    // The hot spare dragged into the array Expand Array grows: sent as a
    // new member while still a spare, refused by the controller.
    {"HotSpareDraggedIntoExpandArray", "manual-expand#0, drag-free#0, next#0, apply#1"},
    // The same with the growth refused: the spare, deleted for it, is a
    // spare again.
    {"RefusedExpansionOntoTheHotSpare", "manual-expand#0, drag-free#0, next#0, inject-write#30000, apply#1"},
    // Automatic Expand Array after another client deleted a drive or made
    // one on a free disk: the array and disks were chosen from the view's
    // tables as last read (an array with no drive left to grow: nothing
    // sent, the wizard closed silently; the other client's disk: refused).
    {"AutomaticExpandArrayAfterAnotherClientDeletedADrive", "other-deletes#1, auto-expand#0, apply#1"},
    {"AutomaticExpandArrayAfterAnotherClientAddedADrive", "other-adds#1, auto-expand#0, apply#1"},
    // Edit Configuration with a free disk dragged into an existing array:
    // the array's logical drive left the plan, the write took nothing, and
    // the wizard closed as after a write (Physical Device Options opened).
    {"EditAddsADiskToAnArray", "manual-edit#0, drag-free#10001, next#0, apply#1"},
    // Clear of both arrays with the second release refused: the first was
    // gone and the box told the firmware's error alone. The groups go back;
    // refused again, the box names the copy kept.
    {"ClearRefusedHalfWay", "inject-clear#102, clear#100000003"},
    {"ClearAndItsWriteBackRefused", "inject-clear#100, clear#100000003"},
    // Another client made a spare and a drive, then deleted the drive: its
    // disk stays in the drive's group, which the controller keeps, and
    // assisted Expand Array grew onto it (refused as used).
    {"AssistedExpandArrayOntoADiskLeftInAGroup",
     "other-spare#6fb9024f65b29af5, other-adds#4b2d9dca5d2fc23d, other-deletes#35a75568d4e86ff4, "
     "assisted-expand#5218e41012123595, apply#2e6dcc60fc584023"},
};

// The same on firmware 6.00.
const FoundCase kOlderFound[] = {
    {"AutomaticExpandArrayAfterAnotherClientAddedADrive", "other-adds#1, auto-expand#0, apply#1"},
    // Clear without its dialog: every group goes, the second refused.
    {"ClearRefusedHalfWay", "inject-clear#102, clear#100000003"},
    {"ClearAndItsWriteBackRefused", "inject-clear#100, clear#100000003"},
    // Assisted Expand Array open while another client made a drive on the
    // free disk the plan grows onto: the growth was sent, and refused.
    {"AssistedExpandArrayOntoAnotherClientsDisk",
     "assisted-expand#3a4b86c3b9b4e05, other-adds#40e662c1af1d5c81, apply#d5805756536c3d91"},
    // The hot spare dragged into the array Expand Array grows, sent while
    // still a spare; and with the growth refused, the spare is back.
    {"HotSpareDraggedIntoExpandArray", "manual-expand#0, drag-free#0, next#0, apply#1"},
    {"RefusedExpansionOntoTheHotSpare", "manual-expand#0, drag-free#0, next#0, inject-write#40200, apply#1"},
};

std::string CaseName(const testing::TestParamInfo<FoundCase> &info) { return std::string(info.param.name); }
INSTANTIATE_TEST_SUITE_P(Faults, HostInterferenceFound, testing::ValuesIn(kFound), CaseName);
INSTANTIATE_TEST_SUITE_P(Faults, OlderHostInterferenceFound, testing::ValuesIn(kOlderFound), CaseName);

} // namespace
