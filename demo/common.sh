# Shell helpers the demo steps share. Source it: . "$(dirname "$0")/common.sh"

# A high loopback port nothing answers on right now.
free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
}

# start_kivdrvd <log> <port> [options...]: starts "$KIV_BIN/kivdrvd" with its
# debug log in <log> (start-up lines always on, they name the pid) and waits
# until it listens. Sets drv_pid to the background daemon's pid; fails when
# it does not come up within 10 seconds.
start_kivdrvd() {
  local log=$1 port=$2
  shift 2
  drv_pid=
  KIV_DRV_LOG=$log "$KIV_BIN/kivdrvd" -ipc "$port" "$@" -dm "${KIV_DRV_MASK:-0x1}" >/dev/null 2>&1 || return 1
  for _ in $(seq 100); do
    drv_pid=$(sed -n 's/.*kivdrv child pid=(\([0-9]*\)).*/\1/p' "$log" 2>/dev/null | head -n 1)
    [ -n "$drv_pid" ] && grep -qa '> kiv_osinit()' "$log" && return 0
    sleep 0.1
  done
  return 1
}

# stop_pid <pid>: SIGTERM, then waits up to 5 seconds for it to end.
stop_pid() {
  [ -n "${1:-}" ] || return 0
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
}
