#!/usr/bin/env bash
# SNMP GETs and walks through snmpd to kivagent and on to kivdrvd on the
# simulated host (the agent's scenario), from one persistent UDP client,
# beside snmpd's own objects in the same run (see agent_snmp_bench.cpp).
set -euo pipefail
build=${1:?usage: bench/agent/run.sh <build-folder>}
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
bin=$build/bin
. "$top/scripts/loopback-services.sh"
kiv_require_programs "$bin" kivagent kivdrvd agent_snmp_bench
snmpd=$(command -v snmpd || echo /usr/sbin/snmpd)
[ -x "$snmpd" ] || { echo "snmpd is not installed"; exit 1; }
. "$top/scripts/agent-snmpd.sh"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kivagent-bench.XXXXXX")
agent_world_start "$tmp" "$bin" "$build"
agent_start "$bin/kivagent" -p "$port" || { echo "kivagent did not register"; exit 1; }
t=$agent_subtree.1.1.1
rows=0
for _ in $(seq 100); do
  snmp snmpget "$t.2.1.1.0" 2>/dev/null | grep -q 'INTEGER' && { rows=1; break; }
  sleep 0.1
done
[ "$rows" = 1 ] || { echo "kivagent answers no controller rows"; exit 1; }
# a2ActualChannels.0: one driver request per GET.
KIV_BENCH_PEERS="${session_pids[-1]} $agent_pid $drv_pid" "$bin/agent_snmp_bench" "127.0.0.1:$snmp_port" public "$agent_subtree" "$t.2.1.5.0"
