#!/usr/bin/env bash
# kivagent over the simulated host. kivdrvd runs the agent's scenario
# (etc/scenarios/agent.json: two internal controllers, one with a tape,
# enclosures and a discharging battery, and two external controllers of
# older firmware) on a free loopback port; Debian's snmpd and snmptrapd run
# with the build's etc/snmpd-kivagent.conf on free high loopback ports.
# kivagent registers its subtree over SMUX (its coldStart trap shows it),
# managers walk the controller data, an event raised with kivsimctl arrives
# as a trap, a set is refused, and SIGINT deregisters. Everything is
# stopped by pid.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
build=${KIV_BUILD:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
. "$top/scripts/agent-snmpd.sh"
kiv_require_built "$bin" kivagent kivdrvd kivsimctl
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kivagent-demo.XXXXXX")
agent_world_start "$tmp" "$bin" "$build"
echo "kivdrvd: the simulated host of etc/scenarios/agent.json on tcp 127.0.0.1:$port (pid $drv_pid)"
echo "snmpd: SNMP on udp 127.0.0.1:$snmp_port, SMUX on tcp 127.0.0.1:$smux_port, traps to udp 127.0.0.1:$trap_port"
t=$agent_subtree.1.1.1

echo
echo "--- kivagent -p $port registers $agent_subtree; snmptrapd receives its coldStart:"
agent_start "$bin/kivagent" -p "$port"
grep -A1 "	$agent_subtree Cold Start" "$tmp/traps.log"
rows=0
for _ in $(seq 100); do
  snmp snmpget "$t.2.1.1.0" 2>/dev/null | grep -q 'INTEGER' && { rows=1; break; }
  sleep 0.1
done
[ "$rows" = 1 ] || echo "(kivdrvd lists no controllers in this build: the tables below stay empty)"

show() {   # show <title> <oid>...
  local title=$1
  shift
  echo "--- $title:"
  local oid
  for oid in "$@"; do snmp snmpwalk "$oid" | grep -v 'No Such' || true; done
}
show "controllers (a2): firmware, actual channels, array information" "$t.2.1.3" "$t.2.1.5" "$t.2.1.31"
show "logical drives (a3): size in MB, drive map, RAID level" "$t.3.1.6" "$t.3.1.9" "$t.3.1.11"
show "physical devices (a4): device type (1: the tape), product" "$t.4.1.10" "$t.4.1.7"
show "software (a5)" "$t.5"
show "cabinets (a8): type and fans" "$t.8.1.6" "$t.8.1.7"
show "battery backup units (a10)" "$t.10.1.9" "$t.10.1.4"
objects=$(snmp snmpwalk "$agent_subtree" | grep -v 'No Such' | awk -F' = ' '{print $1}')
# Each OID must be greater than the one before, sub-identifier by sub-identifier.
ordered=$(printf '%s\n' "$objects" | awk '
  NF { n = split($0, cur, ".")
       if (seen) {
         less = 0; decided = 0
         for (i = 2; i <= n && i <= pn; i++) if (cur[i] != prev[i]) { less = cur[i] + 0 < prev[i] + 0; decided = 1; break }
         if (!decided) less = n <= pn
         if (less) bad = 1
       }
       seen = 1; pn = n; for (i = 1; i <= n; i++) prev[i] = cur[i] }
  END { print bad ? "no" : "yes" }')
echo "--- snmpwalk of the whole subtree: $(printf '%s\n' "$objects" | grep -c . || true) objects, in increasing order: $ordered"

echo
echo "--- kivsimctl raises a fan event (code 0x102) on controller pci0; the agent turns it into a trap:"
"$bin/kivsimctl" event pci0 0x102 0 1 2 >/dev/null
trap_seen=0
[ "$rows" = 1 ] && for _ in $(seq 200); do
  grep -q "	$agent_subtree Enterprise Specific Trap (258)" "$tmp/traps.log" && { trap_seen=1; break; }
  sleep 0.1
done
if [ "$trap_seen" = 1 ]; then
  grep -A1 "	$agent_subtree Enterprise Specific Trap (258)" "$tmp/traps.log" | tr '\t' '\n' | sed '/^$/d'
else
  echo "(no trap: kivdrvd does not keep controller events in this build)"
fi

echo
echo "--- snmpset on the subtree is refused:"
SNMP_COMMUNITY=private snmp snmpset "$t.2.1.1.0" i 5 2>&1 || true
agent_stop INT
echo "--- SIGINT: kivagent deregisters and ends with status $agent_status; the subtree is gone:"
snmp snmpget "$t.2.1.1.0" || true
