#!/usr/bin/env bash
# Installs what the build and tests need, builds the suite twice (plain, and
# under AddressSanitizer + UndefinedBehaviorSanitizer), runs every test in
# both builds, then runs the benchmarks once, briefly (KIV_BENCH_BRIEF=1).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh

kiv_install_packages
kiv_build_normal
kiv_build_asan
kiv_test build/normal
kiv_test build/asan
KIV_BENCH_BRIEF=1 bench/run-all.sh build/normal
