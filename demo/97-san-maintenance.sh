#!/usr/bin/env bash
# rukcl's maintenance requests on the shipped simulated host through
# kivserv (socat stands in for the super-server, a demo administrator
# through nss_wrapper): the first new-interface controller's debug dump is
# retrieved into a .rdd file with the status lines the dialog shows, and
# its battery's status is printed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv rukcl-maintenance
tmp=$(mktemp -d "${TMPDIR:-/tmp}/san-maintenance-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

kiv_start_simulated_kivserv "$bin" "$tmp" "$top/etc/scenarios/levels.json" kivroot

QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp KIVSERV_PASSWORD=$password "$bin/rukcl-maintenance" "$port" kivroot "$tmp"
