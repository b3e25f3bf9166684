#!/usr/bin/env bash
# kiv2cl's configuration file: kivserv per connection on a free loopback
# port, kivdrvd on the default simulated host. The default scenario's
# internal controller is saved as a ".kcf" file through Save Configuration,
# opened back onto the controller through Open Configuration, and the
# file's head printed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv kiv2cl-kcf-save
tmp=$(mktemp -d "${TMPDIR:-/tmp}/host-kcf-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

ipc_port=$(kiv_free_port)
scenario=$top/etc/scenarios/default.json
echo "kivdrvd on the simulated host ($scenario)"
drv_pid=$(KIV_SIMULATION=$scenario KIV_SIM_CONTROL=$tmp/sim.sock kiv_start_kivdrvd "$bin" "$tmp" "$ipc_port") ||
  { echo "kivdrvd did not start"; exit 1; }
pids+=("$drv_pid")

password=$(openssl rand -hex 8)
kiv_fixture_accounts "$tmp" "$password" kivroot operator
read -r socat_pid port < <(kiv_start_kivserv "$bin" "$tmp" "$ipc_port" kivroot)
pids+=("$socat_pid")

mkdir -m 700 "$tmp/runtime"
XDG_RUNTIME_DIR=$tmp/runtime KIVSERV_PASSWORD=$password "$bin/kiv2cl-kcf-save" "$port" kivroot "$tmp/pci0.kcf" 0
echo "--- the head of pci0.kcf (its lines end CR LF CR; shown without the CRs) ---"
tr -d '\r' < "$tmp/pci0.kcf" | sed -n 1,24p
