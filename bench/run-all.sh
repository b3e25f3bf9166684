#!/usr/bin/env bash
# Runs every benchmark topic once, briefly. Figures are printed, not judged:
# a topic that fails is reported and the others still run.
set -u
build=${1:?usage: bench/run-all.sh <build-folder>}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
failed=0
for script in "$here"/*/run.sh; do
  [ -e "$script" ] || continue
  topic=$(basename "$(dirname "$script")")
  echo "=== bench: $topic"
  if ! timeout 300 bash "$script" "$build"; then
    echo "=== bench: $topic FAILED"
    failed=1
  fi
done
[ "$failed" -eq 0 ] || echo "=== some benchmarks failed (not judged)"
exit 0
