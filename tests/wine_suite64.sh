#!/usr/bin/env bash
# The 64-bit cynor.dll under Wine: export resolution and a smaller set of TCP and serial
# transactions against the simulator.
set -euo pipefail
source "$(dirname "$0")/win32/wine_env.sh"
windows_build=$wine_root/build-win64
require_windows_build "$windows_build"

source "$wine_root/tests/win32/wine_faults.sh"
start_simulator clean64 --tcp 127.0.0.1:0 --pty
export CYNOR_SIM_PORT=$sim_port CYNOR_SIM_COM=COM9
clean_pty=$sim_pty
start_simulator faults64 --tcp 127.0.0.1:0 --pty "${fault_arguments[@]}"
export CYNOR_SIM_FAULT_PORT=$sim_port CYNOR_SIM_FAULT_COM=COM8
fault_pty=$sim_pty
start_simulator polling64 --gcu-tcp 127.0.0.1:0
export CYNOR_SIM_GCU_PORT=$sim_port

make_prefix win64 com9="$clean_pty" com8="$fault_pty"
run_windows_test "$windows_build" win_exports_test
run_windows_test "$windows_build" win_linked_host
run_windows_test "$windows_build" win_tcp_test \
  --gtest_filter='TcpChannel.Handles*:TcpChannel.EveryOperation*:TcpChannel.Node*:TcpChannel.Gcu*:TcpChannel.GcuPolling*:TcpChannel.RepliesInPieces*:TcpChannel.SilentTerminal*'
run_windows_test "$windows_build" win_serial_test --gtest_filter='SerialChannel.OpensAsComN*:SerialChannel.RepliesInPieces*'
run_windows_test "$windows_build" win_commands_test --gtest_filter='Channels/Commands.*/Tcp'
finish_windows_tests
