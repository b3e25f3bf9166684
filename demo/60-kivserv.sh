#!/usr/bin/env bash
# kivserv through xinetd: the shipped super-server entry from etc/, copied
# with the loopback address, a free high port, the built kivserv and demo
# accounts (a fresh random password, through nss_wrapper: no system account
# is touched), and kivdrvd on the simulated host of the default scenario. A
# client signs on as an administrator and as an ordinary account and prints
# the right each gets; then it lists the controllers and shows one
# controller's information as a client reads it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kivdrvd kivserv kivserv-signon kivserv-controllers
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kivserv-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

ipc_port=$(kiv_free_port)
drv_pid=$(KIV_SIMULATION=$top/etc/scenarios/default.json KIV_SIM_STATE=$tmp/sim-state.json \
  KIV_SIM_CONTROL=$tmp/sim.sock kiv_start_kivdrvd "$bin" "$tmp" "$ipc_port") || { echo "kivdrvd did not start"; exit 1; }
pids+=("$drv_pid")

# Demo accounts: one administrator (by the default list), one ordinary.
password=$(openssl rand -hex 8)
kiv_fixture_accounts "$tmp" "$password" kivroot operator
printf 'admin_accounts = kivroot tessarray qrcroot\n' >"$tmp/kivserv.conf"
echo "demo accounts kivroot and operator, password: $password"

# The shipped entry, adapted: port, program, driver port, user, loopback
# only, and the account files and settings file in kivserv's environment
# (in place of the entry's own).
port=$(kiv_free_port)
env_line="$(kiv_nss_wrapper_env "$tmp") KIVSERV_CONFIG=$tmp/kivserv.conf"
{
  printf 'defaults\n{\n\tlog_type = FILE %s\n}\n' "$tmp/xinetd.log"
  awk -v port="$port" -v server="$bin/kivserv" -v ipc="$ipc_port" -v user="$(id -un)" -v env="$env_line" '
    $1 == "port"           { print "\tport = " port; next }
    $1 == "server"         { print "\tserver = " server; next }
    $1 == "server_args"    { print "\tserver_args = -i " ipc; next }
    $1 == "user"           { print "\tuser = " user; next }
    $1 == "log_on_failure" { print "\tlog_on_failure = HOST"; next }
    $1 == "env"            { next }
    { print }
    $1 == "{" { print "\tbind = 127.0.0.1"; print "\tenv = " env }
  ' "$top/etc/xinetd.d/kivserv"
} >"$tmp/xinetd.conf"
echo "xinetd entry (from etc/xinetd.d/kivserv):"
sed -n '/^service/,$p' "$tmp/xinetd.conf" | grep -v '^\s*env' | sed 's/^/  /'

xinetd -dontfork -stayalive -f "$tmp/xinetd.conf" 2>"$tmp/xinetd.err" &
pids+=("$!")
kiv_wait_for_port "$port" || { echo "xinetd did not listen"; cat "$tmp/xinetd.err"; exit 1; }

echo "kivserv on 127.0.0.1:$port (through xinetd), kivdrvd on 127.0.0.1:$ipc_port"
for account in kivroot operator; do
  KIVSERV_PASSWORD=$password "$bin/kivserv-signon" "$port" "$account"
done

echo
echo "the simulated host's controllers through kivserv (as operator):"
KIVSERV_PASSWORD=$password "$bin/kivserv-controllers" "$port" operator 0
