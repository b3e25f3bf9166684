#!/usr/bin/env bash
# Runs every benchmark topic, then prints one table of all their figures:
# each figure's median with the minimum and maximum of its repetitions, the
# goal and whether the median meets it; last, the list of the figures that
# miss their goal. A topic that fails to run (a program missing, a service
# that does not start, a figure that could not be measured) is reported, the
# others still run, and the script exits with 1; a goal not met is a verdict
# in the table and the list, not a failure (machines are shared). Use a Release build for figures worth comparing; KIV_BENCH_BRIEF=1
# (CI) takes fewer samples, KIV_BENCH_ONLY=<words> runs only the figures
# whose names hold them. One topic alone: bench/<topic>/run.sh <build-folder>.
set -u
build=${1:?usage: bench/run-all.sh <build-folder>}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
rows=$(mktemp "${TMPDIR:-/tmp}/kiv-bench-rows.XXXXXX")
trap 'rm -f "$rows"' EXIT
failed=0
for script in "$here"/*/run.sh; do
  [ -e "$script" ] || continue
  topic=$(basename "$(dirname "$script")")
  echo "=== bench: $topic"
  # The "@row" lines go to the table; the rest is shown as it comes.
  timeout 600 bash "$script" "$build" | tee -a "$rows" | grep -v '^@row'
  status=${PIPESTATUS[0]}
  if [ "$status" -ne 0 ]; then
    echo "=== bench: $topic FAILED (status $status)"
    printf '@row\t%s\tfailed\t-\t-\tFAILED\tthe topic did not run to its end (status %s)\n' \
      "bench/$topic" "$status" >>"$rows"
    failed=1
  fi
done
echo
echo "=== benchmark table (median [min - max] of the repetitions)"
awk -F'\t' '
  $1 != "@row" { next }
  { ++n; fig[n] = $2; val[n] = $3; rng[n] = $4; goal[n] = $5; verdict[n] = $6; note[n] = $7
    if (length($2) > w) w = length($2) }
  END {
    printf "%-*s  %-10s %-20s %-10s %-8s %s\n", w, "figure", "median", "range", "goal", "verdict", "baseline"
    for (i = 1; i <= n; ++i)
      printf "%-*s  %-10s %-20s %-10s %-8s %s\n", w, fig[i], val[i], rng[i], goal[i], verdict[i], note[i]
  }' "$rows"
[ "$failed" -eq 0 ] || echo "=== some benchmark topics failed to run"
# Last, what a reader must not miss: every figure whose median is past its
# goal, and every figure that could not be measured.
echo
awk -F'\t' '
  $1 != "@row" { next }
  $6 == "NOT MET" { missed[++m] = sprintf("  %s: %s, goal %s (%s)", $2, $3, $5, $7) }
  $6 == "FAILED" { failed[++f] = sprintf("  %s: not measured (%s)", $2, $7) }
  END {
    if (m == 0) print "=== every measured figure with a goal meets it"
    else {
      print "=== figures that miss their goal (" m ")"
      for (i = 1; i <= m; ++i) print missed[i]
    }
    if (f > 0) {
      print "=== figures that could not be measured (" f ")"
      for (i = 1; i <= f; ++i) print failed[i]
    }
  }' "$rows"
exit "$failed"
