// rukcl's interference walk: the table of its step kinds (the user's
// steps through the wizard, its pages and the File menu, and what else
// happens to the controller meanwhile), the drivers that take each step on
// the real program, and the check after each: what the controller holds
// against what the program's last box says (tests/support/write_invariant.h).
#pragma once

#include <string>
#include <vector>

#include "tests/clients/san_interference_tests/san_world.h"
#include "tests/support/interference.h"
#include "tests/support/write_invariant.h"

namespace saninterference {

namespace ki = kivtest::interference;

// The step kinds and their weights.
const std::vector<ki::StepKind> &StepTable();

// What one run found: the broken promises, each with the step that broke
// it, and the steps as they went (for the failure's message).
struct WalkResult {
  std::vector<std::string> violations;
  std::string trace;
  bool Failed() const { return !violations.empty(); }
  // What broke first, without the step's place or numbers: a shrunk list
  // must still break the promise this way.
  std::string Kind() const;
};

// One run: a fresh world on controller, the steps in order, the check
// after each. Stops at the first step that breaks the promise.
WalkResult Walk(const SimController &controller, const ki::StepList &steps);

// The controller a seed's run walks on.
const SimController &ControllerOfSeed(uint64_t seed);

} // namespace saninterference
