#!/usr/bin/env bash
# rukcl's Global Status view over a server group (offscreen): two
# simulated servers (kivdrvd on the simulated host with kivserv behind
# socat, on 127.0.0.1 and 127.0.0.2 of one data port) and an absent one
# (127.0.0.3). rukcl probes the three at once; kivevent forwards an event
# raised on the first server's host to rukcl's listener, and the demo
# prints the line rukcl writes to its event log for it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" rukcl kivdrvd kivserv kivevent kivsimctl kivctl-list
tmp=$(mktemp -d "${TMPDIR:-/tmp}/san-status-demo.XXXXXX")
pids=()
forwarder_group=
trap kiv_stop_forwarder_pids_remove_tmp EXIT
export TZ=UTC

# Two servers, each its own simulated host, kivdrvd and kivserv.
data_port=$(kiv_free_port)
password=$(openssl rand -hex 8)
for server in 1 2; do
  dir=$tmp/server$server
  mkdir -p "$dir"
  ipc=$(kiv_free_port)
  drv_pid=$(KIV_SIMULATION=$top/etc/scenarios/default.json KIV_SIM_STATE=$dir/sim.state \
    KIV_SIM_CONTROL=$dir/sim.sock kiv_start_kivdrvd "$bin" "$dir" "$ipc") ||
    { echo "kivdrvd did not start"; exit 1; }
  pids+=("$drv_pid")
  "$bin/kivctl-list" "$ipc" >/dev/null || true # the bus scan starts the monitor
  kiv_fixture_accounts "$dir" "$password" kivroot
  read -r socat_pid _ < <(kiv_start_kivserv "$bin" "$dir" "$ipc" kivroot "127.0.0.$server" "$data_port")
  pids+=("$socat_pid")
  echo "server 127.0.0.$server: kivserv on port $data_port, kivdrvd on port $ipc"
  [ "$server" = 1 ] && first_ipc=$ipc
done
echo "server 127.0.0.3: nothing listens"

mkdir -p "$tmp/data" "$tmp/run"
chmod 700 "$tmp/run"
export KIV_CLIENT_HOME=$tmp/data QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp/run
event_port=$(kiv_free_port)
cat >"$tmp/data/rukcl.ini" <<INI
[APPLICATION]
EVENT_PORT_ULMAR=$event_port
DATA_PORT=$data_port
EVENTLOG_FILE_NAME=$tmp/rukcl.log
[IPSERVERGROUP]
Lab=127.0.0.1;127.0.0.2;127.0.0.3;
[IPSERVER]
Lab=
INI
echo "rukcl's group Lab=127.0.0.1;127.0.0.2;127.0.0.3; data port $data_port, event port $event_port"
"$bin/rukcl" >"$tmp/rukcl.out" 2>&1 &
pids+=("$!")
kiv_wait_for_port "$event_port" || { echo "rukcl's listener did not start: $(cat "$tmp/rukcl.out")"; exit 1; }
echo "rukcl runs offscreen; its Global Status view probes the three servers at once"

kiv_start_forwarder "$bin" "$first_ipc" "$event_port" "$tmp/kivevent.out"
echo "raising event 12 on controller san0a of 127.0.0.1 (channel 0, target 1):"
"$bin/kivsimctl" -s "$tmp/server1/sim.sock" event san0a 12 0 1 0 | sed -e 's/^/  kivsimctl: /'
for _ in $(seq 600); do
  grep -q 'has failed' "$tmp/rukcl.log" 2>/dev/null && break
  sleep 0.1
done
echo "rukcl's event log:"
if [ -s "$tmp/rukcl.log" ]; then sed -e 's/^/  /' "$tmp/rukcl.log"; else echo "  empty"; fi
