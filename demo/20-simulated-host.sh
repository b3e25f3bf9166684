#!/usr/bin/env bash
# kivdrvd on the simulated host of the default scenario: kivsimctl lists
# it, fails a drive of the internal controller's RAID 5 and steps the clock
# until the hot spare's rebuild ends. Then the platform layer's bus scan
# runs on the same scenario and the journal shows each command it sent.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
for program in kivdrvd kivsimctl kivsim-busscan; do
  [ -x "$bin/$program" ] || { echo "$program is not built yet: skipped"; exit 0; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kivsim-demo.XXXXXX")
drv_pid=
cleanup() {
  if [ -n "$drv_pid" ]; then
    kill "$drv_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$drv_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
}

# The internal controller's failed drive, its hot spare and its RAID 5.
show_pci0() {
  "$bin/kivsimctl" status | sed -n '/^unit pci0/,/^plain/p' | grep -E "0:1:0|1:0:0|logical drive 0|hot spares" || true
}

scenario=$top/etc/scenarios/default.json
export KIV_SIM_CONTROL=$tmp/sim.sock KIV_SIM_STATE=$tmp/state.json
port=$(free_port)
echo "starting KIV_SIMULATION=etc/scenarios/default.json kivdrvd -ipc $port"
KIV_SIMULATION=$scenario KIV_DRV_LOG=$tmp/kivdrv.log "$bin/kivdrvd" -ipc "$port" -dm 0x1
for _ in $(seq 100); do
  drv_pid=$(sed -n 's/.*kivdrv child pid=(\([0-9]*\)).*/\1/p' "$tmp/kivdrv.log" 2>/dev/null | head -n 1)
  [ -n "$drv_pid" ] && [ -S "$KIV_SIM_CONTROL" ] && break
  sleep 0.1
done
[ -n "$drv_pid" ] || { echo "kivdrvd did not start"; exit 1; }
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
kill "$drv_pid"
for _ in $(seq 50); do kill -0 "$drv_pid" 2>/dev/null || break; sleep 0.1; done
drv_pid=
echo "kivdrvd stopped"
echo
echo "the platform layer's bus scan on the same scenario, and the journal of its commands:"
unset KIV_SIM_STATE
"$bin/kivsim-busscan" "$scenario" "$tmp/scan.sock" "$bin/kivsimctl" -s "$tmp/scan.sock" journal 60
