#!/usr/bin/env bash
# QRCIOC_GET_DRIVER_VERSION and QRCIOC_GETSYSINFO round trips (request,
# acknowledgement, reply) to kivdrvd on one kept connection, beside a bare
# loopback TCP round trip of the same sizes in the same run. The program
# starts kivdrvd on a free loopback port (log in a temp folder) and stops it
# by its pid. A ratio in the hundreds would mean a Nagle stall.
set -euo pipefail
build=${1:?usage: run.sh <build-folder>}
"$build/bin/driver_bench" 3000
