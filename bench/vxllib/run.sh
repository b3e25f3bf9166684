#!/usr/bin/env bash
# vxl_ioctl round trips through kivdrvd in both library builds, each beside
# a bare loopback TCP round trip of the same sizes in the same run. Each
# program starts kivdrvd on a free loopback port (log in a temp folder) and
# stops it by its pid.
set -euo pipefail
build=${1:?usage: run.sh <build-folder>}
for program in vxllib_bench vxllib_mt_bench; do
  "$build/bin/$program" 2000
done
