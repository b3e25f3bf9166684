// What the SAN event tests share (the client event tests' helpers).
#pragma once

#include "tests/clients/support/event_test_support.h"

namespace santest {

using clienttest::Lines;
using clienttest::UseUtc;
using clienttest::WriteRecorder;

} // namespace santest
