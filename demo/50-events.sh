#!/usr/bin/env bash
# kivevent and kivevlog against kivdrvd on the simulated host: two demo
# listeners stand for a client's SAN and host event ports, kivevlog runs in
# the foreground of its own (stopped by its pid), kivevent in a process
# group of its own (its parent exits at once; its children are stopped by
# their pids). An event is raised on a simulated controller with kivsimctl;
# the demo prints the packets the listeners got and the lines kivevlog wrote.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/loopback-services.sh"
bin=${KIV_BIN:?run through ./run-demo.sh}
kiv_require_built "$bin" kivdrvd kivevent kivevlog kivevent-listener
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kivevent-demo.XXXXXX")
pids=()
forwarder_group=
trap kiv_stop_forwarder_pids_remove_tmp EXIT
export TZ=UTC

simulated=no
if [ -x "$bin/kivsimctl" ] && [ -f "$top/etc/scenarios/default.json" ]; then
  export KIV_SIMULATION=$top/etc/scenarios/default.json KIV_SIM_STATE=$tmp/sim.state KIV_SIM_CONTROL=$tmp/sim.sock
  simulated=yes
fi
ipc=$(kiv_free_port)
drv_pid=$(kiv_start_kivdrvd "$bin" "$tmp" "$ipc") || { echo "kivdrvd did not start"; exit 1; }
pids+=("$drv_pid")
echo "kivdrvd runs as pid $drv_pid on port $ipc (simulated host: $simulated)"

san_port=$(kiv_free_port)
"$bin/kivevent-listener" "$san_port" >"$tmp/san.txt" 2>&1 &
pids+=("$!")
host_port=$(kiv_free_port)
"$bin/kivevent-listener" "$host_port" >"$tmp/host.txt" 2>&1 &
pids+=("$!")
kiv_wait_for_port "$san_port" && kiv_wait_for_port "$host_port" || { echo "the demo listeners did not start"; exit 1; }
echo "demo listeners: SAN client port $san_port, host client port $host_port"

echo "starting kivevlog -i $ipc -f events.log"
"$bin/kivevlog" -i "$ipc" -f "$tmp/events.log" >"$tmp/kivevlog.out" 2>"$tmp/kivevlog.err" &
evlog_pid=$!
pids+=("$evlog_pid")

echo "starting kivevent -g $ipc -s 1 -z 1 -e $san_port -i $host_port -h 127.0.0.1"
setsid "$bin/kivevent" -g "$ipc" -s 1 -z 1 -e "$san_port" -i "$host_port" -h 127.0.0.1 >"$tmp/kivevent.out" 2>&1 &
forwarder_group=$!
wait "$forwarder_group" || true
for _ in $(seq 100); do
  [ "$(grep -c 'beginning event num' "$tmp/kivevent.out" || true)" -ge 2 ] && break
  sleep 0.1
done
echo "kivevent's parent has ended; its children: $(pgrep -g "$forwarder_group" | tr '\n' ' ')"
sed -e 's/^/  kivevent: /' "$tmp/kivevent.out"

if [ "$simulated" = yes ]; then
  echo
  echo "raising event 416 (0x1A0) on the simulated controller pci0, channel 0 target 1:"
  "$bin/kivsimctl" -s "$tmp/sim.sock" event pci0 416 0 1 0 | sed -e 's/^/  kivsimctl: /'
  echo "(kivdrvd's monitor fetches it within a tick; kivevent polls every 7 seconds)"
  for _ in $(seq 300); do
    grep -q 'code 0x1A0' "$tmp/san.txt" 2>/dev/null && grep -q 'Event= 1A0' "$tmp/events.log" 2>/dev/null && break
    kill -0 "$evlog_pid" 2>/dev/null || break
    sleep 0.1
  done
else
  echo "kivsimctl or the default scenario is not built yet: no event can be raised"
fi

echo
echo "packets at the SAN client's listener:"
if [ -s "$tmp/san.txt" ]; then sed -e 's/^/  /' "$tmp/san.txt"; else echo "  none"; fi
echo "packets at the host client's listener:"
if [ -s "$tmp/host.txt" ]; then sed -e 's/^/  /' "$tmp/host.txt"; else echo "  none"; fi
echo "kivevlog's log:"
if [ -s "$tmp/events.log" ]; then sed -e 's/^/  /' "$tmp/events.log"; else echo "  empty"; fi
if ! kill -0 "$evlog_pid" 2>/dev/null; then
  status=0
  wait "$evlog_pid" || status=$?
  echo "kivevlog ended with $status: $(cat "$tmp/kivevlog.err")"
fi
if ! grep -q 'code 0x1A0' "$tmp/san.txt" 2>/dev/null; then
  echo "(the raised event did not arrive: kivdrvd does not yet keep controller events in its event ring)"
fi
