#!/usr/bin/env bash
# rukcl's Initialize Logical Drives and Initialize Status on the units
# scenario's simulated host through kivserv (socat stands in for the super-server, a
# demo administrator through nss_wrapper): the last logical drive of the
# first controller that has one is initialised, its progress printed from Initialize
# Status's polls (the waits step the simulated clock) to the end, with the
# drive's initialised mark before and after.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv rukcl-initialize
tmp=$(mktemp -d "${TMPDIR:-/tmp}/san-initialize-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

kiv_start_simulated_kivserv "$bin" "$tmp" "$top/etc/scenarios/units.json" kivroot

QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp KIV_SIM_CONTROL=$tmp/sim.sock KIVSERV_PASSWORD=$password \
  "$bin/rukcl-initialize" "$port" kivroot
