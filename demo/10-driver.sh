#!/usr/bin/env bash
# kivdrvd on a free loopback port with its debug log in a temp folder: a
# small probe asks, through vxllib, for the daemon's version, time and system
# information and sends a request the daemon does not serve (each printed
# with the request's name and status text), some lines of the log are shown,
# and the daemon is stopped by the pid its log names.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/loopback-services.sh"
bin=${KIV_BIN:?run through ./run-demo.sh}
kiv_require_built "$bin" kivdrvd kivdrv-probe
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kivdrv-demo.XXXXXX")
drv_pid=
cleanup() {
  [ -z "$drv_pid" ] || kiv_stop_pid "$drv_pid"
  rm -rf "$tmp"
}
trap cleanup EXIT

port=$(kiv_free_port)
echo "starting kivdrvd -ipc $port -dm 0x3f (log: KIV_DRV_LOG in a temp folder)"
drv_pid=$(kiv_start_kivdrvd "$bin" "$tmp" "$port" -dm 0x3f) || { echo "kivdrvd did not start"; exit 1; }
echo "kivdrvd runs as pid $drv_pid"
echo
"$bin/kivdrv-probe" "$port"
echo
echo "some lines of the debug log (each a 128-byte record):"
grep -a -E 'kivdrv child pid|> kiv_osinit|Entered kiv_Thd|cmd=\(|notice: thread exiting' "$tmp/kivdrv.log" \
  | sed -e 's/ *$//' | head -n 12
echo
kiv_stop_pid "$drv_pid"
drv_pid=
grep -a 'remove socket' "$tmp/kivdrv.log" | sed -e 's/ *$//'
echo "kivdrvd stopped"
