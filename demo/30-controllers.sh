#!/usr/bin/env bash
# kivdrvd on the simulated host of the default scenario (an internal
# controller and an external pair, one of them on two SCSI generic paths):
# a small program asks, through vxllib, for a bus scan, lists the
# controller table (number, name, type, firmware, partner), reads each
# controller's information with a new-interface command and prints the
# controller-found events (390). A command the simulated controller is made
# to refuse shows the controller's status, and the debug log shows the
# discovery.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/loopback-services.sh"
bin=${KIV_BIN:?run through ./run-demo.sh}
kiv_require_built "$bin" kivdrvd kivsimctl kivctl-list
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kivctl-demo.XXXXXX")
drv_pid=
cleanup() {
  [ -z "$drv_pid" ] || kiv_stop_pid "$drv_pid"
  rm -rf "$tmp"
}
trap cleanup EXIT

export KIV_SIMULATION=$top/etc/scenarios/default.json KIV_SIM_STATE=$tmp/state.json KIV_SIM_CONTROL=$tmp/sim.sock
port=$(kiv_free_port)
echo "starting KIV_SIMULATION=etc/scenarios/default.json kivdrvd -ipc $port -dm 0x19"
drv_pid=$(kiv_start_kivdrvd "$bin" "$tmp" "$port" -dm 0x19) || { echo "kivdrvd did not start"; exit 1; }
echo "kivdrvd runs as pid $drv_pid"
echo
echo "$ kivctl-list $port"
"$bin/kivctl-list" "$port"
echo
echo "discovery in the debug log:"
grep -a -E 'found internal ctlr|kiv_s2s_setcontrollers\(\)|GETDCS: pstat|scanning ctrlrNo|scan cleanup' "$tmp/kivdrv.log" \
  | sed -e 's/ *$//' -e 's/^[0-9]* \[[^]]*\] ([^)]*) /  /' | head -n 12
echo
echo "$ kivsimctl inject san0a sub-opcode 1 0x8105   # the controller refuses its next information read"
"$bin/kivsimctl" inject san0a sub-opcode 1 0x8105
"$bin/kivctl-list" "$port" | grep -E 'controller 1:'
kiv_stop_pid "$drv_pid"
drv_pid=
echo "kivdrvd stopped"
