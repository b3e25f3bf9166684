#!/usr/bin/env bash
# rukcl's automatic configuration without a window: kivdrvd on the
# simulated host of the offline configuration sources, kivserv per
# connection on a free loopback port (socat stands in for the
# super-server), a demo administrator through nss_wrapper. The client
# writes the default rules, plans the rule for each new-interface
# controller's usable disks, prints the plan and commits the first.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv rukcl-auto-config
tmp=$(mktemp -d "${TMPDIR:-/tmp}/san-auto-config-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

ipc_port=$(kiv_free_port)
scenario=$top/etc/scenarios/offline-config.json
echo "kivdrvd on the simulated host ($scenario)"
export KIV_SIMULATION=$scenario KIV_SIM_STATE=$tmp/sim.state KIV_SIM_CONTROL=$tmp/sim.sock
drv_pid=$(kiv_start_kivdrvd "$bin" "$tmp" "$ipc_port") || { echo "kivdrvd did not start"; exit 1; }
unset KIV_SIMULATION KIV_SIM_STATE KIV_SIM_CONTROL
pids+=("$drv_pid")

password=$(openssl rand -hex 8)
kiv_fixture_accounts "$tmp" "$password" kivroot
read -r socat_pid port < <(kiv_start_kivserv "$bin" "$tmp" "$ipc_port" kivroot)
pids+=("$socat_pid")

echo "kivserv on 127.0.0.1:$port (one per connection), kivdrvd on 127.0.0.1:$ipc_port"
mkdir -p "$tmp/rukcl"
KIVSERV_PASSWORD=$password "$bin/rukcl-auto-config" "$port" kivroot "$tmp/rukcl"
