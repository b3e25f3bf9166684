#!/usr/bin/env bash
# Installs what the build and tests need, builds the suite and runs every
# test, then builds it again under AddressSanitizer + UndefinedBehaviorSanitizer
# and runs every test there, then runs the benchmarks once, briefly
# (KIV_BENCH_BRIEF=1). The plain tests report before the long sanitizer
# build starts.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh

trap 'kiv_phase_times' EXIT
total=$SECONDS
kiv_phase packages kiv_install_packages
kiv_phase "build normal" kiv_build_normal
kiv_phase "tests normal" kiv_test build/normal
kiv_phase "build asan" kiv_build_asan
kiv_phase "tests asan" kiv_test build/asan
kiv_phase benchmarks env KIV_BENCH_BRIEF=1 bench/run-all.sh build/normal
KIV_PHASES+=("$(printf '%-24s %3dm%02ds' total $(((SECONDS - total) / 60)) $(((SECONDS - total) % 60)))")
