#!/usr/bin/env bash
# kiv2cl's shell (offscreen) on the host client's simulated host: the
# application signs on to kivserv through its sign-on dialog (answered by
# the demo) and prints the rights the server gave, saves pictures of its
# frame and closes; then the real kiv2cl runs, a second start hands over
# its "-h" hosts and ends at once (its "-u" pair goes nowhere), and SIGTERM
# closes the first, which saves its settings.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv kiv2cl kiv2cl-shell-probe
tmp=$(mktemp -d "${TMPDIR:-/tmp}/host-shell-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT
mkdir -p "$tmp/data" "$tmp/run" "$tmp/screens"
chmod 700 "$tmp/run"
export KIV_CLIENT_HOME=$tmp/data QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp/run
ini=$tmp/data/kiv2cl.ini
cat >"$ini" <<INI
[APPLICATION]
EVENT_PORT_TOLVA=$(kiv_free_port)
[IPSERVERGROUP]
Lab=alpha;
[IPSERVER]
Lab=
INI

ipc_port=$(kiv_free_port)
scenario=$top/etc/scenarios/host-client.json
drv_pid=$(KIV_SIMULATION=$scenario KIV_SIM_CONTROL=$tmp/sim.sock kiv_start_kivdrvd "$bin" "$tmp" "$ipc_port") ||
  { echo "kivdrvd did not start"; exit 1; }
pids+=("$drv_pid")
password=$(openssl rand -hex 8)
kiv_fixture_accounts "$tmp" "$password" kivroot operator
read -r socat_pid port < <(kiv_start_kivserv "$bin" "$tmp" "$ipc_port" kivroot)
pids+=("$socat_pid")
echo "kivserv on 127.0.0.1:$port, kivdrvd on the simulated host ($scenario)"
for account in kivroot operator; do
  KIVSERV_PASSWORD=$password "$bin/kiv2cl-shell-probe" "$port" "$account" "$tmp/screens" 2>/dev/null
done

"$bin/kiv2cl" 2>"$tmp/first.err" &
first=$!
pids+=("$first")
for _ in $(seq 100); do [ -S "$tmp/data/VexilTolvaKivClient" ] && break; sleep 0.1; done
[ -S "$tmp/data/VexilTolvaKivClient" ] || { echo "kiv2cl did not start"; cat "$tmp/first.err"; exit 1; }
echo "kiv2cl runs (pid $first)"
rc=0
"$bin/kiv2cl" -h beta gamma -u operator not-a-real-password 2>/dev/null || rc=$?
echo "a second 'kiv2cl -h beta gamma -u operator ...' ended with $rc; it handed over:"
sed -n 's/^NEW_CMD_LINE=/  /p' "$tmp/data/handover.ini"
sleep 0.5
kill -TERM "$first"
rc=0
wait "$first" || rc=$?
pids=("$drv_pid" "$socat_pid")
echo "SIGTERM: kiv2cl closed with status $rc; its server group:"
awk '/^\[/ { section = $0 } section == "[IPSERVERGROUP]" && /^Lab=/ { print "  " $0 }' "$ini"
if grep -rq -e not-a-real-password -e "$password" "$tmp/data"; then echo "  a password reached a file!"; else
  echo "  no file in the data folder holds a password"; fi
