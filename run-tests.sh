#!/usr/bin/env bash
# Installs what the build and tests need, builds the suite twice (plain, and
# under AddressSanitizer + UndefinedBehaviorSanitizer), runs every test in
# both builds, then runs the benchmarks once, briefly.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh

kiv_install_packages
kiv_build build/normal -DKIV_WERROR=ON
kiv_build build/asan -DKIV_WERROR=ON -DKIV_SANITIZE=ON
kiv_test build/normal
kiv_test build/asan
bench/run-all.sh build/normal
