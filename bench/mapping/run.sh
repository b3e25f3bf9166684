#!/usr/bin/env bash
# rukcl's host discovery: one kivdrvd on the simulated host of the SAN
# mapping scenario, and kivserv behind socat on 127.0.0.1 to 127.0.0.8 of
# one data port with a fixture administrator (see discovery_bench.cpp).
set -euo pipefail
build=${1:?usage: bench/mapping/run.sh <build-folder>}
bin=$build/bin
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/scripts/loopback-services.sh"
kiv_require_programs "$bin" kivdrvd kivserv discovery_bench
tmp=$(mktemp -d "${TMPDIR:-/tmp}/discovery-bench.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

kiv_start_simulated_kivserv "$bin" "$tmp" "$top/etc/scenarios/san_mapping.json" kivroot >/dev/null
# The same kivserv start-up (kivserv.sh, written by the first) on .2 to .8.
for host in $(seq 2 8); do
  socat "TCP-LISTEN:$port,bind=127.0.0.$host,reuseaddr,fork" "EXEC:$tmp/kivserv.sh,nofork" \
    </dev/null >/dev/null 2>>"$tmp/socat.err" &
  pids+=("$!")
done
# Waits for the 8 listeners without connecting (a probe would start a kivserv).
for _ in $(seq 100); do
  [ "$(grep -c "$(printf ':%04X 00000000:0000 0A' "$port")" /proc/net/tcp)" -ge 8 ] && break
  sleep 0.1
done
KIVSERV_PASSWORD=$password "$bin/discovery_bench" "$port" kivroot
