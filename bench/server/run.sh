#!/usr/bin/env bash
# kivserv through socat with kivdrvd behind it: signs on once and times
# requests on the kept connection (see kivserv_bench.cpp).
set -euo pipefail
build=${1:?usage: bench/server/run.sh <build-folder>}
bin=$build/bin
for program in kivdrvd kivserv kivserv_bench; do
  [ -x "$bin/$program" ] || { echo "$program is not built yet: skipped"; exit 0; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kivserv-bench.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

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

password=$(openssl rand -hex 8)
hash=$(printf '%s\n' "$password" | openssl passwd -6 -stdin)
printf 'benchuser:x:20001:20000::/nonexistent:/usr/sbin/nologin\n' >"$tmp/passwd"
printf 'kivbench:x:20000:\n' >"$tmp/group"
printf 'benchuser:%s:19000:0:99999:7:::\n' "$hash" >"$tmp/shadow"
cat >"$tmp/kivserv.sh" <<SCRIPT
#!/bin/sh
export LD_PRELOAD='$(dpkg -L libnss-wrapper | grep '/libnss_wrapper\.so$' | head -n 1)'
export NSS_WRAPPER_PASSWD='$tmp/passwd' NSS_WRAPPER_GROUP='$tmp/group' NSS_WRAPPER_SHADOW='$tmp/shadow'
export KIVSERV_CONFIG='$tmp/absent.conf'
exec '$bin/kivserv' -i $ipc_port
SCRIPT
chmod 700 "$tmp/kivserv.sh"

port=$(free_port)
socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" "EXEC:$tmp/kivserv.sh,nofork" &
pids+=("$!")
wait_for_port "$port"
KIVSERV_PASSWORD=$password "$bin/kivserv_bench" "$port" "$ipc_port" benchuser 2000
