#!/usr/bin/env bash
# kiv2cl's configuration wizard offscreen: kivdrvd on the shipped simulated
# host, kivserv per connection on a free loopback port (socat stands in for
# the super-server), a demo administrator through nss_wrapper. kiv2cl signs
# on, opens the controller view of pci0, runs automatic New Configuration,
# prints the configuration read back and writes the wizard's pictures; then
# it builds a manual configuration (drives dragged into an array, a hot
# spare, a RAID 5 of a typed size) the same way.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv kiv2cl-wizard
tmp=$(mktemp -d "${TMPDIR:-/tmp}/host-wizard-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT
mkdir -p "$tmp/data" "$tmp/run"
chmod 700 "$tmp/run"
cat >"$tmp/data/kiv2cl.ini" <<INI
[APPLICATION]
EVENT_PORT_TOLVA=$(kiv_free_port)
INI

kiv_start_simulated_kivserv "$bin" "$tmp" "$top/etc/scenarios/default.json" kivroot

out=${KIV_BUILD:-$tmp}/screens/demo
mkdir -p "$out"
KIV_CLIENT_HOME=$tmp/data QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp/run KIVSERV_PASSWORD=$password \
  "$bin/kiv2cl-wizard" "$port" kivroot "$out"
KIV_CLIENT_HOME=$tmp/data QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp/run KIVSERV_PASSWORD=$password \
  "$bin/kiv2cl-wizard" "$port" kivroot "$out" manual
