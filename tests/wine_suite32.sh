#!/usr/bin/env bash
# The 32-bit cynor.dll under Wine: export resolution, TCP and serial transactions against the
# simulator (a clean one with a pseudo-terminal as COM9, and one that spoils chosen replies).
set -euo pipefail
source "$(dirname "$0")/win32/wine_env.sh"
windows_build=$wine_root/build-win32
require_windows_build "$windows_build"

source "$wine_root/tests/win32/wine_faults.sh"
start_simulator clean32 --tcp 127.0.0.1:0 --pty
export CYNOR_SIM_PORT=$sim_port CYNOR_SIM_COM=COM9
clean_pty=$sim_pty
start_simulator faults32 --tcp 127.0.0.1:0 --pty "${fault_arguments[@]}"
export CYNOR_SIM_FAULT_PORT=$sim_port CYNOR_SIM_FAULT_COM=COM8
fault_pty=$sim_pty
start_simulator polling32 --gcu-tcp 127.0.0.1:0
export CYNOR_SIM_GCU_PORT=$sim_port

make_prefix win32 com9="$clean_pty" com8="$fault_pty"
run_windows_test "$windows_build" win_exports_test
run_windows_test "$windows_build" win_linked_host
run_windows_test "$windows_build" win_tcp_test
run_windows_test "$windows_build" win_serial_test
run_windows_test "$windows_build" win_commands_test
run_windows_test "$windows_build" win_mutex_test
finish_windows_tests
