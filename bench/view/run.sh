#!/usr/bin/env bash
# kiv2cl's controller view: kivdrvd on the default scenario's simulated
# host, kivserv per connection behind socat (see host_view_bench.cpp).
set -euo pipefail
build=${1:?usage: bench/view/run.sh <build-folder>}
bin=$build/bin
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
. "$top/scripts/loopback-services.sh"
kiv_require_programs "$bin" kivdrvd kivserv host_view_bench
tmp=$(mktemp -d "${TMPDIR:-/tmp}/host-view-bench.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

kiv_start_simulated_kivserv "$bin" "$tmp" "$top/etc/scenarios/default.json" benchadmin || exit 1
KIV_BENCH_PEERS="${pids[*]}" KIVSERV_PASSWORD=$password "$bin/host_view_bench" "$port" benchadmin
