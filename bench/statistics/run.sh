#!/usr/bin/env bash
# kiv2cl's Statistics View: kivdrvd on the default scenario's simulated
# host, kivserv per connection behind socat (see host_statistics_bench.cpp).
set -euo pipefail
build=${1:?usage: bench/statistics/run.sh <build-folder>}
bin=$build/bin
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
. "$top/scripts/loopback-services.sh"
kiv_require_programs "$bin" kivdrvd kivserv host_statistics_bench
tmp=$(mktemp -d "${TMPDIR:-/tmp}/host-statistics-bench.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

kiv_start_simulated_kivserv "$bin" "$tmp" "$top/etc/scenarios/default.json" benchadmin || exit 1
KIV_BENCH_PEERS="${pids[*]}" KIVSERV_PASSWORD=$password "$bin/host_statistics_bench" "$port" benchadmin "$tmp"
