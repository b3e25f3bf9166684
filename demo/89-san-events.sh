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
. "$top/demo/events-demo.sh"
bin=${KIV_BIN:?run through ./run-demo.sh}
kiv_require_built "$bin" kivdrvd kivevent kivsimctl kivctl-list rukcl-event-intake
kiv_events_demo_begin san-events-demo
kiv_events_demo_kivdrvd "$bin" "$top/etc/scenarios/default.json" || exit 1
# The bus scan finds the external controllers and starts the monitor.
"$bin/kivctl-list" "$ipc" | grep -E '^ *controller [0-9]+:' | sed -e 's/^ */  /' || true

# The launched program: prints each argument it gets in brackets.
kiv_events_demo_alert_program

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
kiv_events_demo_show "rukcl's event log:" "$tmp/rukcl.log" "empty"
kiv_events_demo_show "the launched program:" "$tmp/alerts.txt" "not run"
