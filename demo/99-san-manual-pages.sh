#!/usr/bin/env bash
# rukcl's manual configuration pages offscreen: kivdrvd on the shipped
# simulated host, kivserv per connection on a free loopback port (socat
# stands in for the super-server), a demo administrator through
# nss_wrapper. The client opens the first new-interface controller's
# window and edits its configuration with the wizard's Disk Arrays and
# Logical Drives pages: its hot spare becomes a disk array of its own with
# a new logical drive; the drives read back are printed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv kivsimctl rukcl-manual-pages
tmp=$(mktemp -d "${TMPDIR:-/tmp}/san-manual-pages-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

kiv_start_simulated_kivserv "$bin" "$tmp" "$top/etc/scenarios/default.json" kivroot

out=${KIV_BUILD:-$tmp}/screens/demo/manual-pages
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp KIVSERV_PASSWORD=$password KIV_SIM_CONTROL=$tmp/sim.sock \
  "$bin/rukcl-manual-pages" "$port" kivroot "$out"
echo "$ kivsimctl status      # the simulated controllers' own view"
"$bin/kivsimctl" -s "$tmp/sim.sock" status | grep -E "^controller|logical drive" || true
