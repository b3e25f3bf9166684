#!/usr/bin/env bash
# kivserv through socat with kivdrvd (on the simulated host) behind it,
# beside a minimal sign-on peer that socat starts the same way: new
# connections with their sign-on, and requests on a kept connection (see
# kivserv_bench.cpp).
set -euo pipefail
build=${1:?usage: bench/server/run.sh <build-folder>}
bin=$build/bin
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/scripts/loopback-services.sh"
kiv_require_programs "$bin" kivdrvd kivserv kivserv_bench kiv_bench_signon_peer
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kivserv-bench.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

KIV_SIMULATION=$top/etc/scenarios/default.json KIV_SIM_STATE=$tmp/sim-state.json KIV_SIM_CONTROL=$tmp/sim.sock \
  kiv_start_kivdrvd_on_free_port "$bin" "$tmp" || { echo "kivdrvd did not start"; exit 1; }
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

printf '#!/bin/sh\nexec env %s KIVSERV_CONFIG=%s %s\n' "$(kiv_nss_wrapper_env "$tmp")" \
  "$tmp/absent.conf" "$bin/kiv_bench_signon_peer" >"$tmp/peer.sh"
chmod 700 "$tmp/peer.sh"
peer_port=$(kiv_free_port)
socat "TCP-LISTEN:$peer_port,bind=127.0.0.1,reuseaddr,fork" "EXEC:$tmp/peer.sh,nofork" &
pids+=("$!")
kiv_wait_for_port "$peer_port"
KIV_BENCH_PEERS="${pids[*]}" KIVSERV_PASSWORD=$password "$bin/kivserv_bench" "$port" "$peer_port" benchuser
