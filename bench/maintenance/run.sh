#!/usr/bin/env bash
# kiv2cl's Error Table and Flash Utility: kivdrvd on the default
# scenario's simulated host with 256 request-sense events raised, kivserv
# per connection behind socat (see host_maintenance_bench.cpp).
set -euo pipefail
build=${1:?usage: bench/maintenance/run.sh <build-folder>}
bin=$build/bin
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
. "$top/scripts/loopback-services.sh"
kiv_require_programs "$bin" kivdrvd kivserv kivsimctl host_maintenance_bench
tmp=$(mktemp -d "${TMPDIR:-/tmp}/host-maintenance-bench.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

kiv_start_simulated_kivserv "$bin" "$tmp" "$top/etc/scenarios/default.json" benchadmin || exit 1
for _ in $(seq 256); do
  KIV_SIM_CONTROL=$tmp/sim.sock "$bin/kivsimctl" event pci0 28 0 1 0 --sense 700003000000000a000000001100 >/dev/null
done
KIV_BENCH_PEERS="${pids[*]}" KIVSERV_PASSWORD=$password "$bin/host_maintenance_bench" "$port" benchadmin "$tmp"
