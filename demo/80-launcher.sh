#!/usr/bin/env bash
# kivstart on a desktop without a native client yet: the tests' bridge client
# stands in for kiv2cl, asks for the help contents and runs a host command.
set -euo pipefail
: "${KIV_BIN:?run through run-demo.sh}"

work=$(mktemp -d)
launcher_pid=
cleanup() {
  if [ -n "$launcher_pid" ]; then kill "$launcher_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home" "$work/install/html" "$work/install/windows"
cp "$(dirname "$0")/../launcher/html/kiv/kiv2cl.htm" "$work/install/html/"
cat > "$work/browser.sh" <<EOS
#!/bin/sh
echo "browser: opening \$1" >> "$work/browser.log"
EOS
chmod +x "$work/browser.sh"

echo "kivstart with HOME=$work/home, install folder $work/install"
env -i PATH="$PATH" HOME="$work/home" BROWSER="$work/browser.sh" MAILCAPS=/dev/null \
  KIVSTART_INSTALL="$work/install" \
  KIVSTART_CLIENT="'$KIV_BIN/kiv_bridge_client' .kiv help 0 run 'echo host command: running on \$(uname -s) as \$(id -un)' wait 1" \
  "$KIV_BIN/kivstart" &
launcher_pid=$!

for _ in $(seq 100); do
  kill -0 "$launcher_pid" 2>/dev/null || break
  sleep 0.1
done
status=0
wait "$launcher_pid" || status=$?
launcher_pid=
for _ in $(seq 50); do
  [ -s "$work/browser.log" ] && break
  sleep 0.1
done
cat "$work/browser.log" 2>/dev/null || echo "browser: nothing opened"
echo "kivstart ended with status $status"
echo "left in $work/home/.kiv:"
ls -A "$work/home/.kiv" | sed 's/^/  /'
