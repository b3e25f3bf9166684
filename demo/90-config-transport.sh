#!/usr/bin/env bash
# rukcl's configuration transport without a window: kivdrvd on the shipped
# simulated host, kivserv per connection on a free loopback port (socat
# stands in for the super-server), a demo administrator through
# nss_wrapper. The client makes each controller current, prints the
# configuration its engine read, adds a planned logical drive on a
# new-interface controller and reads it back.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv rukcl-config-transport
tmp=$(mktemp -d "${TMPDIR:-/tmp}/san-transport-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

kiv_start_simulated_kivserv "$bin" "$tmp" "$top/etc/scenarios/default.json" kivroot
KIVSERV_PASSWORD=$password "$bin/rukcl-config-transport" "$port" kivroot
