#!/usr/bin/env bash
# The 64-bit cynor.dll under Wine: export resolution and a smaller set of TCP and serial
# transactions against the simulator.
set -euo pipefail
source "$(dirname "$0")/win32/wine_env.sh"
windows_build=$wine_root/build-win64
require_windows_build "$windows_build"

start_suite_simulators 64
run_windows_test "$windows_build" win_exports_test
run_windows_test "$windows_build" win_linked_host
run_windows_test "$windows_build" win_tcp_test \
  --gtest_filter='TcpChannel.Handles*:TcpChannel.EveryOperation*:TcpChannel.Gcu*'
run_windows_test "$windows_build" win_tcp_recovery_test
run_windows_test "$windows_build" win_serial_test --gtest_filter='SerialChannel.OpensAsComN*'
run_windows_test "$windows_build" win_transports_test
run_windows_test "$windows_build" win_commands_test --gtest_filter='Channels/Commands.*/Tcp'
run_windows_test "$windows_build" win_dumps_test
run_windows_test "$windows_build" win_events_fingerprints_test
finish_windows_tests
