#!/usr/bin/env bash
# rukcl's enclosure windows on the enclosures scenario's simulated host
# through kivserv (socat stands in for the super-server, a demo
# administrator through nss_wrapper): the rows of the Enclosure Information
# sheet's pages, then the SES firmware download: the enclosures' services
# modules listed, an ".efi" file checked and its image sent in numbered
# chunks to every enclosure (the waits step the simulated clock); the
# simulated host's journal notes each stored chunk.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv kivsimctl rukcl-enclosures
tmp=$(mktemp -d "${TMPDIR:-/tmp}/san-enclosures-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

kiv_start_simulated_kivserv "$bin" "$tmp" "$top/etc/scenarios/enclosures.json" kivroot

QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp TMPDIR=$tmp KIV_SIM_CONTROL=$tmp/sim.sock KIVSERV_PASSWORD=$password \
  "$bin/rukcl-enclosures" "$port" kivroot
echo "chunks the SES devices stored (enclosure, chunk, length):"
"$bin/kivsimctl" -s "$tmp/sim.sock" journal 600 | sed -n 's/.* note *\(.*\) -> .*/  \1/p'
