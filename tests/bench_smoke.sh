#!/usr/bin/env bash
# The protocol benchmark still measures what it claims: a short run of its transaction rows and
# whole jobs against its own simulator, under both pacings, where every row must complete
# without a failed call, send frames byte for byte the library's, and (for the jobs) need the
# fewest exchanges. The
# figures themselves are not judged here: ./scripts/bench measures them on a quiet machine.
# Argument: the build directory. Exit 77: skipped (no benchmark in this build).
set -euo pipefail
build=${1:?usage: bench_smoke.sh BUILD_DIR}
bench=$build/bin/protocol_bench
if [ ! -x "$bench" ]; then
  echo "skipped: no $bench"
  exit 77
fi
if ! command -v python3 >/dev/null; then
  echo "skipped: python3 is not installed"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for part in transactions jobs reply reply-jobs; do
  echo "== protocol_bench --quick --only $part"
  "$bench" --quick --only "$part" --tcp-repetitions 1 --pty-repetitions 1 \
    --json "$work/$part.json" >"$work/$part.txt" 2>"$work/$part.err" ||
    { cat "$work/$part.txt" "$work/$part.err" >&2; echo "FAIL: protocol_bench --only $part" >&2; exit 1; }
done

python3 - "$work/transactions.json" "$work/jobs.json" "$work/reply.json" \
  "$work/reply-jobs.json" <<'EOF'
import json
import sys

problems = []
rows = 0
for path in sys.argv[1:]:
    for row in json.load(open(path))["rows"]:
        values = row["values"]
        name = row["name"] or "(continued)"
        if "failures" in values:
            rows += 1
            if values["failures"] != 0:
                problems.append(f"{name}: {values['failures']:.0f} failed calls")
        if values.get("identical_frames", 1) != 1:
            problems.append(f"{name}: the floor's frames differ from the library's")
        if "exchanges" in values:
            rows += 1
            if values["correct"] != 1:
                problems.append(f"{name}: wrong result")
        if "exchanges" in values and values["exchanges"] != values["minimum_exchanges"]:
            problems.append(f"{name}: {values['exchanges']:.0f} exchanges, "
                            f"{values['minimum_exchanges']:.0f} needed")
if rows == 0:
    problems.append("no row was measured")
for problem in problems:
    print("FAIL:", problem, file=sys.stderr)
print(f"{rows} rows measured")
sys.exit(1 if problems else 0)
EOF
