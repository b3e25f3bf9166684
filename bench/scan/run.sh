#!/usr/bin/env bash
# The first bus scan of a fresh kivdrvd with 2, 8 and 32 simulated external
# controllers whose discoveries end between 0.1 and 1 s (external-*.json),
# beside the discovery alone (see scan_bench.cpp).
set -euo pipefail
build=${1:?usage: run.sh <build-folder>}
here=$(cd "$(dirname "$0")" && pwd)
"$build/bin/scan_bench" "$here/external-2.json" "$here/external-8.json" "$here/external-32.json"
