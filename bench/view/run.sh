#!/usr/bin/env bash
# kiv2cl's controller view: kivdrvd on the default scenario's simulated
# host, kivserv per connection behind socat (see host_view_bench.cpp).
set -euo pipefail
build=${1:?usage: bench/view/run.sh <build-folder>}
bin=$build/bin
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv host_view_bench
tmp=$(mktemp -d "${TMPDIR:-/tmp}/host-view-bench.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

ipc_port=$(kiv_free_port)
drv_pid=$(KIV_SIMULATION=$top/etc/scenarios/default.json KIV_SIM_STATE=$tmp/sim-state.json \
  KIV_SIM_CONTROL=$tmp/sim.sock kiv_start_kivdrvd "$bin" "$tmp" "$ipc_port") || { echo "kivdrvd did not start"; exit 1; }
pids+=("$drv_pid")

password=$(openssl rand -hex 8)
kiv_fixture_accounts "$tmp" "$password" benchadmin
read -r socat_pid port < <(kiv_start_kivserv "$bin" "$tmp" "$ipc_port" benchadmin)
pids+=("$socat_pid")
KIV_BENCH_PEERS="${pids[*]}" KIVSERV_PASSWORD=$password "$bin/host_view_bench" "$port" benchadmin
