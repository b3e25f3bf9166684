#!/usr/bin/env bash
# kivagent behind Debian's snmpd. snmpd runs with the build's
# etc/snmpd-kivagent.conf on free high loopback ports and sends its traps to
# snmptrapd. kivagent registers its subtree over SMUX (its coldStart trap
# shows it), managers walk the subtree, a set is refused without costing the
# registration, and SIGTERM deregisters. kivagent's tables stay empty until
# its link to the driver daemon is attached, so the walk with values uses
# the agent built over its test fixture data.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
build=${KIV_BUILD:?run through ./run-demo.sh}
for program in kivagent kivagent_fixture; do
  [ -x "$bin/$program" ] || { echo "$program is not built yet: skipped"; exit 0; }
done
. "$top/scripts/agent-snmpd.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kivagent-demo.XXXXXX")
trap 'snmpd_session_stop; rm -rf "$tmp"' EXIT

snmpd_session_start "$tmp" "$build"
echo "snmpd: SNMP on udp 127.0.0.1:$snmp_port, SMUX on tcp 127.0.0.1:$smux_port, traps to udp 127.0.0.1:$trap_port"

echo
echo "--- kivagent registers $agent_subtree; snmptrapd receives its coldStart:"
agent_start "$bin/kivagent" -p "$(_snmpd_free_tcp_port)"
grep -A1 "	$agent_subtree Cold Start" "$tmp/traps.log"
echo "--- a walk of the subtree (no controller data yet):"
snmp snmpwalk "$agent_subtree" || true
agent_stop TERM
echo "--- SIGTERM: kivagent deregisters and ends with status $agent_status; the subtree is gone:"
snmp snmpget "$agent_subtree.1.1.1.2.1.1.0" || true

echo
echo "--- kivagent over fixture data: the logical-drive table (a3):"
agent_start "$bin/kivagent_fixture"
snmp snmpwalk "$agent_subtree.1.1.1.3"
echo "--- snmpbulkwalk of the whole subtree: $(snmp snmpbulkwalk "$agent_subtree" | wc -l) objects, in order"
echo "--- a missing instance:"
snmp snmpget "$agent_subtree.1.1.1.3.1.6.0.5"
echo "--- snmpset on the subtree is refused:"
SNMP_COMMUNITY=private snmp snmpset "$agent_subtree.1.1.1.2.1.1.0" i 5 2>&1 || true
echo "--- and the agent is still registered:"
snmp snmpget "$agent_subtree.1.1.1.2.1.1.1"
agent_stop INT
echo "--- SIGINT: status $agent_status"
