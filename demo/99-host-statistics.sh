#!/usr/bin/env bash
# kiv2cl's Statistics View offscreen: kivdrvd on the shipped simulated host,
# kivserv per connection on a free loopback port (socat stands in for the
# super-server), a demo administrator through nss_wrapper. kiv2cl signs on,
# opens the controller view, then the Statistics View through command
# 32771 (the information dialogs' hidden button is its only sender). On the
# Settings page it adds a "Reads" item per logical drive, samples the trace
# for five seconds, saves the Line and Bar Graph pictures, a settings file
# (".ksf") and the sampled buffer (".sdf"), displays that ".sdf" again and
# prints the Pie Graph's shares. The files stay in the printed folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv kiv2cl-statistics
tmp=$(mktemp -d "${TMPDIR:-/tmp}/host-statistics-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT
mkdir -p "$tmp/data" "$tmp/run"
out=$(mktemp -d "${TMPDIR:-/tmp}/host-statistics-files.XXXXXX")
echo "files in $out"
chmod 700 "$tmp/run"
cat >"$tmp/data/kiv2cl.ini" <<INI
[APPLICATION]
EVENT_PORT_TOLVA=$(kiv_free_port)
INI

kiv_start_simulated_kivserv "$bin" "$tmp" "$top/etc/scenarios/default.json" kivroot

KIV_CLIENT_HOME=$tmp/data QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp/run KIVSERV_PASSWORD=$password \
  "$bin/kiv2cl-statistics" "$port" kivroot "$out"
