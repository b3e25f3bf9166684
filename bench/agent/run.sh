#!/usr/bin/env bash
# SNMP GETs and a walk through snmpd to kivagent and on to kivdrvd on the
# simulated host (the agent's scenario), from one persistent UDP client,
# against snmpd's own objects in the same run: a GET of a2ActualChannels and
# a walk of the physical-device table a4. While kivdrvd lists no
# controllers, kivagent over its fixture data is timed instead.
set -euo pipefail
build=${1:?usage: bench/agent/run.sh <build-folder>}
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
bin=$build/bin
for program in kivagent kivagent_fixture kivdrvd agent_snmp_bench; do
  [ -x "$bin/$program" ] || { echo "$program is not built: skipped"; exit 0; }
done
snmpd=$(command -v snmpd || echo /usr/sbin/snmpd)
[ -x "$snmpd" ] || { echo "snmpd is not installed: skipped"; exit 0; }
. "$top/scripts/loopback-services.sh"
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
if [ "$rows" = 1 ]; then
  "$bin/agent_snmp_bench" "127.0.0.1:$snmp_port" public "$t.2.1.5" "$t.4" 2000
else
  echo "kivdrvd lists no controllers in this build: kivagent over its fixture data instead"
  agent_stop
  agent_start "$bin/kivagent_fixture" || { echo "kivagent did not register"; exit 1; }
  "$bin/agent_snmp_bench" "127.0.0.1:$snmp_port" public "$agent_subtree" "$agent_subtree" 2000
fi
