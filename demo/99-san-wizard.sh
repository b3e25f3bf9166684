#!/usr/bin/env bash
# rukcl's configuration wizard offscreen: kivdrvd on the shipped simulated
# host, kivserv per connection on a free loopback port (socat stands in for
# the super-server), a demo administrator through nss_wrapper. The client
# opens the first new-interface controller's window, clears its
# configuration, runs the wizard's automatic new configuration through
# its pages and prints the logical drives read back.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv kivsimctl rukcl-wizard
tmp=$(mktemp -d "${TMPDIR:-/tmp}/san-wizard-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

kiv_start_simulated_kivserv "$bin" "$tmp" "$top/etc/scenarios/default.json" kivroot

out=${KIV_BUILD:-$tmp}/screens/demo
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp KIVSERV_PASSWORD=$password "$bin/rukcl-wizard" "$port" kivroot "$out"
