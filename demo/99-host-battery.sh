#!/usr/bin/env bash
# kiv2cl's Intelligent BBU dialog offscreen: kivdrvd on the host client's
# simulated host, kivserv per connection on a free loopback port (socat
# stands in for the super-server), a demo administrator through
# nss_wrapper, simulated time forty times faster. kiv2cl signs on, prints
# pci0's battery, sets its low-power alarm threshold under the controller
# lock, then follows a reconditioning to its end on the simulated battery
# and writes the dialogs' pictures.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv kivsimctl kiv2cl-battery
tmp=$(mktemp -d "${TMPDIR:-/tmp}/host-battery-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT
mkdir -p "$tmp/data" "$tmp/run"
chmod 700 "$tmp/run"
cat >"$tmp/data/kiv2cl.ini" <<INI
[APPLICATION]
EVENT_PORT_TOLVA=$(kiv_free_port)
INI

kiv_start_simulated_kivserv "$bin" "$tmp" "$top/etc/scenarios/host-client.json" kivroot

echo "$ kivsimctl scale 40"
"$bin/kivsimctl" -s "$tmp/sim.sock" scale 40

out=${KIV_BUILD:-$tmp}/screens/demo
mkdir -p "$out"
KIV_CLIENT_HOME=$tmp/data QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp/run KIVSERV_PASSWORD=$password \
  "$bin/kiv2cl-battery" "$port" kivroot "$out"
