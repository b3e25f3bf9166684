#!/usr/bin/env bash
# rukcl's events and alerts without a window: kivdrvd on the simulated
# host, kivevent forwarding to the SAN client's listener, and the client's
# intake, which writes its event log and runs a launched program for every
# event. Events are raised on an external and an internal simulated
# controller; the demo prints the event log lines and the arguments the
# launched program got.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/loopback-services.sh"
bin=${KIV_BIN:?run through ./run-demo.sh}
kiv_require_built "$bin" kivdrvd kivevent kivsimctl kivctl-list rukcl-event-intake
tmp=$(mktemp -d "${TMPDIR:-/tmp}/san-events-demo.XXXXXX")
pids=()
forwarder_group=
trap kiv_stop_forwarder_pids_remove_tmp EXIT
export TZ=UTC XDG_RUNTIME_DIR=$tmp

export KIV_SIMULATION=$top/etc/scenarios/default.json KIV_SIM_STATE=$tmp/sim.state KIV_SIM_CONTROL=$tmp/sim.sock
ipc=$(kiv_free_port)
drv_pid=$(kiv_start_kivdrvd "$bin" "$tmp" "$ipc") || { echo "kivdrvd did not start"; exit 1; }
pids+=("$drv_pid")
# The bus scan finds the external controllers and starts the monitor.
"$bin/kivctl-list" "$ipc" | grep -E '^ *controller [0-9]+:' | sed -e 's/^ */  /' || true

# The launched program: prints each argument it gets in brackets.
cat >"$tmp/alert.sh" <<'SCRIPT'
#!/bin/sh
printf 'alert program got %d arguments:' "$#" >> "$ALERTS"
for a in "$@"; do printf ' [%s]' "$a" >> "$ALERTS"; done
echo >> "$ALERTS"
SCRIPT
chmod 755 "$tmp/alert.sh"
export ALERTS=$tmp/alerts.txt

"$bin/rukcl-event-intake" 0 "$tmp/rukcl.log" "$tmp/alert.sh %i %S %d" >"$tmp/intake.out" 2>&1 &
pids+=("$!")
port=$(kiv_listener_port "$tmp/intake.out" rukcl) || { echo "rukcl's listener did not start: $(cat "$tmp/intake.out")"; exit 1; }
echo "rukcl's listener on port $port"
echo "launch entry 1 for every severity: alert.sh %i %S %d"

kiv_start_forwarder "$bin" "$ipc" "$port" "$tmp/kivevent.out"

echo
echo "raising on the external controller san0a event 12 (channel 0, target 1) and event 28 with the sense"
echo "key 2, ASC 04, ASCQ 01 (channel 0, target 2), and on the internal controller pci0 event 392:"
"$bin/kivsimctl" -s "$tmp/sim.sock" event san0a 12 0 1 0 | sed -e 's/^/  kivsimctl: /'
"$bin/kivsimctl" -s "$tmp/sim.sock" event san0a 28 0 2 0 --sense 7000020000000000000000000401 | sed -e 's/^/  kivsimctl: /'
"$bin/kivsimctl" -s "$tmp/sim.sock" event pci0 392 | sed -e 's/^/  kivsimctl: /'
echo "(kivdrvd's monitor fetches them; kivevent polls every 7 seconds)"
for _ in $(seq 600); do
  grep -q 'Battery present' "$tmp/rukcl.log" 2>/dev/null && grep -q '2/04/01' "$tmp/rukcl.log" &&
    grep -q 'has failed' "$tmp/rukcl.log" && [ "$(grep -c '^alert program' "$tmp/alerts.txt")" -ge 3 ] && break
  sleep 0.1
done

echo
echo "rukcl's event log:"
if [ -s "$tmp/rukcl.log" ]; then sed -e 's/^/  /' "$tmp/rukcl.log"; else echo "  empty"; fi
echo "the launched program:"
if [ -s "$tmp/alerts.txt" ]; then sed -e 's/^/  /' "$tmp/alerts.txt"; else echo "  not run"; fi
