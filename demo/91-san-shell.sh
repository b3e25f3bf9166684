#!/usr/bin/env bash
# rukcl as a program (offscreen): it starts on a seeded settings file and
# stamps it with its version; a second start hands its "-h" hosts to the
# running one and ends (its "-u" sign-on pair goes nowhere); SIGTERM closes
# the first, which saves its settings and placement. A link named after an
# edition starts that edition.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" rukcl
tmp=$(mktemp -d "${TMPDIR:-/tmp}/san-shell-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT
mkdir -p "$tmp/data" "$tmp/run"
chmod 700 "$tmp/run"
export KIV_CLIENT_HOME=$tmp/data QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp/run
ini=$tmp/data/rukcl.ini
cat >"$ini" <<INI
[APPLICATION]
EVENT_PORT_ULMAR=$(kiv_free_port)
START_POSITION=40;30;720;480;0
[IPSERVERGROUP]
Lab=alpha;
[IPSERVER]
Lab=
[PROGRAM_PARAMETER]
VERSION=0.9
INI
echo "settings before: VERSION=0.9, group Lab=alpha;, START_POSITION=40;30;720;480;0"

"$bin/rukcl" 2>"$tmp/first.err" &
first=$!
pids+=("$first")
for _ in $(seq 100); do [ -S "$tmp/data/VexilUlmarKivClient" ] && break; sleep 0.1; done
[ -S "$tmp/data/VexilUlmarKivClient" ] || { echo "rukcl did not start"; cat "$tmp/first.err"; exit 1; }
echo "rukcl runs (pid $first)"

rc=0
"$bin/rukcl" -h beta gamma -u operator not-a-real-password 2>/dev/null || rc=$?
echo "a second 'rukcl -h beta gamma -u operator ...' ended with $rc; it handed over:"
sed -n 's/^NEW_CMD_LINE=/  /p' "$tmp/data/handover.ini"
sleep 0.5

kill -TERM "$first"
rc=0
wait "$first" || rc=$?
pids=()
echo "SIGTERM: rukcl closed with status $rc; the settings it saved:"
awk -F= '/^\[/ { section = $0 }
  section == "[PROGRAM_PARAMETER]" && $1 == "VERSION" ||
  section == "[IPSERVERGROUP]" && $1 == "Lab" ||
  section == "[APPLICATION]" && $1 == "START_POSITION" { print "  " section " " $0 }' "$ini"
if grep -rq not-a-real-password "$tmp/data"; then echo "  the password reached a file!"; else
  echo "  no file holds the password"; fi

ln -s "$bin/rukcl" "$tmp/zdqcl"
"$tmp/zdqcl" 2>"$tmp/zdq.err" &
pids+=("$!")
for _ in $(seq 100); do [ -s "$tmp/data/zdqcl.ini" ] && break; sleep 0.1; done
echo "a link named zdqcl starts its edition, with its own settings file:"
ls "$tmp/data" | grep '^zdqcl' | sed 's/^/  /'
