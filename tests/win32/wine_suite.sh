#!/usr/bin/env bash
# One Windows build of cynor.dll under Wine: export resolution, TCP and serial transactions
# against the simulator (a clean one with a pseudo-terminal as COM9, and one that spoils chosen
# replies). The 32-bit DLL, the one existing hosts load, runs every program whole; the 64-bit
# DLL a smaller set of the same programs.
#
# wine_suite.sh 32|64 LINUX_BUILD_DIR
set -euo pipefail
bits=${1:?usage: wine_suite.sh 32|64 LINUX_BUILD_DIR}
shift
source "$(dirname "$0")/wine_env.sh"
windows_build=$wine_root/build-win$bits
require_windows_build "$windows_build"

# The gtest filter of a program for this bitness; empty runs the program whole.
filter() {  # program
  [ "$bits" = 32 ] && return 0
  case $1 in
    win_tcp_test) echo 'TcpChannel.Handles*:TcpChannel.EveryOperation*:TcpChannel.Gcu*:TcpChannel.ChannelOptions*' ;;
    win_serial_test) echo 'SerialChannel.OpensAsComN*' ;;
    win_commands_test) echo 'Channels/Commands.*/Tcp' ;;
  esac
}

# Programs both bitnesses run, and those only the 32-bit DLL runs.
programs=(win_exports_test win_linked_host win_tcp_test win_tcp_recovery_test win_serial_test
  win_transports_test win_commands_test win_events_fingerprints_test win_dumps_test
  win_pacing_test)
only32=(win_mutex_test)

start_suite_simulators "$bits"
for program in "${programs[@]}"; do
  pattern=$(filter "$program")
  run_windows_test "$windows_build" "$program" ${pattern:+--gtest_filter="$pattern"}
done
if [ "$bits" = 32 ]; then
  for program in "${only32[@]}"; do
    run_windows_test "$windows_build" "$program"
  done
fi
finish_windows_tests
