#!/usr/bin/env bash
# rukcl's online expansion without a window: kivdrvd on the shipped
# simulated host, kivserv per connection on a free loopback port (socat
# stands in for the super-server), a demo administrator through
# nss_wrapper. The client clones logical drive 0 of the first controller
# that has one; kivsimctl then shows the simulated expansion's progress as
# simulated time passes.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv kivsimctl rukcl-online-expansion
tmp=$(mktemp -d "${TMPDIR:-/tmp}/san-expansion-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

kiv_start_simulated_kivserv "$bin" "$tmp" "$top/etc/scenarios/default.json" kivroot
KIVSERV_PASSWORD=$password "$bin/rukcl-online-expansion" "$port" kivroot
for step in 1 2 3 4; do
  echo "$ kivsimctl step 60000       # a minute of simulated time"
  "$bin/kivsimctl" -s "$tmp/sim.sock" step 60000 >/dev/null
  "$bin/kivsimctl" -s "$tmp/sim.sock" status | grep -E "logical drive .*expand" || echo "  (the expansion has ended)"
done
