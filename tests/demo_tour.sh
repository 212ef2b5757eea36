#!/usr/bin/env bash
# The demo tour (scripts/demo) with the programs of the build: it runs to its end, prints the
# command line and the key result of every step, restarts the simulator on the port it had,
# and leaves no process and no file behind. Skipped (77) when the cynor tool is not built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
for program in cynor cynor-sim; do
  if [ ! -x "$build/bin/$program" ]; then
    echo "skipped: no $program in $build/bin"
    exit 77
  fi
done

# The tour's temporary files go to a folder of this test's own, which must be empty after it.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/cynor-demo-test.XXXXXX")
output=$(mktemp "${TMPDIR:-/tmp}/cynor-demo-output.XXXXXX")
trap 'rm -rf "$scratch" "$output"' EXIT

status=0
TMPDIR=$scratch CYNOR_DEMO_NO_BUILD=1 "$root/scripts/demo" "$build" </dev/null >"$output" 2>&1 ||
  status=$?
cat "$output"
if [ $status -ne 0 ]; then
  echo "FAILED: the tour exited with $status"
  exit 1
fi

failures=0
expect() {  # extended-regex what
  if ! grep -Eq -- "$1" "$output"; then
    echo "FAILED: no line shows $2 (/$1/)"
    failures=$((failures + 1))
  fi
}

expect 'cynor-sim --gcu-tcp 127\.0\.0\.1:0 --pty .*--state \$tmp/terminals\.json --events-every' \
  "the simulator's command line"
expect '^    cynor-sim: terminals node 1, gcu 1 \(412\)$' "the simulator's terminals"
expect '^\$ .*cynor --port /dev/pts/[0-9]+ --node 1 node clock set now$' "the node clock set to now"
expect '^\$ .*cynor --host 127\.0\.0\.1 --tcp-port [0-9]+ --gcu 1 gcu time set now$' \
  "the GCU clock set to now"
expect '^    clock +20[0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9:]{8}$' "a clock read back"
expect 'cards add 123456789012$' "the last card of examples/cards.txt"
expect '^    card +123456789012$' "the card added"
expect 'users add examples/users\.csv$' "the users of examples/users.csv"
expect '^    count +5$' "five users sent"
expect '^    name +CAROLINE$' "a user queried"
expect 'logs poll --compressed$' "the node log polled"
expect '^      node:1@/dev/pts/[0-9]+ +20[0-9-]{8}T[0-9:]{8} +1 +1 +10000001 +10000001 +digits +1$' \
  "a logged card swipe"
expect 'events poll$' "the events polled"
expect '^      gcu:1@127\.0\.0\.1:[0-9]+ +20[0-9-]{8}T[0-9:]{8} +1 +0 +0 +0 +0 +10000001$' "an event"
expect 'fp upload \$tmp/fingerprint\.bin --id-width 8 --name-width 8$' "the fingerprint upload"
expect '^    the 244 template bytes read back are those uploaded$' "the templates read back"
expect 'dump event-log \$tmp/events\.bin$' "the event-log dump"
if command -v script >/dev/null; then
  expect '^    dump: complete: 70 bytes in 1 blocks, [0-9.]+ [KM]?i?B/s$' "the dump's final line"
fi
expect '^    count +70$' "the dumped bytes"
expect 'bin2txt \$tmp/events\.bin \$tmp/events\.txt$' "the conversion"
expect '^      2024/12/31 23:59:59 +07 +123 +CAROLINE$' "a converted record"
expect 'events watch --interval 250 --backoff-max 1000 &$' "the watch"
expect 'cynor: events watch: .*closing the channel, reopening in' "the watch losing its channel"
expect 'cynor: events watch: channel reopened$' "the watch reconnecting"
expect '^    cynor-sim: state written to ' "the state saved at the stop"
expect '^== tour complete' "the end of the tour"

# The simulator came back on the port it had.
ports=$(awk '$1 == "tcp" && $2 == "127.0.0.1" { print $3 }' "$output" | sort -u)
if [ "$(printf '%s\n' "$ports" | wc -l)" -ne 1 ]; then
  echo "FAILED: the simulator served more than one TCP port: $ports"
  failures=$((failures + 1))
fi
if ! grep -Eq -- "cynor-sim --gcu-tcp 127\.0\.0\.1:$ports " "$output"; then
  echo "FAILED: the simulator was not restarted with --gcu-tcp 127.0.0.1:$ports"
  failures=$((failures + 1))
fi

# Nothing is left: no file in the scratch folder, no process that still names it.
if [ -n "$(ls -A "$scratch")" ]; then
  echo "FAILED: the tour left files behind: $(ls -A "$scratch")"
  failures=$((failures + 1))
fi
if command -v pgrep >/dev/null && pgrep -f -- "$scratch" >/dev/null; then
  echo "FAILED: the tour left processes behind:"
  pgrep -af -- "$scratch"
  failures=$((failures + 1))
fi

if [ $failures -gt 0 ]; then
  echo "$failures check(s) of the tour failed"
  exit 1
fi
echo "the tour ran every step"
