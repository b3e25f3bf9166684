#!/usr/bin/env bash
# rukcl's Save and Open Configuration without a window, on the
# configuration files' simulated host: kivdrvd, kivserv per connection on a
# free loopback port (socat stands in for the super-server), a demo
# administrator through nss_wrapper. The client saves the first
# new-interface controller's ".ucf" file and text report, clears the
# controller, opens the file again and shows the logical drives back.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv rukcl-config-files
tmp=$(mktemp -d "${TMPDIR:-/tmp}/san-files-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

ipc_port=$(kiv_free_port)
scenario=$top/etc/scenarios/config_files.json
echo "kivdrvd on the simulated host ($scenario)"
export KIV_SIMULATION=$scenario KIV_SIM_STATE=$tmp/sim.state KIV_SIM_CONTROL=$tmp/sim.sock
drv_pid=$(kiv_start_kivdrvd "$bin" "$tmp" "$ipc_port") || { echo "kivdrvd did not start"; exit 1; }
unset KIV_SIMULATION KIV_SIM_STATE
pids+=("$drv_pid")

password=$(openssl rand -hex 8)
kiv_fixture_accounts "$tmp" "$password" kivroot
read -r socat_pid port < <(kiv_start_kivserv "$bin" "$tmp" "$ipc_port" kivroot)
pids+=("$socat_pid")

echo "kivserv on 127.0.0.1:$port (one per connection), kivdrvd on 127.0.0.1:$ipc_port"
mkdir -p "$tmp/files"
KIVSERV_PASSWORD=$password "$bin/rukcl-config-files" "$port" kivroot "$tmp/files"
