# Shell helpers of kivagent's demo and benchmark: Debian's snmpd (with the
# build's snmpd-kivagent.conf) and snmptrapd on free high loopback ports in
# a private folder, and the agent registered with them. Everything started
# here is stopped by pid. Source it; bash only.

. "$(dirname "${BASH_SOURCE[0]}")/loopback-services.sh"

# snmpd_session_start <folder> <build-folder>: sets snmp_port, smux_port,
# trap_port, agent_subtree; fails when snmpd does not come up.
snmpd_session_start() {
  session_dir=$1
  session_build=$2
  session_pids=()
  agent_pid=
  mkdir -p "$session_dir/persist"
  export MIBS= SNMP_PERSISTENT_DIR=$session_dir/persist
  local enterprise
  enterprise=$(sed -n 's/^smuxpeer 1\.3\.6\.1\.4\.1\.\([0-9]*\) .*/\1/p' "$session_build/etc/snmpd-kivagent.conf")
  agent_subtree=.1.3.6.1.4.1.$enterprise
  local attempt
  for attempt in 1 2 3; do
    smux_port=$(kiv_free_port)
    snmp_port=$((20000 + RANDOM % 40000))
    trap_port=$((20000 + RANDOM % 40000))
    rm -f "$session_dir/snmpd.log" "$session_dir/traps.log"
    snmptrapd -f -Lf "$session_dir/traps.log" -C -c /dev/null --disableAuthorization=yes -On -m '' \
      "udp:127.0.0.1:$trap_port" >/dev/null 2>&1 &
    session_pids+=($!)
    snmpd -f -Lf "$session_dir/snmpd.log" -C -c "$session_build/etc/snmpd-kivagent.conf" \
      -p "$session_dir/snmpd.pid" "--smuxsocket=127.0.0.1:$smux_port" "--rwcommunity=private 127.0.0.1" \
      "--trapsink=127.0.0.1:$trap_port public" "udp:127.0.0.1:$snmp_port" >/dev/null 2>&1 &
    session_pids+=($!)
    local i
    for i in $(seq 100); do
      if grep -q 'NET-SNMP version' "$session_dir/snmpd.log" 2>/dev/null &&
         grep -q 'NET-SNMP version' "$session_dir/traps.log" 2>/dev/null; then
        return 0
      fi
      kill -0 "${session_pids[-1]}" 2>/dev/null && kill -0 "${session_pids[-2]}" 2>/dev/null || break
      sleep 0.1
    done
    _snmpd_stop_pids
  done
  echo "snmpd did not start:" >&2
  cat "$session_dir/snmpd.log" >&2 2>/dev/null || true
  return 1
}

# agent_world_start <folder> <bin folder> <build folder>: kivdrvd on the
# simulated host of a copy of etc/scenarios/agent.json (sets port and
# drv_pid), then the snmpd session. An exit trap stops both and removes
# the folder.
agent_world_start() {
  local dir=$1 bin=$2 build=$3
  agent_world_dir=$dir
  drv_pid=
  trap _agent_world_cleanup EXIT
  cp "$(dirname "${BASH_SOURCE[0]}")/../etc/scenarios/agent.json" "$dir/scenario.json"
  export KIV_SIMULATION=$dir/scenario.json KIV_SIM_STATE=$dir/sim.state KIV_SIM_CONTROL=$dir/sim.sock
  kiv_start_kivdrvd_on_free_port "$bin" "$dir" || { echo "kivdrvd did not start"; exit 1; }
  port=$ipc_port
  snmpd_session_start "$dir" "$build"
}

_agent_world_cleanup() {
  snmpd_session_stop
  [ -z "$drv_pid" ] || kiv_stop_pid "$drv_pid"
  rm -rf "$agent_world_dir"
}

# snmp <tool> [args...]: the tool against snmpd, numeric OIDs, community
# public (set SNMP_COMMUNITY for another).
snmp() {
  local tool=$1
  shift
  "$tool" -v2c -c "${SNMP_COMMUNITY:-public}" -On -m '' -r 1 -t 3 "127.0.0.1:$snmp_port" "$@"
}

cold_starts() { grep -c "^	$agent_subtree Cold Start Trap" "$session_dir/traps.log" 2>/dev/null || true; }

# agent_start <program> [options...]: starts the agent with a settings file
# (mode 0600) that points at snmpd's SMUX port, and waits for its coldStart
# trap.
agent_start() {
  local program=$1 before i
  shift
  before=$(cold_starts)
  umask 077
  printf 'master=127.0.0.1:%s\ndefinitions=%s\n' "$smux_port" "$session_build/etc/kivagent.efs" \
    >"$session_dir/kivagent.conf"
  KIVAGENT_CONFIG=$session_dir/kivagent.conf "$program" "$@" >"$session_dir/agent.log" 2>&1 &
  agent_pid=$!
  for i in $(seq 100); do
    [ "$(cold_starts)" -gt "$before" ] && return 0
    kill -0 "$agent_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$session_dir/agent.log" >&2
  return 1
}

# agent_stop [signal]: stops the agent; its exit status goes to agent_status.
agent_stop() {
  agent_status=
  [ -n "$agent_pid" ] || return 0
  kill "-${1:-TERM}" "$agent_pid" 2>/dev/null || true
  agent_status=0
  wait "$agent_pid" || agent_status=$?
  agent_pid=
}

snmpd_session_stop() {
  [ -z "${agent_pid:-}" ] || agent_stop
  _snmpd_stop_pids
}

_snmpd_stop_pids() {
  local pid
  for pid in "${session_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${session_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  session_pids=()
}

