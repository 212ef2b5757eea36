# Shared by tests/wine_*.sh (sourced): runs Windows test programs under Wine against the Linux
# simulator. Every script takes the Linux build folder as its one argument.

# Exit status that ctest reports as a skipped test (SKIP_RETURN_CODE).
readonly WINE_SKIP=77

wine_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
linux_build=${1:?usage: $0 LINUX_BUILD_DIR}
linux_build=$(cd "$linux_build" && pwd)
simulator=$linux_build/bin/cynor-sim

sim_pids=()
wine_prefixes=()

wine_cleanup() {
  local pid prefix
  for prefix in "${wine_prefixes[@]}"; do
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  done
  for pid in "${sim_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
trap wine_cleanup EXIT

# A suite that cannot run is skipped, except under CI, where every suite must run.
skip() {
  if [ "${CI:-}" = true ]; then
    echo "failed: $* (CI=true: the Windows suites must run)" >&2
    exit 1
  fi
  echo "skipped: $*"
  exit $WINE_SKIP
}

# Skips the test unless the Windows build folder holds the DLL and Wine and the simulator exist.
require_windows_build() {  # windows-build-dir
  [ -f "$1/bin/cynor.dll" ] || skip "no Windows build in $1 (run scripts/build-windows)"
  command -v wine >/dev/null || skip "wine is not installed"
  [ -x "$simulator" ] || skip "no simulator at $simulator"
}

# Starts a simulator; sets sim_port and sim_pty from its endpoint lines.
start_simulator() {  # name cynor-sim-arguments...
  local name=$1; shift
  local out=$linux_build/wine/$name.endpoints
  mkdir -p "$linux_build/wine"
  : >"$out"
  "$simulator" "$@" >"$out" 2>"$linux_build/wine/$name.log" &
  sim_pids+=($!)
  local waited=0
  sim_port="" sim_pty=""
  while [ $waited -lt 100 ]; do
    sim_port=$(awk '$1 == "tcp" {print $3; exit}' "$out")
    sim_pty=$(awk '$1 == "pty" {print $2; exit}' "$out")
    if [ -n "$sim_port" ] && { [[ " $* " != *" --pty "* ]] || [ -n "$sim_pty" ]; }; then
      return 0
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  echo "simulator $name printed no endpoints:" >&2
  cat "$out" "$linux_build/wine/$name.log" >&2
  exit 1
}

# A fresh Wine prefix under the build folder, with COM ports linked to pseudo-terminals.
make_prefix() {  # name comN=pty...
  export WINEPREFIX=$linux_build/wine/$1-prefix
  export WINEDEBUG=-all
  # No display, and no Mono or Gecko installers on the first start.
  unset DISPLAY WAYLAND_DISPLAY
  export WINEDLLOVERRIDES="mscoree=;mshtml="
  rm -rf "$WINEPREFIX"
  wine_prefixes+=("$WINEPREFIX")
  wineboot -i >/dev/null 2>&1 || wine cmd /c exit >/dev/null 2>&1 || true
  WINEPREFIX=$WINEPREFIX wineserver -w 2>/dev/null || true
  mkdir -p "$WINEPREFIX/dosdevices"
  shift
  local link
  for link in "$@"; do
    ln -sfn "${link#*=}" "$WINEPREFIX/dosdevices/${link%%=*}"
  done
}

# Starts the suites' simulators (a clean one and one that spoils chosen replies, each on TCP
# and a pseudo-terminal, one serving GCU polling over TCP and one whose stores the dump tests
# stream over TCP), exports their endpoints to the Windows programs, and makes a Wine prefix
# with the ptys as COM9 and COM8.
# The simulators answer only the terminals they serve, so each one is told the node numbers and
# unit addresses the Windows programs address on it: the clean one nodes 1 to 5 (transactions of
# every frame type, a node of its own per transport for the commands) and the units of the
# commands (1 over TCP, 2 over COM), the long-form set (0x0102) and the fingerprints (0x0310
# over TCP; 0x0109, 0x0209, 0x0210 over COM); the fault simulator node 1 and unit 1; the
# polling one unit 1 and the two event units (0x0301, 0x0302).
clean_terminals=(--node 1 --node 2 --node 3 --node 4 --node 5 --gcu 1 --gcu 2 --gcu 0x0102
  --gcu 0x0310 --gcu 0x0109 --gcu 0x0209 --gcu 0x0210)
fault_terminals=(--node 1 --gcu 1)
polling_terminals=(--gcu 1 --gcu 0x0301 --gcu 0x0302)

start_suite_simulators() {  # tag
  local tag=$1
  source "$wine_root/tests/win32/wine_faults.sh"
  start_simulator "clean$tag" --tcp 127.0.0.1:0 --pty "${clean_terminals[@]}"
  export CYNOR_SIM_PORT=$sim_port CYNOR_SIM_COM=COM9
  local clean_pty=$sim_pty
  start_simulator "faults$tag" --tcp 127.0.0.1:0 --pty "${fault_terminals[@]}" \
    "${fault_arguments[@]}"
  export CYNOR_SIM_FAULT_PORT=$sim_port CYNOR_SIM_FAULT_COM=COM8
  local fault_pty=$sim_pty
  start_simulator "polling$tag" --gcu-tcp 127.0.0.1:0 "${polling_terminals[@]}"
  export CYNOR_SIM_GCU_PORT=$sim_port
  # GCU unit 1 of this one (a default terminal, with node 1) holds the stores that the dump
  # tests stream.
  start_simulator "dumps$tag" --tcp 127.0.0.1:0 --gcu-dump-demo
  export CYNOR_SIM_DUMP_PORT=$sim_port
  make_prefix "win$tag" com9="$clean_pty" com8="$fault_pty"
}

failed_programs=()

# Runs one Windows test program (GoogleTest options are ignored by the others) and notes it
# when it fails.
run_windows_test() {  # windows-build-dir program gtest-arguments...
  local dir=$1 program=$2; shift 2
  echo "== wine $program $*"
  if ! (cd "$dir/bin" && wine "./$program.exe" --gtest_color=no "$@"); then
    failed_programs+=("$program")
  fi
}

# Ends the script: failure when any program failed.
finish_windows_tests() {
  if [ ${#failed_programs[@]} -gt 0 ]; then
    echo "failed under Wine: ${failed_programs[*]}" >&2
    exit 1
  fi
  echo "all Windows test programs passed"
}
