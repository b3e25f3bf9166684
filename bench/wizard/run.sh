#!/usr/bin/env bash
# kiv2cl's wizard commit: kivdrvd on the host client's simulated host
# (etc/scenarios/host-client.json), kivserv per connection behind socat
# (see host_wizard_bench.cpp).
set -euo pipefail
build=${1:?usage: bench/wizard/run.sh <build-folder>}
bin=$build/bin
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
. "$top/scripts/loopback-services.sh"
kiv_require_programs "$bin" kivdrvd kivserv host_wizard_bench
tmp=$(mktemp -d "${TMPDIR:-/tmp}/host-wizard-bench.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

kiv_start_simulated_kivserv "$bin" "$tmp" "$top/etc/scenarios/host-client.json" benchadmin || exit 1
KIV_BENCH_PEERS="${pids[*]}" KIVSERV_PASSWORD=$password "$bin/host_wizard_bench" "$port" benchadmin
