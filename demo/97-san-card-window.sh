#!/usr/bin/env bash
# rukcl's controller window offscreen: kivdrvd on the shipped simulated
# host, kivserv per connection on a free loopback port (socat stands in for
# the super-server), a demo administrator through nss_wrapper. The client
# opens the first new-interface controller's window and writes its
# picture; kivsimctl fails a member drive; the window refreshes and writes
# a second picture with the drive dead.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv kivsimctl rukcl-card-window
tmp=$(mktemp -d "${TMPDIR:-/tmp}/san-card-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

kiv_start_simulated_kivserv "$bin" "$tmp" "$top/etc/scenarios/default.json" kivroot

out=${KIV_BUILD:-$tmp}/screens/demo
mkdir -p "$out"
rm -f "$out/before.png" "$out/after.png"
echo "pictures in $out"
# Once the first picture is written, fail drive 0:1 of the pair's first
# controller and let the window go on.
{
  for _ in $(seq 300); do [ -s "$out/before.png" ] && break; sleep 0.1; done
  [ -s "$out/before.png" ] || exit 0
  echo "kivsimctl fail san0a 0 1" >&2
  KIV_SIM_CONTROL=$tmp/sim.sock "$bin/kivsimctl" fail san0a 0 1 >/dev/null
  echo go
} | QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp KIVSERV_PASSWORD=$password "$bin/rukcl-card-window" "$port" kivroot "$out"
