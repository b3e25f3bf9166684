#!/usr/bin/env bash
# rukcl's Device Information dialog on the units scenario's simulated host
# through kivserv (socat stands in for the super-server, a demo
# administrator through nss_wrapper): a member of the RAID 5 logical drive
# fails, its dialog shows it dead and starts the rebuild, and the rebuild's
# progress is printed to its end (the polls step the simulated clock).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv rukcl-device-info
tmp=$(mktemp -d "${TMPDIR:-/tmp}/san-device-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

kiv_start_simulated_kivserv "$bin" "$tmp" "$top/etc/scenarios/units.json" kivroot

QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp KIV_SIM_CONTROL=$tmp/sim.sock KIVSERV_PASSWORD=$password \
  "$bin/rukcl-device-info" "$port" kivroot "$tmp"
