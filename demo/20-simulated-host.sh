#!/usr/bin/env bash
# kivdrvd on the simulated host of the default scenario: kivsimctl lists
# it, fails a drive of the internal controller's RAID 5 and steps the clock
# until the hot spare's rebuild ends. Then the platform layer's bus scan
# runs on the same scenario and the journal shows each command it sent.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivsimctl kivsim-busscan
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kivsim-demo.XXXXXX")
drv_pid=
cleanup() {
  [ -z "$drv_pid" ] || kiv_stop_pid "$drv_pid"
  rm -rf "$tmp"
}
trap cleanup EXIT

# The internal controller's failed drive, its hot spare and its RAID 5.
show_pci0() {
  "$bin/kivsimctl" status | sed -n '/^unit pci0/,/^plain/p' | grep -E "0:1:0|1:0:0|logical drive 0|hot spares" || true
}

scenario=$top/etc/scenarios/default.json
export KIV_SIM_CONTROL=$tmp/sim.sock KIV_SIM_STATE=$tmp/state.json
port=$(kiv_free_port)
echo "starting KIV_SIMULATION=etc/scenarios/default.json kivdrvd -ipc $port"
drv_pid=$(KIV_SIMULATION=$scenario kiv_start_kivdrvd "$bin" "$tmp" "$port") || { echo "kivdrvd did not start"; exit 1; }
for _ in $(seq 100); do [ -S "$KIV_SIM_CONTROL" ] && break; sleep 0.1; done
echo "kivdrvd runs as pid $drv_pid"
echo
echo "$ kivsimctl status"
"$bin/kivsimctl" status
echo
echo "$ kivsimctl fail pci0 0 1"
"$bin/kivsimctl" fail pci0 0 1
show_pci0
echo
echo "$ kivsimctl step 60000       # a minute of simulated time"
"$bin/kivsimctl" step 60000
show_pci0
echo
echo "$ kivsimctl step 90000"
"$bin/kivsimctl" step 90000
show_pci0
echo "(the state file keeps it: $(grep -c '"code"' "$KIV_SIM_STATE") events in the controllers' logs)"
kiv_stop_pid "$drv_pid"
drv_pid=
echo "kivdrvd stopped"
echo
echo "the platform layer's bus scan on the same scenario, and the journal of its commands:"
unset KIV_SIM_STATE
"$bin/kivsim-busscan" "$scenario" "$tmp/scan.sock" "$bin/kivsimctl" -s "$tmp/scan.sock" journal 60
