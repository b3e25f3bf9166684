#!/usr/bin/env bash
# Events raised on the simulated host to a kivevent listener and to
# kivevlog's log, beside the monitor interval (see events_bench.cpp). The
# program starts kivdrvd, the two daemons and a listener on free loopback
# ports, and stops them by their pids.
set -euo pipefail
build=${1:?usage: bench/events/run.sh <build-folder>}
for program in kivdrvd kivevent kivevlog events_bench; do
  [ -x "$build/bin/$program" ] || { echo "$program is not built yet: skipped"; exit 0; }
done
"$build/bin/events_bench"
