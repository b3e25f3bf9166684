#!/usr/bin/env bash
# kiv2cl's Global Status view over a server group (offscreen): two
# simulated servers (kivdrvd on the simulated host with kivserv behind
# socat, on 127.0.0.2 and 127.0.0.3 of one data port) and an absent one
# (127.0.0.4). Each server is probed on its own thread without signing
# on; the demo prints each tile and saves the view's picture.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv kivctl-list kiv2cl-status-probe
tmp=$(mktemp -d "${TMPDIR:-/tmp}/host-status-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT
out=${KIV_BUILD:-$tmp}/screens/demo
mkdir -p "$out"

data_port=$(kiv_free_port)
password=$(openssl rand -hex 8)
scenarios=("$top/etc/scenarios/host-client.json" "$top/etc/scenarios/default.json")
for server in 2 3; do
  dir=$tmp/server$server
  mkdir -p "$dir"
  ipc=$(kiv_free_port)
  drv_pid=$(KIV_SIMULATION=${scenarios[$((server - 2))]} KIV_SIM_STATE=$dir/sim.state \
    KIV_SIM_CONTROL=$dir/sim.sock kiv_start_kivdrvd "$bin" "$dir" "$ipc") ||
    { echo "kivdrvd did not start"; exit 1; }
  pids+=("$drv_pid")
  "$bin/kivctl-list" "$ipc" >/dev/null || true
  kiv_fixture_accounts "$dir" "$password" kivroot
  read -r socat_pid _ < <(kiv_start_kivserv "$bin" "$dir" "$ipc" kivroot "127.0.0.$server" "$data_port")
  pids+=("$socat_pid")
  echo "server 127.0.0.$server: kivserv on port $data_port over $(basename "${scenarios[$((server - 2))]}")"
done
echo "server 127.0.0.4: nothing listens"
QT_QPA_PLATFORM=offscreen "$bin/kiv2cl-status-probe" "$data_port" "$out" 127.0.0.2 127.0.0.3 127.0.0.4 2>/dev/null
