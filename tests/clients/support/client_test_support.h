// What the client tests add to the shared test helpers (tests/support/):
// a wait with a default time limit and a scripted interaction that fails
// the test on an unexpected box.
#pragma once

#include <chrono>
#include <functional>

#include "clients/platform/interaction.h"
#include "tests/support/ports.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace clienttest {

// kivtest::wait_until with ten seconds unless told otherwise.
inline bool WaitUntil(const std::function<bool()> &probe,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  return kivtest::wait_until(probe, timeout);
}

// A ScriptedInteraction whose unexpected boxes fail the current test.
class ScriptedBoxes : public plat::ScriptedInteraction {
public:
  ScriptedBoxes();
};

} // namespace clienttest
