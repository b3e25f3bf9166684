#!/usr/bin/env bash
# Driver requests through vxllib to kivdrvd on a simulated host, beside a
# bare loopback echo of the same bytes, from 1 and 8 clients (see
# driver_bench.cpp). The program starts kivdrvd and the echo on free
# loopback ports and stops them.
set -euo pipefail
build=${1:?usage: run.sh <build-folder>}
"$build/bin/driver_bench"
