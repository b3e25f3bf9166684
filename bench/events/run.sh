#!/usr/bin/env bash
# kivevent and kivevlog on the simulated host: per-event delivery and
# logging of a burst, and one event's latency (see events_bench.cpp). The
# program starts kivdrvd, the two daemons and a bench listener on free
# loopback ports, and stops them by their pids.
set -euo pipefail
build=${1:?usage: bench/events/run.sh <build-folder>}
for program in kivdrvd kivevent kivevlog events_bench; do
  [ -x "$build/bin/$program" ] || { echo "$program is not built yet: skipped"; exit 0; }
done
"$build/bin/events_bench" 100
