#!/usr/bin/env bash
# rukcl's configuration engine on a fixture controller: the automatic
# configuration (hot spares, arrays, RAID 5 logical drives) and an assisted
# one with its array extent map.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" rukcl-config-plan
"$bin/rukcl-config-plan"
