#!/usr/bin/env bash
# rukcl's controller window reload through kivserv behind socat, with
# kivdrvd on the simulated host (see card_bench.cpp).
set -euo pipefail
build=${1:?usage: bench/card/run.sh <build-folder>}
bin=$build/bin
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv card_bench
tmp=$(mktemp -d "${TMPDIR:-/tmp}/card-bench.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

ipc_port=$(kiv_free_port)
drv_pid=$(KIV_SIMULATION=$top/etc/scenarios/default.json KIV_SIM_STATE=$tmp/sim-state.json \
  KIV_SIM_CONTROL=$tmp/sim.sock kiv_start_kivdrvd "$bin" "$tmp" "$ipc_port") || { echo "kivdrvd did not start"; exit 1; }
pids+=("$drv_pid")

password=$(openssl rand -hex 8)
kiv_fixture_accounts "$tmp" "$password" benchuser
printf '#!/bin/sh\nexec env %s KIVSERV_CONFIG=%s %s -i %s\n' "$(kiv_nss_wrapper_env "$tmp")" \
  "$tmp/absent.conf" "$bin/kivserv" "$ipc_port" >"$tmp/kivserv.sh"
chmod 700 "$tmp/kivserv.sh"

port=$(kiv_free_port)
socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" "EXEC:$tmp/kivserv.sh,nofork" &
pids+=("$!")
kiv_wait_for_port "$port"
KIV_BENCH_PEERS="${pids[*]}" KIVSERV_PASSWORD=$password QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp \
  "$bin/card_bench" "$port" benchuser
