#!/usr/bin/env bash
# QRCIOC_USER_NCMD (sub-opcode 1, 1024 bytes back) through vxl_ioctl to the
# internal and to an external controller of a simulated host, beside a bare
# loopback TCP round trip of the same sizes in the same run; prints both
# ratios. The program starts kivdrvd on a free loopback port with a scenario
# in a temp folder and stops it by its pid.
set -euo pipefail
build=${1:?usage: run.sh <build-folder>}
"$build/bin/ncmd_bench" 2000
