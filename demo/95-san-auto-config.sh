#!/usr/bin/env bash
# rukcl's automatic configuration without a window: kivdrvd on the
# simulated host of the offline configuration sources, kivserv per
# connection on a free loopback port (socat stands in for the
# super-server), a demo administrator through nss_wrapper. The client
# writes the default rules, plans the rule for each new-interface
# controller's usable disks, prints the plan and commits the first.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv rukcl-auto-config
tmp=$(mktemp -d "${TMPDIR:-/tmp}/san-auto-config-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

kiv_start_simulated_kivserv "$bin" "$tmp" "$top/etc/scenarios/offline-config.json" kivroot
mkdir -p "$tmp/rukcl"
KIVSERV_PASSWORD=$password "$bin/rukcl-auto-config" "$port" kivroot "$tmp/rukcl"
