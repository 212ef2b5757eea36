#!/usr/bin/env bash
# The simulator's growth benchmark still runs end to end: a short run of each of its rows (long
# exchange runs, uploads into a large user list, a state file written and loaded) completes and
# prints its table. The figures are not judged here; run bench/sim's program itself for them.
# Argument: the build directory. Exit 77: skipped (no benchmark in this build).
set -euo pipefail
build=${1:?usage: sim_bench_smoke.sh BUILD_DIR}
bench=$build/bin/sim_growth_bench
if [ ! -x "$bench" ]; then
  echo "skipped: no $bench"
  exit 77
fi
output=$("$bench" --quick)
echo "$output"
for row in "exchanges" "user uploads" "state written" "state loaded"; do
  grep -q "^| $row" <<<"$output" || { echo "FAIL: no '$row' row" >&2; exit 1; }
done
grep -q "2000 users" <<<"$output" || { echo "FAIL: the state did not load its users" >&2; exit 1; }
