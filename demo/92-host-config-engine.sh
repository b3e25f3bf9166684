#!/usr/bin/env bash
# kiv2cl's configuration engine on a fixture controller view: the
# automatic configuration (hot spares, arrays, RAID 5 logical drives), an
# assisted one with its array extent map, and eight drives of 1 TiB.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kiv2cl-config-plan
"$bin/kiv2cl-config-plan"
