#!/usr/bin/env bash
# kiv2cl's configuration editor and ".kcf" save: kivdrvd on a simulated
# host whose pci0 has 64 unconfigured disks (pci0-64-disks.json), kivserv
# per connection behind socat (see host_config_bench.cpp).
set -euo pipefail
build=${1:?usage: bench/config/run.sh <build-folder>}
bin=$build/bin
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
. "$top/scripts/loopback-services.sh"
kiv_require_programs "$bin" kivdrvd kivserv host_config_bench
tmp=$(mktemp -d "${TMPDIR:-/tmp}/host-config-bench.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

kiv_start_simulated_kivserv "$bin" "$tmp" "$here/pci0-64-disks.json" benchadmin || exit 1
KIV_BENCH_PEERS="${pids[*]}" KIVSERV_PASSWORD=$password "$bin/host_config_bench" "$port" benchadmin
