#!/usr/bin/env bash
# Events raised on the simulated host to a kivevent listener and to
# kivevlog's log, beside the monitor interval (see events_bench.cpp). The
# program starts kivdrvd, the two daemons and a listener on free loopback
# ports, and stops them by their pids.
set -euo pipefail
build=${1:?usage: bench/events/run.sh <build-folder>}
. "$(dirname "$0")/../../scripts/loopback-services.sh"
kiv_require_programs "$build/bin" kivdrvd kivevent kivevlog events_bench
"$build/bin/events_bench"
