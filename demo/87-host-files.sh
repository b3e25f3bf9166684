#!/usr/bin/env bash
# kiv2cl's files without a window: one run writes the settings file (with
# its alert settings) and the event definitions into a fresh data folder,
# the next reads them back as a start of the client does.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KIV_BIN:?run through ./run-demo.sh}
. "$top/scripts/loopback-services.sh"
kiv_require_built "$bin" kiv2cl-files
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kiv2cl-files-demo.XXXXXX")
pids=()
trap kiv_stop_pids_remove_tmp EXIT

export KIV_CLIENT_HOME=$tmp/kiv2cl
"$bin/kiv2cl-files" write
echo
"$bin/kiv2cl-files" read
echo
echo "kiv2cl.ini, its server groups:"
sed -n '/^\[IPSERVER/,/^$/p' "$KIV_CLIENT_HOME/kiv2cl.ini" | sed 's/^/  /'
echo
echo "EVENTDEF.TXT, its head:"
head -14 "$KIV_CLIENT_HOME/EVENTDEF.TXT" | sed 's/^/  /'

