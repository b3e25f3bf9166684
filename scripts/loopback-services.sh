# Shell helpers for demo steps and benchmarks that start the suite's
# services on loopback ports in a temp folder. Source it.

# kiv_require_built <bin folder> <program>...: ends the calling step
# ("<program> is not built yet: skipped", status 0) when one is missing.
kiv_require_built() {
  local bin=$1 program
  shift
  for program in "$@"; do
    [ -x "$bin/$program" ] || { echo "$program is not built yet: skipped"; exit 0; }
  done
}

# kiv_require_programs <bin folder> <program>...: ends the calling benchmark
# with status 1 when one is missing: everything a benchmark uses is built
# and installed by the project's scripts, so a missing one is a failure.
kiv_require_programs() {
  local bin=$1 program
  shift
  for program in "$@"; do
    [ -x "$bin/$program" ] || { echo "$program is not built"; exit 1; }
  done
}

# An exit trap for steps that keep what they start in the array pids and
# their files in the folder tmp: stops each pid (kiv_stop_pid), removes tmp.
kiv_stop_pids_remove_tmp() {
  local pid
  for pid in "${pids[@]}"; do kiv_stop_pid "$pid"; done
  rm -rf "$tmp"
}

# The same for steps that also start kivevent in a process group of its
# own (its parent exits at once): the group's processes, whose leader's pid
# is in forwarder_group, are stopped by their pids first.
kiv_stop_forwarder_pids_remove_tmp() {
  local pid
  if [ -n "${forwarder_group:-}" ]; then
    for pid in $(pgrep -g "$forwarder_group" || true); do kiv_stop_pid "$pid"; done
  fi
  kiv_stop_pids_remove_tmp
}

# Whether any socket (listening, connected or closing, on any address) holds
# the TCP port.
kiv_port_held() {
  awk -v want="$(printf ':%04X' "$1")" 'FNR > 1 && substr($2, length($2) - 4) == want { held = 1 }
    END { exit !held }' /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# A loopback port that no socket holds, drawn from below the kernel's
# ephemeral range: the outgoing connections of other programs take their
# local ports from that range and could take a port from it between the
# choice and the bind.
kiv_free_port() {
  local high low p
  read -r high _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || high=32768
  low=$((high - 12000))
  [ "$low" -ge 10000 ] || low=10000
  [ $((high - low)) -ge 100 ] || { low=20000; high=60000; }
  while :; do
    p=$((low + (RANDOM * 32768 + RANDOM) % (high - low)))
    kiv_port_held "$p" || { echo "$p"; return; }
  done
}

# Waits up to 10 s until something accepts connections on the port.
kiv_wait_for_port() {
  local _
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# kiv_start_kivdrvd <bin folder> <temp folder> <port> [options...]: starts
# kivdrvd with its debug log in the temp folder (further options follow
# "-dm 1", so a "-dm" among them wins; keep bit 0x1, it names the pid) and
# prints the pid of the daemon (the background process its log names) once
# it listens. Fails when the daemon does not come up within a minute (a busy
# machine may take many seconds) or finds the port taken; the daemon is
# stopped then.
kiv_start_kivdrvd() {
  local bin=$1 dir=$2 port=$3 pid= log=$2/kivdrv.log seen _
  shift 3
  # Only the lines of this start count (a log may hold an earlier run's).
  seen=$(cat "$log" 2>/dev/null | wc -l)
  KIV_DRV_LOG=$log "$bin/kivdrvd" -ipc "$port" -dm 1 "$@" >"$dir/kivdrvd.out" 2>&1 || return 1
  for _ in $(seq 600); do
    pid=$(tail -n +$((seen + 1)) "$log" 2>/dev/null | sed -n 's/.*kivdrv child pid=(\([0-9]*\)).*/\1/p' | head -n 1)
    [ -n "$pid" ] && break
    sleep 0.1
  done
  [ -n "$pid" ] || return 1
  # It logs "> kiv_osinit()" once it listens, and "Address in use" while it
  # waits for a port that another program holds.
  for _ in $(seq 600); do
    if tail -n +$((seen + 1)) "$log" | grep -q '> kiv_osinit()'; then
      echo "$pid"
      return 0
    fi
    tail -n +$((seen + 1)) "$log" | grep -q 'Address in use' && break
    sleep 0.1
  done
  kiv_stop_pid "$pid"
  return 1
}

# kiv_start_kivdrvd_on_free_port <bin folder> <temp folder> [options...]:
# kiv_start_kivdrvd on a free port, trying up to three ports should another
# program take one first. Sets ipc_port and drv_pid.
kiv_start_kivdrvd_on_free_port() {
  local attempt
  for attempt in 1 2 3; do
    ipc_port=$(kiv_free_port)
    drv_pid=$(kiv_start_kivdrvd "$1" "$2" "$ipc_port" "${@:3}") && return 0
    echo "kivdrvd did not start on port $ipc_port (attempt $attempt):" >&2
    tail -n 5 "$2/kivdrv.log" "$2/kivdrvd.out" >&2 2>/dev/null
  done
  return 1
}

# Stops a process by pid and waits up to 5 s for it to go (a child of the
# script is reaped; a daemon that is not is polled).
kiv_stop_pid() {
  local _
  kill "$1" 2>/dev/null || return 0
  wait "$1" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
}

# kiv_fixture_accounts <folder> <password> <name>...: passwd, group and
# shadow files for nss_wrapper, every account with that password.
kiv_fixture_accounts() {
  local dir=$1 password=$2 hash uid=20001 name
  shift 2
  hash=$(printf '%s\n' "$password" | openssl passwd -6 -stdin)
  : >"$dir/passwd"
  : >"$dir/shadow"
  printf 'kivdemo:x:20000:\n' >"$dir/group"
  for name in "$@"; do
    printf '%s:x:%d:20000::/nonexistent:/usr/sbin/nologin\n' "$name" "$uid" >>"$dir/passwd"
    printf '%s:%s:19000:0:99999:7:::\n' "$name" "$hash" >>"$dir/shadow"
    uid=$((uid + 1))
  done
}

# The environment that serves those files to a program, as NAME=value words.
kiv_nss_wrapper_env() {
  local dir=$1
  printf 'LD_PRELOAD=%s NSS_WRAPPER_PASSWD=%s NSS_WRAPPER_GROUP=%s NSS_WRAPPER_SHADOW=%s\n' \
    "$(dpkg -L libnss-wrapper | grep '/libnss_wrapper\.so$' | head -n 1)" "$dir/passwd" "$dir/group" "$dir/shadow"
}

# kiv_start_kivserv <bin folder> <temp folder> <kivdrvd port> <administrator>
# [<address> <port>]: kivserv per connection behind socat (standing in for
# the super-server) on a loopback address (127.0.0.1) and port (a free one),
# signing on against the fixture accounts of the temp folder
# (kiv_fixture_accounts) with that administrator. Prints the socat pid and
# the port once it listens.
kiv_start_kivserv() {
  local bin=$1 dir=$2 ipc=$3 admin=$4 address=${5:-127.0.0.1} port=${6:-} pid word _
  printf 'admin_accounts = %s\n' "$admin" >"$dir/kivserv.conf"
  {
    printf '#!/bin/sh\n'
    for word in $(kiv_nss_wrapper_env "$dir"); do printf 'export %s\n' "$word"; done
    printf 'export KIVSERV_CONFIG=%s\n' "$dir/kivserv.conf"
    printf 'exec %s -i %s\n' "$bin/kivserv" "$ipc"
  } >"$dir/kivserv.sh"
  chmod 700 "$dir/kivserv.sh"
  [ -n "$port" ] || port=$(kiv_free_port)
  socat "TCP-LISTEN:$port,bind=$address,reuseaddr,fork" "EXEC:$dir/kivserv.sh,nofork" \
    </dev/null >/dev/null 2>"$dir/socat.err" &
  pid=$!
  # Waits for the listener without connecting (a probe would start a kivserv).
  for _ in $(seq 100); do
    grep -q "$(printf ':%04X 00000000:0000 0A' "$port")" /proc/net/tcp && break
    sleep 0.1
  done
  echo "$pid $port"
}

# kiv_start_smtp_sink <folder>: a local SMTP sink (Debian's Python with
# aiosmtpd) on a free loopback port, keeping each message in
# <folder>/Maildir. Appends its pid to the caller's pids and sets smtp_port
# once it listens.
kiv_start_smtp_sink() {
  local dir=$1
  mkdir -p "$dir"
  smtp_port=$(kiv_free_port)
  /usr/bin/python3 -m aiosmtpd -n -l "127.0.0.1:$smtp_port" -c aiosmtpd.handlers.Mailbox "$dir/Maildir" \
    2>"$dir/sink.err" &
  pids+=("$!")
  # A cold start of Python may take longer than one wait.
  kiv_wait_for_port "$smtp_port" || kiv_wait_for_port "$smtp_port" || { cat "$dir/sink.err"; return 1; }
}

# kiv_print_maildir <folder> <indent>: the sender, recipients, subject and
# body of each message kiv_start_smtp_sink kept there.
kiv_print_maildir() {
  local message
  for message in "$1"/Maildir/new/*; do
    [ -e "$message" ] || { echo "${2}no mail arrived"; return; }
    echo "${2}mail received by the sink:"
    grep -E '^(Subject|To|From):' "$message" | sed "s/^/${2}  /"
    sed -n '/^$/,$p' "$message" | sed "/^\$/d; s/^/${2}  /"
  done
}

# kiv_listener_port <output file> <client>: waits up to 10 s for a demo
# intake's line "<client>'s listener on port N" and prints N.
kiv_listener_port() {
  local port= _
  for _ in $(seq 100); do
    port=$(sed -n -e "s/^$2's listener on port \([0-9]*\).*/\1/p" "$1")
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] && echo "$port"
}

# kiv_start_forwarder <bin folder> <kivdrvd port> <listener port> <output
# file>: kivevent, polling every second, forwarding to 127.0.0.1 on the
# listener port, in a process group of its own; sets forwarder_group (see
# kiv_stop_forwarder_pids_remove_tmp).
kiv_start_forwarder() {
  setsid "$1/kivevent" -g "$2" -s 1 -e "$3" -i "$(kiv_free_port)" -h 127.0.0.1 >"$4" 2>&1 &
  forwarder_group=$!
  wait "$forwarder_group" || true
}

# kiv_start_simulated_kivserv <bin folder> <temp folder> <scenario> <administrator>:
# kivdrvd on the simulated host of the scenario (its state and control
# socket in the temp folder) and kivserv behind socat (kiv_start_kivserv)
# with a fresh password for the fixture administrator. Sets ipc_port, port
# and password and adds both pids to pids; fails when kivdrvd does not start.
kiv_start_simulated_kivserv() {
  local bin=$1 dir=$2 scenario=$3 admin=$4 drv_pid socat_pid
  echo "kivdrvd on the simulated host ($scenario)"
  KIV_SIMULATION=$scenario KIV_SIM_STATE=$dir/sim.state KIV_SIM_CONTROL=$dir/sim.sock \
    kiv_start_kivdrvd_on_free_port "$bin" "$dir" || { echo "kivdrvd did not start"; return 1; }
  pids+=("$drv_pid")
  password=$(openssl rand -hex 8)
  kiv_fixture_accounts "$dir" "$password" "$admin"
  read -r socat_pid port < <(kiv_start_kivserv "$bin" "$dir" "$ipc_port" "$admin")
  pids+=("$socat_pid")
  echo "kivserv on 127.0.0.1:$port (one per connection), kivdrvd on 127.0.0.1:$ipc_port"
}
