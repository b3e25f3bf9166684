#!/usr/bin/env bash
# kiv2cl's Error Table and Flash Utility offscreen: kivdrvd on the shipped
# simulated host, kivserv per connection on a free loopback port (socat
# stands in for the super-server), a demo administrator through
# nss_wrapper. The simulated controller raises three request-sense events;
# kiv2cl saves the Error Table's ".rsd" file, prints its listing's head,
# then flashes a small image and prints the descriptor list.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv kivsimctl kiv2cl-error-table
tmp=$(mktemp -d "${TMPDIR:-/tmp}/host-error-table-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT
mkdir -p "$tmp/data" "$tmp/run" "$tmp/out"
chmod 700 "$tmp/run"
cat >"$tmp/data/kiv2cl.ini" <<INI
[APPLICATION]
EVENT_PORT_TOLVA=$(kiv_free_port)
INI

kiv_start_simulated_kivserv "$bin" "$tmp" "$top/etc/scenarios/default.json" kivroot

# Request sense (event 28) with fixed-format sense data (SCSI SPC): an
# unrecovered read error, a vendor-specific key and an unknown code.
for sense in 700003000000000a000000001100 700009000000000a000000008105 700003000000000a00000000e742; do
  KIV_SIM_CONTROL=$tmp/sim.sock "$bin/kivsimctl" event pci0 28 0 1 0 --sense "$sense" >/dev/null
done
KIV_CLIENT_HOME=$tmp/data QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp/run KIVSERV_PASSWORD=$password \
  "$bin/kiv2cl-error-table" "$port" kivroot "$tmp/out"
