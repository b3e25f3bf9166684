#!/usr/bin/env bash
# kiv2cl's server link without a window: kivserv per connection on a free
# loopback port, kivdrvd on the host client's simulated host (two internal
# controllers, firmware 7.00 and 6.99), demo accounts through nss_wrapper.
# The link signs on as an administrator and prints each controller's
# firmware, whether it takes the configuration lock and how its first
# configuration group reads; then as an ordinary account.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv kiv2cl-link-probe
tmp=$(mktemp -d "${TMPDIR:-/tmp}/host-link-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

ipc_port=$(kiv_free_port)
scenario=$top/etc/scenarios/host-client.json
echo "kivdrvd on the simulated host ($scenario)"
drv_pid=$(KIV_SIMULATION=$scenario KIV_SIM_CONTROL=$tmp/sim.sock kiv_start_kivdrvd "$bin" "$tmp" "$ipc_port") ||
  { echo "kivdrvd did not start"; exit 1; }
pids+=("$drv_pid")

password=$(openssl rand -hex 8)
kiv_fixture_accounts "$tmp" "$password" kivroot operator
read -r socat_pid port < <(kiv_start_kivserv "$bin" "$tmp" "$ipc_port" kivroot)
pids+=("$socat_pid")

echo "kivserv on 127.0.0.1:$port (one per connection), kivdrvd on 127.0.0.1:$ipc_port"
for account in kivroot operator; do
  KIVSERV_PASSWORD=$password "$bin/kiv2cl-link-probe" "$port" "$account"
done
