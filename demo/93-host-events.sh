#!/usr/bin/env bash
# kiv2cl's events and alerts without a window: kivdrvd on the simulated
# host, kivevent forwarding to the host client's listener, and the client's
# intake, which writes its event log and raises the alerts the event's
# effective alarms word names: a page to a fake modem on a pseudo-terminal
# (socat), an alert mail to a local SMTP sink (Debian's Python with
# aiosmtpd) and a launched program. The demo raises one event on an
# internal simulated controller and prints the log line, the mail, the
# page and the program's arguments. A page takes its modem's waits (24 s).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/loopback-services.sh"
. "$top/demo/events-demo.sh"
bin=${KIV_BIN:?run through ./run-demo.sh}
kiv_require_built "$bin" kivdrvd kivevent kivsimctl kivctl-list kiv2cl-event-intake
kiv_events_demo_begin host-events-demo
kiv_events_demo_kivdrvd "$bin" "$top/etc/scenarios/default.json" || exit 1
"$bin/kivctl-list" "$ipc" >/dev/null

# The mail sink, the fake modem (the client's COM1 is one end of a
# pseudo-terminal pair, the modem reads the other) and the launched program.
mkdir -p "$tmp/data"
kiv_start_smtp_sink "$tmp/mail" || { echo "the SMTP sink did not start"; exit 1; }
/usr/bin/socat "pty,raw,echo=0,link=$tmp/com1" "pty,raw,echo=0,link=$tmp/modem" 2>"$tmp/socat.err" &
pids+=("$!")
for _ in $(seq 100); do [ -e "$tmp/com1" ] && [ -e "$tmp/modem" ] && break; sleep 0.1; done
cat "$tmp/modem" >"$tmp/modem.log" 2>/dev/null &
pids+=("$!")
printf '[MAIL]\nSERVER=smtp://127.0.0.1:%s\n[SERIAL]\nCOM1=%s\n' "$smtp_port" "$tmp/com1" >"$tmp/data/platform.ini"
kiv_events_demo_alert_program

# Event 12 (a physical disk has failed): pager, e-mail and launch (1 + 4 + 16).
"$bin/kiv2cl-event-intake" 0 "$tmp/kiv2cl.log" "$tmp/data" --alarms 12=0x15 --page 5551234 \
  --mail ops@example.com --launch "$tmp/alert.sh \"disk failed\" \$(reboot);" >"$tmp/intake.out" 2>&1 &
pids+=("$!")
port=$(kiv_listener_port "$tmp/intake.out" kiv2cl) || { echo "kiv2cl's listener did not start: $(cat "$tmp/intake.out")"; exit 1; }
echo "kiv2cl's listener on port $port; event 12 pages 5551234, mails ops@example.com and launches"
echo "  alert.sh \"disk failed\" \$(reboot);   (no shell sees the line: the words go to the program as written)"

kiv_start_forwarder "$bin" "$ipc" "$port" "$tmp/kivevent.out"

echo
echo "raising event 12 on the internal controller pci0 (channel 0, target 1):"
"$bin/kivsimctl" -s "$tmp/sim.sock" event pci0 12 0 1 0 | sed -e 's/^/  kivsimctl: /'
echo "(kivdrvd's monitor fetches it, kivevent forwards it; the page then takes 24 s)"
for _ in $(seq 900); do
  grep -q 'ATH0' "$tmp/modem.log" 2>/dev/null && [ -s "$tmp/alerts.txt" ] &&
    ls "$tmp"/mail/Maildir/new/* >/dev/null 2>&1 && break
  sleep 0.1
done

echo
kiv_events_demo_show "kiv2cl's event log:" "$tmp/kiv2cl.log" "empty"
echo "the fake modem heard:"
if [ -s "$tmp/modem.log" ]; then tr '\r' '\n' <"$tmp/modem.log" | sed -e '/^$/d; s/^/  /'; else echo "  nothing"; fi
kiv_print_maildir "$tmp/mail" ""
kiv_events_demo_show "the launched program:" "$tmp/alerts.txt" "not run"
