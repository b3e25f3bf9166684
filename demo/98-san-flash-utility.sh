#!/usr/bin/env bash
# rukcl's Flash Utility on the partners scenario's simulated host through
# kivserv (socat stands in for the super-server, a demo administrator
# through nss_wrapper): an ".ima" image for the older pair's type-'b'
# controller is checked, downloaded in pieces, flashed and the controller
# reset; the simulated host then reports the image it flashed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv kivsimctl rukcl-flash-utility
tmp=$(mktemp -d "${TMPDIR:-/tmp}/san-flash-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

kiv_start_simulated_kivserv "$bin" "$tmp" "$top/etc/scenarios/partners.json" kivroot

QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp KIV_SIM_CONTROL=$tmp/sim.sock KIVSERV_PASSWORD=$password \
  "$bin/rukcl-flash-utility" "$port" kivroot
echo "$ kivsimctl status (the units' flashed images)"
KIV_SIM_CONTROL=$tmp/sim.sock "$bin/kivsimctl" status | grep -E "^unit|flashed image"
