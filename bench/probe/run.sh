#!/usr/bin/env bash
# rukcl's probe round: one kivdrvd on the simulated host, and kivserv behind
# socat on 127.0.0.1 to 127.0.0.64 of one data port (see probe_bench.cpp).
set -euo pipefail
build=${1:?usage: bench/probe/run.sh <build-folder>}
bin=$build/bin
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/scripts/loopback-services.sh"
kiv_require_programs "$bin" kivdrvd kivserv probe_bench host_probe_bench
tmp=$(mktemp -d "${TMPDIR:-/tmp}/probe-bench.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

KIV_SIMULATION=$top/etc/scenarios/default.json KIV_SIM_STATE=$tmp/sim-state.json KIV_SIM_CONTROL=$tmp/sim.sock \
  kiv_start_kivdrvd_on_free_port "$bin" "$tmp" || { echo "kivdrvd did not start"; exit 1; }
pids+=("$drv_pid")
# socat execs kivserv itself, as the super-server does: a wrapper (a shell
# and env before kivserv) would add two program starts to every probe, more
# than kivserv's own start costs. The setting's path reaches kivserv through
# socat's environment; the link keeps the build folder's path out of socat's
# address syntax.
export KIVSERV_CONFIG=$tmp/absent.conf
ln -s "$(cd "$bin" && pwd)/kivserv" "$tmp/kivserv"

# start_listeners <port> <command>: socat on 127.0.0.1 to 127.0.0.64 at
# the port, execing the command for each connection.
start_listeners() {
  local host
  for host in $(seq 64); do
    socat "TCP-LISTEN:$1,bind=127.0.0.$host,reuseaddr,fork,backlog=64" "EXEC:$2,nofork" \
      </dev/null >/dev/null 2>>"$tmp/socat.err" &
    pids+=("$!")
  done
}
port=$(kiv_free_port)
start_listeners "$port" "$tmp/kivserv -i $ipc_port"
# The same stand-in on a second port starts a program that does nothing
# (true, as dynamically linked as kivserv) for each connection: the rows
# that time these starts at once show the least a round can take here.
bare_port=$(kiv_free_port)
while [ "$bare_port" = "$port" ]; do bare_port=$(kiv_free_port); done
true_program=/bin/true
[ -x "$true_program" ] || true_program=/usr/bin/true
start_listeners "$bare_port" "$true_program"
# Waits for the 128 listeners without connecting (a probe would start a
# kivserv).
listening() { grep -c "$(printf ':%04X 00000000:0000 0A' "$1")" /proc/net/tcp || true; }
for _ in $(seq 100); do
  [ "$(listening "$port")" -ge 64 ] && [ "$(listening "$bare_port")" -ge 64 ] && break
  sleep 0.1
done
"$bin/probe_bench" "$port" "$bare_port"
"$bin/host_probe_bench" "$port" "$bare_port"
