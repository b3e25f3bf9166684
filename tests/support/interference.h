// Seeded walks for the tests that drive a client's configuration paths
// while other things happen: a weighted table of step kinds, the step
// lists a seed makes of it, the seeds and counts the environment chooses,
// and the shrinker that cuts a failing list down to the steps that matter.
//
//   const std::vector<StepKind> table = {{"apply", 3}, {"event", 1, true}};
//   for (const Run &run : RunsFromEnvironment(20)) {
//     StepList steps = Generate(table, run.seed, 12);
//     if (auto failure = walk(steps)) {
//       StepList shortest = Shrink(steps, [&](const StepList &s) { return walk(s).has_value(); });
//       ADD_FAILURE() << Describe(table, shortest);
//     }
//   }
//
// Each step carries an argument drawn from the seed with it: the client's
// driver reads which drive, which count or which answer from it, so a step
// does the same thing wherever it stands in a shrunk list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kivtest::interference {

// One kind of step: its name in step lists, its weight in the draw (0:
// never drawn, still usable in named cases), and whether it is
// interference (something else than the user) rather than a user step.
struct StepKind {
  std::string name;
  unsigned weight = 1;
  bool interference = false;
};

// One step: the index of its kind in the table and its own argument.
struct Step {
  size_t kind = 0;
  uint64_t arg = 0;
  bool operator==(const Step &) const = default;
};
using StepList = std::vector<Step>;

// length steps drawn by weight with std::mt19937_64 seeded with seed; the
// same table, seed and length always give the same list. Empty when the
// table's weights add up to 0.
StepList Generate(const std::vector<StepKind> &table, uint64_t seed, size_t length);

// The step of the kind named name with arg; a named case of a test's table
// is written with it. Throws std::invalid_argument for an unknown name.
Step Named(const std::vector<StepKind> &table, const std::string &name, uint64_t arg = 0);

// "auto-add#1f, event-info#0, apply#3": each step's kind and argument
// (hexadecimal), as a failing run prints its list.
std::string Describe(const std::vector<StepKind> &table, const StepList &steps);
// Reads a list Describe wrote back; throws std::invalid_argument for a
// name the table lacks or a malformed argument.
StepList Parse(const std::vector<StepKind> &table, const std::string &text);

// One run of a walk: its number (from 0) and its seed.
struct Run {
  size_t index = 0;
  uint64_t seed = 0;
};
// The runs the environment chooses: KIV_INTERFERENCE_SEED the first
// run's seed (decimal or 0x hexadecimal; else one drawn from the system's
// random device), KIV_INTERFERENCE_RUNS their count (else default_runs).
// Run i has seed first + i, so a failing run's seed given as
// KIV_INTERFERENCE_SEED with KIV_INTERFERENCE_RUNS=1 runs it again.
// Prints "interference: N runs from seed S" to standard error.
// Throws std::invalid_argument for a value that is not a number.
std::vector<Run> RunsFromEnvironment(size_t default_runs);

// The shortest list that still fails, found by removing steps: halves,
// then smaller chunks, then single steps, until no single step can go.
// fails runs a list and tells whether it fails; it is called at most
// max_tries times (the best list so far is returned then). failing must
// fail.
StepList Shrink(const StepList &failing, const std::function<bool(const StepList &)> &fails, size_t max_tries = 200);

} // namespace kivtest::interference
