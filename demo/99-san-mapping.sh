#!/usr/bin/env bash
# rukcl's SAN mapping with host discovery: two servers on one port, each
# kivdrvd on a simulated host of the SAN mapping scenario with kivserv per
# connection through socat, on 127.0.0.1 and 127.0.0.2. The client reads
# the WWN table of the FSI pair on 127.0.0.1, finds the host that reaches
# it through the server on 127.0.0.2, maps logical drives 0 and 1 to that
# host only and prints the controller's map back.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv rukcl-san-mapping
tmp=$(mktemp -d "${TMPDIR:-/tmp}/san-mapping-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT
scenario=$top/etc/scenarios/san_mapping.json

mkdir -p "$tmp/one" "$tmp/two"
kiv_start_simulated_kivserv "$bin" "$tmp/one" "$scenario" kivroot
# The second server: the same scenario, its own simulated host, the same port.
KIV_SIMULATION=$scenario KIV_SIM_STATE=$tmp/two/sim.state KIV_SIM_CONTROL=$tmp/two/sim.sock \
  kiv_start_kivdrvd_on_free_port "$bin" "$tmp/two" || { echo "kivdrvd did not start"; exit 1; }
pids+=("$drv_pid")
kiv_fixture_accounts "$tmp/two" "$(openssl rand -hex 8)" kivroot
read -r socat_pid _ < <(kiv_start_kivserv "$bin" "$tmp/two" "$ipc_port" kivroot 127.0.0.2 "$port")
pids+=("$socat_pid")
echo "a second kivserv on 127.0.0.2:$port"

KIVSERV_PASSWORD=$password "$bin/rukcl-san-mapping" "$port" kivroot
