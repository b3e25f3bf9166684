// The least a probe round can take on this machine: the super-server
// stand-in (socat, one listener per loopback address) starts a program that
// does nothing for each connection, as many at once as the round has
// servers. A probe round pays each of these starts and more, so its ratio
// to one probe cannot fall below this round's time over the same baseline;
// on a machine whose kernel starts processes one at a time, whatever its
// cores, that bound lies above a goal that presumes parallel start-ups.
#pragma once

#include <cstdint>
#include <string>

#include "bench/support/compare.h"

namespace probebench {

// Connects to 127.0.0.<first> to 127.0.0.<first + count - 1> on port at
// once, a thread each, and waits on every connection until the started
// program has ended and the stand-in closed it. False when a connection
// failed.
bool BareStartRound(uint16_t port, int first, int count);

// The row: BareStartRound(port, first, count) beside the baseline, by plan
// and statistic, its note "<product words> X ms beside <baseline words>
// Y ms"; a row that could not be measured says so. Skipped (0) when the
// run does not want the row. 0 when printed or skipped, 1 when it failed.
int PrintBareStartRow(const std::string &row, uint16_t port, int first, int count, const kivbench::Plan &plan,
                      kivbench::Statistic statistic, const kivbench::Step &baseline,
                      const std::string &product_words, const std::string &baseline_words);

} // namespace probebench
