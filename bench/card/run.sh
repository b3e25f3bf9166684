#!/usr/bin/env bash
# rukcl's controller window reload through kivserv behind socat, with
# kivdrvd on the simulated host (see card_bench.cpp).
set -euo pipefail
build=${1:?usage: bench/card/run.sh <build-folder>}
bin=$build/bin
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/scripts/loopback-services.sh"
kiv_require_programs "$bin" kivdrvd kivserv card_bench
tmp=$(mktemp -d "${TMPDIR:-/tmp}/card-bench.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

kiv_start_simulated_kivserv "$bin" "$tmp" "$top/etc/scenarios/default.json" benchadmin
KIV_BENCH_PEERS="${pids[*]}" KIVSERV_PASSWORD=$password QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp \
  "$bin/card_bench" "$port" benchadmin
