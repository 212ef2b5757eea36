#!/usr/bin/env bash
# The 32-bit cynor.dll under Wine: export resolution, TCP and serial transactions against the
# simulator (a clean one with a pseudo-terminal as COM9, and one that spoils chosen replies).
set -euo pipefail
source "$(dirname "$0")/win32/wine_env.sh"
windows_build=$wine_root/build-win32
require_windows_build "$windows_build"

start_suite_simulators 32
run_windows_test "$windows_build" win_exports_test
run_windows_test "$windows_build" win_linked_host
run_windows_test "$windows_build" win_tcp_test
run_windows_test "$windows_build" win_tcp_recovery_test
run_windows_test "$windows_build" win_serial_test
run_windows_test "$windows_build" win_transports_test
run_windows_test "$windows_build" win_commands_test
run_windows_test "$windows_build" win_events_fingerprints_test
run_windows_test "$windows_build" win_mutex_test
run_windows_test "$windows_build" win_dumps_test
finish_windows_tests
