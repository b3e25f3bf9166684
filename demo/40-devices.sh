#!/usr/bin/env bash
# kivdrvd's device tables on the simulated host of the default scenario: a
# small program lists, through vxllib, each controller's drives and logical
# drives with their statistics; a waiter in QRCIOC_GETEVENTWAIT gets an
# event raised on a controller within a monitor tick (interval 1 s); a
# pulled drive and a deleted logical drive leave the tables within two
# ticks; and page 0 of the performance trace is printed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/loopback-services.sh"
bin=${KIV_BIN:?run through ./run-demo.sh}
kiv_require_built "$bin" kivdrvd kivsimctl kivdev-list
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kivdev-demo.XXXXXX")
drv_pid=
wait_pid=
cleanup() {
  [ -z "$wait_pid" ] || kill "$wait_pid" 2>/dev/null || true
  [ -z "$drv_pid" ] || kiv_stop_pid "$drv_pid"
  rm -rf "$tmp"
}
trap cleanup EXIT

export KIV_SIMULATION=$top/etc/scenarios/default.json KIV_SIM_STATE=$tmp/state.json KIV_SIM_CONTROL=$tmp/sim.sock
port=$(kiv_free_port)
echo "starting KIV_SIMULATION=etc/scenarios/default.json kivdrvd -ipc $port"
drv_pid=$(kiv_start_kivdrvd "$bin" "$tmp" "$port" -dm 0x1) || { echo "kivdrvd did not start"; exit 1; }
echo
echo "$ kivdev-list $port list"
"$bin/kivdev-list" "$port" list
echo
echo "$ kivdev-list $port wait &        # waits for the next event"
"$bin/kivdev-list" "$port" wait 30 >"$tmp/wait.out" &
wait_pid=$!
for _ in $(seq 200); do grep -q waiting "$tmp/wait.out" && break; sleep 0.1; done
cat "$tmp/wait.out"
echo "$ kivsimctl event pci0 700 0 1 0"
"$bin/kivsimctl" event pci0 700 0 1 0 >/dev/null
wait "$wait_pid" || true
wait_pid=
tail -n +2 "$tmp/wait.out"
echo
echo "$ kivsimctl pull pci0 0 4; kivsimctl delete-ld pci0 1   # then two ticks"
"$bin/kivsimctl" pull pci0 0 4 >/dev/null
"$bin/kivsimctl" delete-ld pci0 1 >/dev/null
sleep 2.5
echo "$ kivdev-list $port show      # controller 0 as the monitor left it"
"$bin/kivdev-list" "$port" show | awk '/^controller 1/ { exit } /^controller 0/ { on = 1 } on'
echo
echo "$ kivdev-list $port trace"
"$bin/kivdev-list" "$port" trace | head -n 12
kiv_stop_pid "$drv_pid"
drv_pid=
echo "kivdrvd stopped"
