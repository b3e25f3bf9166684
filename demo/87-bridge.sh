#!/usr/bin/env bash
# rukcl's launcher bridge and alert mail without a window: rukstart starts
# the bridge probe (rukcl's bridge and mail code) as its client. The probe
# asks for the help contents (handed to a browser recorder), runs a host
# command and asks twice whether it still runs, and sends an alert mail,
# which a local SMTP sink (Debian's Python with aiosmtpd) receives.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" rukstart rukcl-bridge-probe
tmp=$(mktemp -d "${TMPDIR:-/tmp}/san-bridge-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

mkdir -p "$tmp/home" "$tmp/install/html" "$tmp/install/windows" "$tmp/data"
cp "$top/launcher/html/ruk/rukcl.htm" "$tmp/install/html/"
printf '#!/bin/sh\necho "browser: opening $1" >> "%s/browser.log"\n' "$tmp" >"$tmp/browser.sh"
chmod +x "$tmp/browser.sh"

kiv_start_smtp_sink "$tmp/mail" || { echo "the SMTP sink did not start"; exit 1; }
printf '[MAIL]\nSERVER=smtp://127.0.0.1:%s\n' "$smtp_port" >"$tmp/data/platform.ini"

echo "rukstart with HOME=$tmp/home; the probe stands in for rukcl; SMTP sink on 127.0.0.1:$smtp_port"
env -i PATH="$PATH" HOME="$tmp/home" BROWSER="$tmp/browser.sh" MAILCAPS=/dev/null \
  KIV_CLIENT_HOME="$tmp/data" RUKSTART_INSTALL="$tmp/install" \
  RUKSTART_CLIENT="'$bin/rukcl-bridge-probe' help 1 0 0 run 'sleep 2' state last wait-state last 0 10 \
mail 'ops@example.com' 'Serious: drive 0:1 of controller 0 failed'" \
  "$bin/rukstart" | sed 's/^/  /'

for _ in $(seq 50); do [ -s "$tmp/browser.log" ] && break; sleep 0.1; done
sed 's/^/  /' "$tmp/browser.log" 2>/dev/null || echo "  browser: nothing opened"
kiv_print_maildir "$tmp/mail" "  "
