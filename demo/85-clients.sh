#!/usr/bin/env bash
# rukcl's server link without a window: kivserv per connection on a free
# loopback port (socat stands in for the super-server), kivdrvd on the
# simulated host when the scenario is there, demo accounts through
# nss_wrapper. The link signs on as an administrator and as an ordinary
# account, then lists the controllers as the SAN client sees them; a wrong
# password is refused after three tries on one connection.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv rukcl-link-probe
tmp=$(mktemp -d "${TMPDIR:-/tmp}/san-link-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

ipc_port=$(kiv_free_port)
scenario=$top/etc/scenarios/default.json
if [ -r "$scenario" ]; then
  echo "kivdrvd on the simulated host ($scenario)"
  export KIV_SIMULATION=$scenario KIV_SIM_CONTROL=$tmp/sim.sock
fi
drv_pid=$(kiv_start_kivdrvd "$bin" "$tmp" "$ipc_port") || { echo "kivdrvd did not start"; exit 1; }
unset KIV_SIMULATION KIV_SIM_CONTROL
pids+=("$drv_pid")

password=$(openssl rand -hex 8)
kiv_fixture_accounts "$tmp" "$password" kivroot operator
read -r socat_pid port < <(kiv_start_kivserv "$bin" "$tmp" "$ipc_port" kivroot)
pids+=("$socat_pid")

echo "kivserv on 127.0.0.1:$port (one per connection), kivdrvd on 127.0.0.1:$ipc_port"
for account in kivroot operator; do
  KIVSERV_PASSWORD=$password "$bin/rukcl-link-probe" "$port" "$account"
done
KIVSERV_PASSWORD=not-the-password "$bin/rukcl-link-probe" "$port" kivroot
