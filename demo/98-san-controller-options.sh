#!/usr/bin/env bash
# rukcl's Controller Options on the options scenario's simulated host
# through kivserv (socat stands in for the super-server, a demo
# administrator through nss_wrapper): read ahead is switched on in the
# type-109 controller's parameter block as the sheet's Basic page does,
# Apply writes the block and resets the controller (the waits step the
# simulated clock), and the block is printed before and after.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv rukcl-controller-options
tmp=$(mktemp -d "${TMPDIR:-/tmp}/san-options-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

kiv_start_simulated_kivserv "$bin" "$tmp" "$top/etc/scenarios/options.json" kivroot

QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp KIV_SIM_CONTROL=$tmp/sim.sock KIVSERV_PASSWORD=$password \
  "$bin/rukcl-controller-options" "$port" kivroot
