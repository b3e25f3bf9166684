#!/usr/bin/env bash
# GETs and a walk through snmpd to kivagent (over its fixture data) from one
# persistent UDP client, against snmpd's own objects in the same run.
set -euo pipefail
build=${1:?usage: bench/agent/run.sh <build-folder>}
here=$(cd "$(dirname "$0")" && pwd)
bin=$build/bin
for program in kivagent_fixture agent_snmp_bench; do
  [ -x "$bin/$program" ] || { echo "$program is not built: skipped"; exit 0; }
done
snmpd=$(command -v snmpd || echo /usr/sbin/snmpd)
[ -x "$snmpd" ] || { echo "snmpd is not installed: skipped"; exit 0; }
. "$here/../../scripts/agent-snmpd.sh"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kivagent-bench.XXXXXX")
trap 'snmpd_session_stop; rm -rf "$tmp"' EXIT
snmpd_session_start "$tmp" "$build"
agent_start "$bin/kivagent_fixture" || { echo "kivagent did not register"; exit 1; }

"$bin/agent_snmp_bench" "127.0.0.1:$snmp_port" public "$agent_subtree" 2000
