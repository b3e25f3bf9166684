#!/usr/bin/env bash
# kivserv through xinetd: the shipped super-server entry from etc/, copied
# with the loopback address, a free high port, the built kivserv and demo
# accounts (a fresh random password, through nss_wrapper: no system account
# is touched). A client signs on as an administrator and as an ordinary
# account and prints the right each gets.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
for program in kivdrvd kivserv kivserv-signon; do
  [ -x "$bin/$program" ] || { echo "$program is not built yet: skipped"; exit 0; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kivserv-demo.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

# A loopback port nothing answers on.
free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
}
wait_for_port() {
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# The driver daemon kivserv talks to.
ipc_port=$(free_port)
KIV_DRV_LOG=$tmp/kivdrv.log "$bin/kivdrvd" -ipc "$ipc_port" -dm 1
drv_pid=
for _ in $(seq 100); do
  drv_pid=$(sed -n 's/.*kivdrv child pid=(\([0-9]*\)).*/\1/p' "$tmp/kivdrv.log" 2>/dev/null | head -n 1)
  [ -n "$drv_pid" ] && break
  sleep 0.1
done
[ -n "$drv_pid" ] || { echo "kivdrvd did not start"; exit 1; }
pids+=("$drv_pid")
wait_for_port "$ipc_port"

# Demo accounts: one administrator (by the default list), one ordinary.
password=$(openssl rand -hex 8)
hash=$(printf '%s\n' "$password" | openssl passwd -6 -stdin)
printf 'kivroot:x:20001:20000:demo administrator:/nonexistent:/usr/sbin/nologin\n' >"$tmp/passwd"
printf 'operator:x:20002:20000:demo operator:/nonexistent:/usr/sbin/nologin\n' >>"$tmp/passwd"
printf 'kivdemo:x:20000:\n' >"$tmp/group"
printf 'kivroot:%s:19000:0:99999:7:::\noperator:%s:19000:0:99999:7:::\n' "$hash" "$hash" >"$tmp/shadow"
printf 'admin_accounts = kivroot tessarray qrcroot\n' >"$tmp/kivserv.conf"
echo "demo accounts kivroot and operator, password: $password"

# The shipped entry, adapted: port, program, driver port, user, loopback
# only, and the account files in kivserv's environment.
port=$(free_port)
env_line="LD_PRELOAD=$(dpkg -L libnss-wrapper | grep '/libnss_wrapper\.so$' | head -n 1)"
env_line+=" NSS_WRAPPER_PASSWD=$tmp/passwd NSS_WRAPPER_GROUP=$tmp/group NSS_WRAPPER_SHADOW=$tmp/shadow"
env_line+=" KIVSERV_CONFIG=$tmp/kivserv.conf"
{
  printf 'defaults\n{\n\tlog_type = FILE %s\n}\n' "$tmp/xinetd.log"
  awk -v port="$port" -v server="$bin/kivserv" -v ipc="$ipc_port" -v user="$(id -un)" -v env="$env_line" '
    $1 == "port"           { print "\tport = " port; next }
    $1 == "server"         { print "\tserver = " server; next }
    $1 == "server_args"    { print "\tserver_args = -i " ipc; next }
    $1 == "user"           { print "\tuser = " user; next }
    $1 == "log_on_failure" { print "\tlog_on_failure = HOST"; next }
    { print }
    $1 == "{" { print "\tbind = 127.0.0.1"; print "\tenv = " env }
  ' "$top/etc/xinetd.d/kivserv"
} >"$tmp/xinetd.conf"
echo "xinetd entry (from etc/xinetd.d/kivserv):"
sed -n '/^service/,$p' "$tmp/xinetd.conf" | grep -v '^\s*env' | sed 's/^/  /'

xinetd -dontfork -stayalive -f "$tmp/xinetd.conf" 2>"$tmp/xinetd.err" &
pids+=("$!")
wait_for_port "$port" || { echo "xinetd did not listen"; cat "$tmp/xinetd.err"; exit 1; }

echo "kivserv on 127.0.0.1:$port (through xinetd), kivdrvd on 127.0.0.1:$ipc_port"
for account in kivroot operator; do
  KIVSERV_PASSWORD=$password "$bin/kivserv-signon" "$port" "$account"
done
