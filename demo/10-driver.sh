#!/usr/bin/env bash
# kivdrvd on a free loopback port with its debug log in a temp folder: a
# small probe asks for the daemon's version, time and system information
# then some log lines are shown and the
# daemon is stopped by the pid its log names.
set -euo pipefail
bin=${KIV_BIN:?run through ./run-demo.sh}
for program in kivdrvd kivdrv-probe; do
  [ -x "$bin/$program" ] || { echo "$program is not built yet: skipped"; exit 0; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kivdrv-demo.XXXXXX")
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

port=$(free_port)
echo "starting kivdrvd -ipc $port -dm 0x3f (log: KIV_DRV_LOG in a temp folder)"
KIV_DRV_LOG=$tmp/kivdrv.log "$bin/kivdrvd" -ipc "$port" -dm 0x3f >"$tmp/stdout" 2>&1
for _ in $(seq 100); do
  drv_pid=$(sed -n 's/.*kivdrv child pid=(\([0-9]*\)).*/\1/p' "$tmp/kivdrv.log" 2>/dev/null | head -n 1)
  [ -n "$drv_pid" ] && grep -qa '> kiv_osinit()' "$tmp/kivdrv.log" && break
  sleep 0.1
done
[ -n "$drv_pid" ] || { echo "kivdrvd did not start"; exit 1; }
echo "kivdrvd runs as pid $drv_pid"
echo
"$bin/kivdrv-probe" "$port"
echo
echo "some lines of the debug log (each a 128-byte record):"
grep -a -E 'kivdrv child pid|> kiv_osinit|Entered kiv_Thd|cmd=\(|notice: thread exiting' "$tmp/kivdrv.log" \
  | sed -e 's/ *$//' | head -n 12
echo
kill "$drv_pid"
for _ in $(seq 50); do kill -0 "$drv_pid" 2>/dev/null || break; sleep 0.1; done
grep -a 'remove socket' "$tmp/kivdrv.log" | sed -e 's/ *$//'
echo "kivdrvd stopped"
drv_pid=
