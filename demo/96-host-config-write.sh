#!/usr/bin/env bash
# kiv2cl's configuration read and write through kivserv, on the default
# scenario's internal controller pci0: its configuration as the link reads
# it; then every group cleared and a RAID 5 with a hot spare written, read
# back equal; then drive 0:3 (freed by the clear) added to the array online,
# and the simulated clock run past the expansion.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv kivsimctl kiv2cl-config-write
tmp=$(mktemp -d "${TMPDIR:-/tmp}/host-config-write-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

ipc_port=$(kiv_free_port)
scenario=$top/etc/scenarios/default.json
export KIV_SIM_CONTROL=$tmp/sim.sock
echo "kivdrvd on the simulated host ($scenario)"
drv_pid=$(KIV_SIMULATION=$scenario kiv_start_kivdrvd "$bin" "$tmp" "$ipc_port") ||
  { echo "kivdrvd did not start"; exit 1; }
pids+=("$drv_pid")

password=$(openssl rand -hex 8)
kiv_fixture_accounts "$tmp" "$password" kivroot
read -r socat_pid port < <(kiv_start_kivserv "$bin" "$tmp" "$ipc_port" kivroot)
pids+=("$socat_pid")
probe() { KIVSERV_PASSWORD=$password "$bin/kiv2cl-config-write" "$port" kivroot "$@"; }

echo "controller 0 (pci0) as kiv2cl reads it through kivserv on 127.0.0.1:$port:"
probe show
echo "cleared, then written:"
probe write
probe show
probe expand
"$bin/kivsimctl" status | grep -E "logical drive 0: .*expand" || true
echo "\$ kivsimctl step 3600000"
"$bin/kivsimctl" step 3600000 >/dev/null
probe show
