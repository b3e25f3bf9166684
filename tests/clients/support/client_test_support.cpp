#include "tests/clients/support/client_test_support.h"

#include <gtest/gtest.h>

namespace clienttest {

ScriptedBoxes::ScriptedBoxes() {
  on_unexpected = [](const std::string &what) { ADD_FAILURE() << what; };
}

} // namespace clienttest
